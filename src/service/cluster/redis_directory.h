#pragma once
// The directory on Redis (hiredis), for a service of several nodes. Keys, under `prefix`:
//   PREFIX:node:ID   a node's record (directory.h's binary form), with the record's time-to-live
//   PREFIX:nodes     the set of node ids that published (members whose record expired are pruned)
//   PREFIX:room:KEY  the endpoint a room name is claimed for (SET NX with a time-to-live)
// One connection, used under a lock; a lost connection is reopened on the next call (at most
// once a second). Calls wait at most `timeoutMs` for Redis.

#include <hiredis/hiredis.h>

#include <chrono>
#include <mutex>
#include <string>

#include "service/cluster/directory.h"

namespace sf::service {

struct RedisOptions {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string password;  // empty: no AUTH
  int database = 0;
  std::string prefix = "sitefall";
  int timeoutMs = 500;
};

class RedisDirectory final : public Directory {
 public:
  explicit RedisDirectory(RedisOptions options);
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  // Connects now; false with `error` when Redis cannot be reached or refuses the password.
  bool connect(std::string* error = nullptr);
  const std::string& lastError() const { return error_; }

  bool publish(const NodeRecord& record, double ttl) override;
  void withdraw(const std::string& node) override;
  std::optional<std::vector<NodeRecord>> nodes() override;
  std::optional<std::string> claim(const std::string& key, const std::string& endpoint, double ttl) override;
  void release(const std::string& key, const std::string& endpoint) override;

 private:
  bool ready();  // under mutex_: a working connection, reopened if needed
  bool openLocked();
  redisReply* command(const char* format, ...);  // under mutex_; null on failure (connection dropped)
  void fail(const std::string& what);

  RedisOptions options_;
  std::mutex mutex_;
  redisContext* context_ = nullptr;
  std::chrono::steady_clock::time_point lastAttempt_{};
  std::string error_;
};

}  // namespace sf::service
