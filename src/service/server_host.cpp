/*
 * Puts a server on a transport and gives both to one thread, which steps them until stop() raises
 * a flag and joins it. After each step in the loop that thread copies the counters under a mutex,
 * so stats() and figures() read the copy, not the running server. The same thread then shuts the
 * server down.
 */
#include "service/server_host.h"

#include <chrono>

#include "service/service_loop.h"

namespace sf::service {

std::unique_ptr<ServerHost> ServerHost::start(const HostOptions& options, std::string* error) {
  std::unique_ptr<ServerHost> host(new ServerHost());
  host->transport_ = createEnetServer(options.network, error);
  if (!host->transport_) return nullptr;
  host->port_ = enetServerPort(*host->transport_);
  host->timing_ = {options.waitMs, options.idleWaitMs, options.stepInterval};
  host->afterStep_ = options.afterStep;
  auto start = std::chrono::steady_clock::now();
  std::function<double()> clock = options.clock;
  if (!clock)
    clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  host->server_ = std::make_unique<Server>(*host->transport_, options.config, std::move(clock));
  if (options.log) {
    host->server_->setLog(options.log);
    host->server_->setLogLevel(options.logLevel);
  }
  host->server_->setPlacement(options.placement);
  // Started last, since run() reads the members set above. The raw pointer stays valid because the
  // destructor joins the thread before the members go.
  host->thread_ = std::thread([h = host.get()] { h->run(); });
  return host;
}

ServerHost::~ServerHost() { stop(); }

void ServerHost::run() {
  ServiceLoop loop(*server_, *transport_, timing_);
  loop.run(stopping_, [this] {
    // Called before the lock is taken, so the callback may itself call stats() or figures()
    // without deadlocking.
    if (afterStep_) afterStep_(*server_);
    std::lock_guard lock(statsMutex_);
    figures_.stats = server_->stats();
    figures_.clients = server_->clientCount();
    figures_.rooms = server_->roomCount();
    figures_.lobbies = server_->lobbyCount();
    figures_.wireBytesIn = transport_->wireBytesReceived();
    figures_.wireBytesOut = transport_->wireBytesSent();
  });
  server_->shutdown();
  // Give the transport a moment to deliver the goodbyes.
  loop.drain(20, 0);
}

void ServerHost::stop() {
  stopping_ = true;
  // A second call, such as the destructor's after an explicit stop(), finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

ServerStats ServerHost::stats() const {
  std::lock_guard lock(statsMutex_);
  return figures_.stats;
}

HostFigures ServerHost::figures() const {
  std::lock_guard lock(statsMutex_);
  return figures_;
}

}  // namespace sf::service
