/*
 * Runs several servers as one unit. start() builds the shared Cluster, registers an endpoint per
 * worker, then starts the hosts, whose afterStep hook ties each server to the Cluster. A separate
 * thread repeats the directory sync until stop() ends it. The mutex guards stopping_, while
 * reachable_ is atomic because callers read it without the lock.
 */
#include "service/cluster/node.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace sf::service {

std::unique_ptr<Node> Node::start(const NodeOptions& options, Directory& directory, std::string* error) {
  std::unique_ptr<Node> node(new Node());
  const auto start = std::chrono::steady_clock::now();
  auto clock = options.host.clock;
  if (!clock)
    clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  auto wall = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  node->cluster_ = std::make_unique<Cluster>(directory, options.cluster, clock, wall);
  node->syncInterval_ = options.syncInterval;
  const int workers = std::max(1, options.workers);
  // Endpoints first, so that every one is known before any server places a room.
  for (int i = 0; i < workers; ++i) {
    // A base port of 0 stays 0 for each worker, and setEndpointPort() later records the port
    // really bound. Otherwise base 7000 gives 7000, 7001 and 7002 for three workers.
    const std::uint16_t port =
        options.host.network.port == 0 ? 0 : static_cast<std::uint16_t>(options.host.network.port + i);
    node->cluster_->addEndpoint(options.publicHost, port);
  }
  for (int i = 0; i < workers; ++i) {
    HostOptions h = options.host;
    h.clock = clock;
    h.network.port = options.host.network.port == 0 ? 0 : static_cast<std::uint16_t>(options.host.network.port + i);
    h.placement = &node->cluster_->placement(static_cast<std::size_t>(i));
    Cluster* cluster = node->cluster_.get();
    const auto index = static_cast<std::size_t>(i);
    const double every = options.reportInterval;
    // Shared, because copies of the hook must see the same deadline.
    auto nextReport = std::make_shared<double>(0.0);
    h.afterStep = [cluster, index, every, nextReport](Server& server) {
      if (cluster->refresh(index)) server.remoteRoomsChanged();
      if (server.now() >= *nextReport) {
        *nextReport = server.now() + every;
        cluster->report(index, server.summary());
      }
    };
    auto host = ServerHost::start(h, error);
    if (!host) {
      // The sync thread does not exist yet, so stop() skips the withdrawal and only stops the
      // hosts already started.
      node->stop();
      return nullptr;
    }
    node->cluster_->setEndpointPort(index, host->port());
    node->hosts_.push_back(std::move(host));
  }
  // The first sync runs on the caller's thread, so directoryReachable() tells of a real attempt
  // once start() returns.
  node->reachable_ = node->cluster_->sync();
  node->sync_ = std::thread([n = node.get()] { n->syncLoop(); });
  return node;
}

Node::~Node() { stop(); }

void Node::syncLoop() {
  // The directory's work is never urgent: under a real-time policy (the workers' latency) it
  // must not hold a core a worker wakes up for, so it runs at the normal policy.
  sched_param normal{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A spurious wake-up does no harm: it only brings the next sync forward.
    wake_.wait_for(lock, std::chrono::duration<double>(syncInterval_));
    if (stopping_) break;
    // The sync may wait on the directory, so the lock is dropped to let stop() set its flag
    // meanwhile; the loop condition sees it right after.
    lock.unlock();
    reachable_ = cluster_->sync();
    lock.lock();
  }
}

void Node::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (sync_.joinable()) {
    // Joined before the withdrawal, since a sync still running could publish the node again. A
    // second stop() finds nothing to join and no hosts.
    sync_.join();
    cluster_->withdraw();
  }
  for (auto& h : hosts_) h->stop();
  hosts_.clear();
}

HostFigures Node::total() const {
  HostFigures t;
  for (auto& h : hosts_) {
    HostFigures f = h->figures();
    const ServerStats& s = f.stats;
    ServerStats& a = t.stats;
    a.messagesIn += s.messagesIn;
    a.messagesOut += s.messagesOut;
    a.bytesIn += s.bytesIn;
    a.bytesOut += s.bytesOut;
    a.packetsIn += s.packetsIn;
    a.packetsOut += s.packetsOut;
    a.connects += s.connects;
    a.disconnects += s.disconnects;
    a.kicked += s.kicked;
    a.removedByMaster += s.removedByMaster;
    a.refusedConnections += s.refusedConnections;
    a.timeouts += s.timeouts;
    a.overloaded += s.overloaded;
    for (std::size_t i = 0; i < a.dropped.size(); ++i) a.dropped[i] += s.dropped[i];
    a.messagesInPerSecond += s.messagesInPerSecond;
    a.messagesOutPerSecond += s.messagesOutPerSecond;
    a.bytesInPerSecond += s.bytesInPerSecond;
    a.bytesOutPerSecond += s.bytesOutPerSecond;
    t.clients += f.clients;
    t.rooms += f.rooms;
    // The same lobby can exist on several workers, so a sum would count it twice; workers with 3
    // and 2 lobbies give 3.
    t.lobbies = std::max(t.lobbies, f.lobbies);
    t.wireBytesIn += f.wireBytesIn;
    t.wireBytesOut += f.wireBytesOut;
  }
  return t;
}

}  // namespace sf::service
