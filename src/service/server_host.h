#pragma once
// The service on ENet, run on a thread of its own: what a game client embeds to host a room
// service on a local port, and what tests use for a real server in-process.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/enet_transport.h"
#include "service/server.h"

namespace sf::service {

struct HostOptions {
  EnetServerOptions network;
  ServerConfig config;
  int waitMs = 2;              // longest sleep between steps when nothing arrives
  double stepInterval = 0.0005;  // least seconds between two steps
};

class ServerHost {
 public:
  // Binds and starts serving; nullptr with `error` set when the port cannot be bound.
  static std::unique_ptr<ServerHost> start(const HostOptions& options, std::string* error = nullptr);
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  std::uint16_t port() const { return port_; }
  // Tells the clients, then stops the thread. Called by the destructor too.
  void stop();
  // A copy of the counters, at most one step old.
  ServerStats stats() const;

 private:
  ServerHost() = default;
  void run();

  std::unique_ptr<ServerTransport> transport_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  int waitMs_ = 2;
  double stepInterval_ = 0.0005;
  std::atomic<bool> stopping_{false};
  mutable std::mutex statsMutex_;
  ServerStats stats_;
  std::thread thread_;
};

}  // namespace sf::service
