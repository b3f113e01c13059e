/*
 * Keeps node records and key claims in two maps, each entry with an expiry on the injected clock.
 * Expired entries go when nodes() or claim() next runs, so no timer is needed. expire() takes no
 * lock: its callers already hold mutex_.
 */
#include "service/cluster/memory_directory.h"

namespace sf::service {

void MemoryDirectory::expire(double now) {
  // erase() returns the next valid iterator. An entry ends at its exact time: expiry 5.0 is gone
  // at now 5.0.
  for (auto it = nodes_.begin(); it != nodes_.end();) it = it->second.second <= now ? nodes_.erase(it) : std::next(it);
  for (auto it = claims_.begin(); it != claims_.end();) it = it->second.second <= now ? claims_.erase(it) : std::next(it);
}

bool MemoryDirectory::publish(const NodeRecord& record, double ttl) {
  std::lock_guard lock(mutex_);
  if (!reachable_) return false;
  nodes_[record.node] = {record, clock_() + ttl};
  return true;
}

void MemoryDirectory::withdraw(const std::string& node) {
  std::lock_guard lock(mutex_);
  if (reachable_) nodes_.erase(node);
}

std::optional<std::vector<NodeRecord>> MemoryDirectory::nodes() {
  std::lock_guard lock(mutex_);
  if (!reachable_) return std::nullopt;
  expire(clock_());
  std::vector<NodeRecord> out;
  for (auto& [n, r] : nodes_) out.push_back(r.first);
  return out;
}

std::optional<std::string> MemoryDirectory::claim(const std::string& key, const std::string& endpoint, double ttl) {
  std::lock_guard lock(mutex_);
  if (!reachable_) return std::nullopt;
  const double now = clock_();
  expire(now);
  // try_emplace leaves a live claim untouched: a later caller gets the first endpoint, and the
  // expiry is not renewed.
  auto [it, fresh] = claims_.try_emplace(key, endpoint, now + ttl);
  return it->second.first;
}

void MemoryDirectory::release(const std::string& key, const std::string& endpoint) {
  std::lock_guard lock(mutex_);
  if (!reachable_) return;
  // A late release must not drop a claim that another endpoint has taken since.
  if (auto it = claims_.find(key); it != claims_.end() && it->second.first == endpoint) claims_.erase(it);
}

void MemoryDirectory::setReachable(bool reachable) {
  std::lock_guard lock(mutex_);
  reachable_ = reachable;
}

}  // namespace sf::service
