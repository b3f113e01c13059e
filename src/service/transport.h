#pragma once
// Transport interfaces of the room service. A transport moves whole packets on two channels:
// Reliable (ordered, never lost) and Unreliable (may be lost; never delivered out of order:
// an older packet arriving after a newer one is dropped). The protocol knows nothing else
// about it, so ENet, the in-memory simulator or a WebSocket bridge can carry it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

using PeerId = std::uint32_t;

struct TransportEvent {
  enum class Type : std::uint8_t { Connected, Received, Disconnected };
  Type type = Type::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  std::vector<std::uint8_t> data;  // Received only; the transport may reuse the buffer
  std::uint32_t code = 0;          // Disconnected only: the code the other side closed with
  std::string address;             // Connected only (server side): the peer's address, without port
};

// The code a client closes its connection with when it says goodbye; a close without it is a
// time-out (or a client that did not say so).
inline constexpr std::uint32_t kGoodbyeCode = 0x5346;

// Server side: many peers.
class ServerTransport {
 public:
  virtual ~ServerTransport() = default;
  // Next pending event; false when none is ready now. Never blocks.
  virtual bool poll(TransportEvent& event) = 0;
  // Queues a packet; sends happen at flush() at the latest. Unknown peers are ignored.
  virtual void send(PeerId peer, Channel channel, std::span<const std::uint8_t> packet) = 0;
  // Sends what is queued for the peer, then closes; a Disconnected event follows. A graceful
  // close waits for the peer to acknowledge what was queued; a prompt one sends what is queued
  // once and closes without waiting (for shutdown, when nobody will wait for the answers).
  // `code` reaches the peer with its Disconnected event (the service sends a RefuseReason), so
  // the reason survives even when the goodbye message itself is dropped.
  virtual void disconnect(PeerId peer, bool graceful = true, std::uint32_t code = 0) = 0;
  virtual void flush() = 0;
  // Blocks up to timeoutMs for incoming data (real transports); simulated ones return at once.
  virtual void wait(int /*timeoutMs*/) {}
  // A descriptor that becomes readable when data arrives (for poll); -1 when there is none.
  virtual int pollDescriptor() const { return -1; }
  // Bytes sent to the peer and not yet taken by it (reliable ones until acknowledged); the service
  // drops a peer whose queue keeps growing.
  virtual std::size_t queuedBytes(PeerId /*peer*/) const { return 0; }
  // Bytes on the wire, including transport headers where the transport can tell.
  virtual std::uint64_t wireBytesSent() const { return 0; }
  virtual std::uint64_t wireBytesReceived() const { return 0; }
};

// Client side: one connection, started at construction or by connect().
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts connecting; a Connected or Disconnected event follows.
  virtual void connect() = 0;
  virtual bool poll(TransportEvent& event) = 0;
  virtual void send(Channel channel, std::span<const std::uint8_t> packet) = 0;
  virtual void disconnect() = 0;
  // Forgets the connection without a word, so the service sees it time out (and holds the
  // player's seat) rather than a goodbye; nothing more is sent or received on it.
  virtual void abandon() {}
  virtual void flush() = 0;
  virtual void wait(int /*timeoutMs*/) {}
  // A descriptor that becomes readable when data arrives (for epoll); -1 when there is none.
  virtual int pollDescriptor() const { return -1; }
  // Round-trip time the transport measured itself, in milliseconds; -1 when it has none.
  virtual int transportRtt() const { return -1; }
  virtual std::uint64_t wireBytesSent() const { return 0; }
  virtual std::uint64_t wireBytesReceived() const { return 0; }
};

}  // namespace sf::service
