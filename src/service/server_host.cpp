#include "service/server_host.h"

#include <chrono>

namespace sf::service {

std::unique_ptr<ServerHost> ServerHost::start(const HostOptions& options, std::string* error) {
  std::unique_ptr<ServerHost> host(new ServerHost());
  host->transport_ = createEnetServer(options.network, error);
  if (!host->transport_) return nullptr;
  host->port_ = enetServerPort(*host->transport_);
  host->waitMs_ = options.waitMs;
  host->stepInterval_ = options.stepInterval;
  auto start = std::chrono::steady_clock::now();
  host->server_ = std::make_unique<Server>(*host->transport_, options.config, [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  host->thread_ = std::thread([h = host.get()] { h->run(); });
  return host;
}

ServerHost::~ServerHost() { stop(); }

void ServerHost::run() {
  auto last = std::chrono::steady_clock::now();
  while (!stopping_.load(std::memory_order_relaxed)) {
    transport_->wait(waitMs_);
    auto due = last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(stepInterval_));
    if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
    last = std::chrono::steady_clock::now();
    server_->step();
    std::lock_guard lock(statsMutex_);
    stats_ = server_->stats();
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
  return stats_;
}

}  // namespace sf::service
