#include "service/server_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sf::service {

std::unique_ptr<ServerHost> ServerHost::start(const HostOptions& options, std::string* error) {
  std::unique_ptr<ServerHost> host(new ServerHost());
  host->transport_ = createEnetServer(options.network, error);
  if (!host->transport_) return nullptr;
  host->port_ = enetServerPort(*host->transport_);
  host->waitMs_ = options.waitMs;
  host->idleWaitMs_ = options.idleWaitMs < 0 ? options.waitMs : options.idleWaitMs;
  host->stepInterval_ = options.stepInterval;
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
  host->thread_ = std::thread([h = host.get()] { h->run(); });
  return host;
}

ServerHost::~ServerHost() { stop(); }

void ServerHost::run() {
  auto last = std::chrono::steady_clock::now();
  while (!stopping_.load(std::memory_order_relaxed)) {
    // A batch waiting for its window (batchWindow) is due at nextSendDue.
    const double untilSend = (server_->nextSendDue() - server_->now()) * 1000;
    transport_->wait(server_->idle() ? idleWaitMs_ : untilSend < waitMs_ ? std::max(0, static_cast<int>(std::ceil(untilSend))) : waitMs_);
    auto due = last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(stepInterval_));
    if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
    last = std::chrono::steady_clock::now();
    server_->step();
    if (afterStep_) afterStep_(*server_);
    std::lock_guard lock(statsMutex_);
    figures_.stats = server_->stats();
    figures_.clients = server_->clientCount();
    figures_.rooms = server_->roomCount();
    figures_.lobbies = server_->lobbyCount();
    figures_.wireBytesIn = transport_->wireBytesReceived();
    figures_.wireBytesOut = transport_->wireBytesSent();
  }
  server_->shutdown();
  // Give the transport a moment to deliver the goodbyes.
  for (int i = 0; i < 20; ++i) {
    transport_->wait(5);
    server_->step();
  }
}

void ServerHost::stop() {
  stopping_ = true;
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
