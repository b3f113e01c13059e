/*
 * Stores node records and room claims in Redis over one hiredis connection. The directory calls
 * take mutex_ and send through command(), which has ready() reopen a dropped connection; fail()
 * closes it and keeps the reason. Expiry is left to Redis through each key's time-to-live, and
 * nodes() prunes ids whose record has gone.
 */
#include "service/cluster/redis_directory.h"

#include <cstdarg>
#include <memory>

namespace sf::service {

namespace {

struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// At least 1, because Redis refuses a PX of 0: 1.5 s gives 1500, and 0.0002 s gives 1 instead of
// 0.
long long millis(double seconds) { return std::max(1LL, static_cast<long long>(seconds * 1000.0)); }

}  // namespace

RedisDirectory::RedisDirectory(RedisOptions options) : options_(std::move(options)) {}

RedisDirectory::~RedisDirectory() {
  if (context_) redisFree(context_);
}

// Clearing context_ is what makes ready() reconnect later. Callers build the text from
// context_->errstr, so it must be complete before the context is freed here.
void RedisDirectory::fail(const std::string& what) {
  error_ = what;
  if (context_) {
    redisFree(context_);
    context_ = nullptr;
  }
}

bool RedisDirectory::openLocked() {
  // Set before trying, so that a failed attempt also starts the one-second pause in ready().
  lastAttempt_ = std::chrono::steady_clock::now();
  // Whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval tv{options_.timeoutMs / 1000, (options_.timeoutMs % 1000) * 1000};
  context_ = redisConnectWithTimeout(options_.host.c_str(), options_.port, tv);
  // hiredis returns null when it cannot allocate a context, and otherwise reports a failed
  // connection in err.
  if (!context_ || context_->err) {
    fail("cannot reach Redis at " + options_.host + ":" + std::to_string(options_.port) +
         (context_ ? std::string(": ") + context_->errstr : std::string()));
    return false;
  }
  redisSetTimeout(context_, tv);
  if (!options_.password.empty()) {
    Reply r(static_cast<redisReply*>(redisCommand(context_, "AUTH %s", options_.password.c_str())));
    // A connection that was refused here must not stay in context_, or ready() would take it for a
    // working one.
    if (!r || r->type == REDIS_REPLY_ERROR) {
      fail("Redis refused the password");
      return false;
    }
  }
  if (options_.database != 0) {
    Reply r(static_cast<redisReply*>(redisCommand(context_, "SELECT %d", options_.database)));
    if (!r || r->type == REDIS_REPLY_ERROR) {
      fail("Redis refused database " + std::to_string(options_.database));
      return false;
    }
  }
  error_.clear();
  return true;
}

// Tries at once, without the pause that ready() keeps between attempts.
bool RedisDirectory::connect(std::string* error) {
  std::lock_guard lock(mutex_);
  if (context_) return true;
  const bool ok = openLocked();
  if (!ok && error) *error = error_;
  return ok;
}

bool RedisDirectory::ready() {
  if (context_) return true;
  if (std::chrono::steady_clock::now() - lastAttempt_ < std::chrono::seconds(1)) return false;
  return openLocked();
}

// The caller owns the reply. An error reply from Redis is not null and leaves the connection open,
// so callers check the type as well.
redisReply* RedisDirectory::command(const char* format, ...) {
  if (!ready()) return nullptr;
  va_list ap;
  va_start(ap, format);
  auto* r = static_cast<redisReply*>(redisvCommand(context_, format, ap));
  va_end(ap);
  if (!r) fail(std::string("Redis connection lost: ") + context_->errstr);
  return r;
}

bool RedisDirectory::publish(const NodeRecord& record, double ttl) {
  const std::string blob = encodeNodeRecord(record);
  const std::string key = options_.prefix + ":node:" + record.node;
  std::lock_guard lock(mutex_);
  // The record goes before the set member: in the other order a reader between the two would find
  // no record and prune the id.
  Reply set(command("SET %b %b PX %lld", key.data(), key.size(), blob.data(), blob.size(), millis(ttl)));
  if (!set || set->type == REDIS_REPLY_ERROR) return false;
  const std::string nodes = options_.prefix + ":nodes";
  Reply add(command("SADD %b %b", nodes.data(), nodes.size(), record.node.data(), record.node.size()));
  return add && add->type != REDIS_REPLY_ERROR;
}

void RedisDirectory::withdraw(const std::string& node) {
  const std::string key = options_.prefix + ":node:" + node;
  const std::string nodes = options_.prefix + ":nodes";
  std::lock_guard lock(mutex_);
  // Results are ignored: if Redis cannot be reached, the record runs out by itself and nodes()
  // prunes the id.
  Reply del(command("DEL %b", key.data(), key.size()));
  Reply rem(command("SREM %b %b", nodes.data(), nodes.size(), node.data(), node.size()));
}

std::optional<std::vector<NodeRecord>> RedisDirectory::nodes() {
  const std::string nodes = options_.prefix + ":nodes";
  std::lock_guard lock(mutex_);
  Reply members(command("SMEMBERS %b", nodes.data(), nodes.size()));
  if (!members || members->type != REDIS_REPLY_ARRAY) return std::nullopt;
  std::vector<NodeRecord> out;
  for (std::size_t i = 0; i < members->elements; ++i) {
    const redisReply* m = members->element[i];
    if (m->type != REDIS_REPLY_STRING) continue;
    const std::string id(m->str, m->len);
    const std::string key = options_.prefix + ":node:" + id;
    Reply value(command("GET %b", key.data(), key.size()));
    // A connection lost halfway gives no list at all, since a short one would look as if nodes had
    // gone.
    if (!value) return std::nullopt;
    if (value->type == REDIS_REPLY_NIL) {
      // Its record expired: the node is gone.
      Reply rem(command("SREM %b %b", nodes.data(), nodes.size(), id.data(), id.size()));
      continue;
    }
    if (value->type != REDIS_REPLY_STRING) continue;
    if (auto r = decodeNodeRecord(std::string_view(value->str, value->len)); r && r->node == id)
      out.push_back(std::move(*r));
  }
  return out;
}

std::optional<std::string> RedisDirectory::claim(const std::string& key, const std::string& endpoint, double ttl) {
  const std::string k = options_.prefix + ":room:" + key;
  std::lock_guard lock(mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    Reply set(command("SET %b %b NX PX %lld", k.data(), k.size(), endpoint.data(), endpoint.size(), millis(ttl)));
    if (!set || set->type == REDIS_REPLY_ERROR) return std::nullopt;
    // With NX, Redis answers with a status when the key was set and with nil when someone holds
    // it; then the GET tells who.
    if (set->type == REDIS_REPLY_STATUS) return endpoint;
    Reply get(command("GET %b", k.data(), k.size()));
    if (!get) return std::nullopt;
    if (get->type == REDIS_REPLY_STRING) return std::string(get->str, get->len);
    // Expired between the two: claim again.
  }
  return std::nullopt;
}

void RedisDirectory::release(const std::string& key, const std::string& endpoint) {
  // Redis runs a script as one step, so the claim cannot expire and pass to another endpoint
  // between the comparison and the DEL.
  static constexpr const char* kCompareAndDelete =
      "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) else return 0 end";
  const std::string k = options_.prefix + ":room:" + key;
  std::lock_guard lock(mutex_);
  Reply r(command("EVAL %s 1 %b %b", kCompareAndDelete, k.data(), k.size(), endpoint.data(), endpoint.size()));
}

}  // namespace sf::service
