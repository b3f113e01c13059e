#pragma once
// A node of the room service: N worker servers, each on its own thread with its own ENet host
// and port (base port + i), placed and listed together through a Cluster on a directory (in
// memory for one node alone, Redis for several). A room lives on one worker; the lobby of any
// worker lists the rooms of all and sends a joiner to the worker (or node) that holds its room.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/cluster/cluster.h"
#include "service/server_host.h"

namespace sf::service {

struct NodeOptions {
  HostOptions host;         // for every worker; worker i listens on host.network.port + i
  int workers = 1;
  std::string publicHost;   // the node's address as clients reach it; empty: the one they used
  ClusterOptions cluster;
  double syncInterval = 1.0;    // seconds between two publications to the directory
  double reportInterval = 0.1;  // seconds between two reports of a worker to its node
};

class Node {
 public:
  // Binds every worker's port and starts; nullptr with `error` set when one cannot be bound.
  // `directory` must outlive the node.
  static std::unique_ptr<Node> start(const NodeOptions& options, Directory& directory, std::string* error = nullptr);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  std::size_t workers() const { return hosts_.size(); }
  std::uint16_t port(std::size_t worker) const { return hosts_.at(worker)->port(); }
  HostFigures figures(std::size_t worker) const { return hosts_.at(worker)->figures(); }
  // Every worker's figures added up.
  HostFigures total() const;
  // Whether the last publication reached the directory.
  bool directoryReachable() const { return reachable_.load(); }
  // Withdraws the node from the directory, tells the clients and stops every thread.
  void stop();

 private:
  Node() = default;
  void syncLoop();

  std::unique_ptr<Cluster> cluster_;
  std::vector<std::unique_ptr<ServerHost>> hosts_;
  double syncInterval_ = 1.0;
  std::atomic<bool> reachable_{true};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread sync_;
};

}  // namespace sf::service
