#pragma once
// ENet over UDP: channel 0 reliable and ordered, channel 1 unreliable (sent unsequenced; order
// per sender is the stream's own sequence number). A server's datagrams of one step leave in
// one sendmmsg.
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
  // > 0: reads busy-poll the network card's queue (SO_BUSY_POLL, preferred over interrupts) for
  // up to this many microseconds; 0: interrupts as usual.
  int busyPollUs = 0;
  // ENet walks its whole peer table at every service call and flush; the server shows it only as
  // many slots as are in use plus this many free ones (grown and shrunk in steps of this size).
  int peerWindowStep = 256;
};

// Creates a listening server transport; nullptr with `error` set when the socket cannot be bound.
std::unique_ptr<ServerTransport> createEnetServer(const EnetServerOptions& options, std::string* error = nullptr);
// The port a server made by createEnetServer listens on (useful with port 0).
std::uint16_t enetServerPort(const ServerTransport& server);

// Datagrams a server made by createEnetServer has sent, and the system calls they took (its
// sends are batched per step; equal counts mean the batching is not in effect).
struct EnetSendFigures {
  std::uint64_t datagrams = 0;
  std::uint64_t calls = 0;
};
EnetSendFigures enetSendFigures(const ServerTransport& server);

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  int timeoutMs = 10000;  // how long an unanswered connection survives (background time-out)
};
std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options);
// The same, sending from a given local address (e.g. 127.0.0.2, a second client address on loopback).
std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options, const std::string& bindAddress);

}  // namespace sf::service
