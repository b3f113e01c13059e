#pragma once
// The directory in memory: for the worker threads of one node, and for deterministic tests of
// several nodes (time comes from the clock given at construction).

#include <functional>
#include <map>
#include <mutex>

#include "service/cluster/directory.h"

namespace sf::service {

class MemoryDirectory final : public Directory {
 public:
  explicit MemoryDirectory(std::function<double()> clock) : clock_(std::move(clock)) {}
  bool publish(const NodeRecord& record, double ttl) override;
  void withdraw(const std::string& node) override;
  std::optional<std::vector<NodeRecord>> nodes() override;
  std::optional<std::string> claim(const std::string& key, const std::string& endpoint, double ttl) override;
  void release(const std::string& key, const std::string& endpoint) override;
  // A test's outage: while down, every call fails (and publishes nothing).
  void setReachable(bool reachable);

 private:
  void expire(double now);
  std::function<double()> clock_;
  std::mutex mutex_;
  bool reachable_ = true;
  std::map<std::string, std::pair<NodeRecord, double>> nodes_;      // node -> record, expiry
  std::map<std::string, std::pair<std::string, double>> claims_;    // key -> endpoint, expiry
};

}  // namespace sf::service
