#pragma once
// ENet over UDP: channel 0 reliable and ordered, channel 1 unreliable and sequenced.
// Unreliable packets are kept below one datagram by the senders (kUnreliableBatchBytes):
// ENet would turn a larger one into reliable fragments.

#include <cstdint>
#include <memory>
#include <string>

#include "service/transport.h"

namespace sf::service {

struct EnetServerOptions {
  std::string bindAddress = "0.0.0.0";
  std::uint16_t port = 0;  // 0: any free port
  int maxPeers = 4000;     // ENet allows at most 4095
  int peerTimeoutMs = 15000;  // ENet gives a peer up after this long without an acknowledgement
};

// Creates a listening server transport; nullptr with `error` set when the socket cannot be bound.
std::unique_ptr<ServerTransport> createEnetServer(const EnetServerOptions& options, std::string* error = nullptr);
// The port a server made by createEnetServer listens on (useful with port 0).
std::uint16_t enetServerPort(const ServerTransport& server);

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  int timeoutMs = 10000;  // how long an unanswered connection survives (background time-out)
};
std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options);
// The same, sending from a given local address (e.g. 127.0.0.2, a second client address on loopback).
std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options, const std::string& bindAddress);

}  // namespace sf::service
