#pragma once
// The service on ENet, run on a thread of its own: what a game client embeds to host a room
// service on a local port, and what tests use for a real server in-process.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/enet_transport.h"
#include "service/server.h"
#include "service/service_loop.h"

namespace sf::service {

struct HostOptions {
  EnetServerOptions network;
  ServerConfig config;
  int waitMs = 2;              // longest sleep between steps when nothing arrives
  int idleWaitMs = -1;         // the same while the server has no clients (-1: waitMs)
  double stepInterval = 0.0005;  // least seconds between two steps
  // The server's clock (seconds); empty: seconds since start. Servers of one node share one.
  std::function<double()> clock;
  ServerLog log;
  ServerLogLevel logLevel = ServerLogLevel::Info;
  // One server of several (docs/operations.md); null serves alone.
  Placement* placement = nullptr;
  // Runs on the host's thread after every step (for reporting to the rest of the service).
  std::function<void(Server&)> afterStep;
};

// What a host's server holds, copied after every step.
struct HostFigures {
  ServerStats stats;
  std::size_t clients = 0, rooms = 0, lobbies = 0;
  std::uint64_t wireBytesIn = 0, wireBytesOut = 0;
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
  HostFigures figures() const;

 private:
  ServerHost() = default;
  void run();

  std::unique_ptr<ServerTransport> transport_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  LoopTiming timing_;
  std::function<void(Server&)> afterStep_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex statsMutex_;
  HostFigures figures_;
  std::thread thread_;
};

}  // namespace sf::service
