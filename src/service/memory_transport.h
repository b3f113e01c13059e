#pragma once
// An in-memory network for tests and simulations: one process, simulated time, seeded
// faults. Nothing happens by itself: the owner sets or advances the time and the endpoints
// deliver what is due when polled, so a run is exactly repeatable from its seed.
//
// Every packet is a datagram that may be lost, duplicated, delayed (latency, jitter) and
// reordered (an extra random delay). The reliable channel is built on top the way a real
// transport does it: numbered packets, resent after `resendDelay` while lost, duplicates
// discarded and early arrivals held back until the gap before them fills, so what the endpoint
// sees is whole and in order. On the unreliable channel a packet overtaken by a newer one (or a
// duplicate) is dropped on arrival (sequenced delivery). The network must outlive its endpoints.

#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "service/transport.h"

namespace sf::service {

struct LinkConditions {
  double delay = 0.0;      // one-way, seconds
  double jitter = 0.0;     // extra one-way delay, uniform in [0, jitter]
  double loss = 0.0;       // probability that a datagram is lost (reliable ones are resent)
  double resendDelay = 0.1;
  double duplicate = 0.0;  // probability that a datagram arrives twice
  double reorder = 0.0;    // probability that a datagram is held back by up to reorderDelay
  double reorderDelay = 0.05;
};

class MemoryNetwork {
 public:
  explicit MemoryNetwork(std::uint64_t seed = 1, LinkConditions conditions = {});
  ~MemoryNetwork();
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;

  std::uint64_t seed() const { return seed_; }
  void setConditions(LinkConditions c) { conditions_ = c; }
  const LinkConditions& conditions() const { return conditions_; }

  double now() const { return now_; }
  void setTime(double t) { now_ = t > now_ ? t : now_; }
  void advance(double dt) { setTime(now_ + dt); }

  // A server listening at `address`; nullptr when the address is taken.
  std::unique_ptr<ServerTransport> listen(std::string_view address);
  // A client for `address`; it connects when its connect() is called. `from` is the address the
  // server sees for it; empty gives every client an address of its own.
  std::unique_ptr<ClientTransport> client(std::string_view address, std::string_view from = {});

  // Faults: the connection of this client breaks at once; both sides see Disconnected.
  void cut(ClientTransport& client);
  // Faults: every connection from this client address goes quiet (a phone out of coverage):
  // unreliable datagrams are lost, reliable ones and connection events wait and arrive once the
  // address is back (as resends would), so a connection that nobody gave up on carries on.
  void setOffline(std::string_view clientAddress, bool offline);
  bool offline(std::string_view clientAddress) const { return offline_.count(clientAddress) > 0; }
  // A packet from this client as it is, bypassing any framing (garbage, replays).
  void injectFromClient(ClientTransport& client, Channel channel, std::vector<std::uint8_t> bytes);

  std::uint64_t packetsLost() const { return lost_; }
  std::uint64_t packetsOvertaken() const { return overtaken_; }
  std::uint64_t packetsDelivered() const { return delivered_; }
  std::uint64_t packetsDuplicated() const { return duplicated_; }
  // Reliable bytes sent by the server to this connection and not yet taken by its client.
  std::size_t queuedToClient(std::uint32_t conn) const;

  // Internal, used by the endpoints.
  struct Endpoint;
  struct Conn;

 private:
  friend class MemoryServerEnd;
  friend class MemoryClientEnd;
  struct Pending {
    double at = 0;
    std::uint64_t order = 0;
    std::uint32_t conn = 0;
    TransportEvent::Type type = TransportEvent::Type::Received;
    Channel channel = Channel::Reliable;
    std::uint32_t seq = 0;   // unreliable sequence
    std::uint32_t rseq = 0;  // reliable sequence (0: not sequenced)
    std::uint32_t code = 0;
    std::vector<std::uint8_t> data;
  };
  struct Later {
    bool operator()(const Pending& a, const Pending& b) const {
      return a.at != b.at ? a.at > b.at : a.order > b.order;
    }
  };
  using Inbox = std::priority_queue<Pending, std::vector<Pending>, Later>;

  double uniform();
  // Queues a packet or event from one side of a connection to the other.
  void transmit(std::uint32_t conn, bool toServer, TransportEvent::Type type, Channel channel,
                std::vector<std::uint8_t> data, bool immediate = false, double extraDelay = 0,
                std::uint32_t code = 0);
  bool pollFor(bool server, void* endpoint, TransportEvent& out);
  void closeLocal(std::uint32_t conn, bool serverSide);
  double faultDelay();
  void deliver(Pending& p, TransportEvent& out);
  void detachServer(void* end);
  void detachClient(void* end);

  std::uint64_t seed_;
  std::uint64_t rng_;
  LinkConditions conditions_;
  double now_ = 0;
  std::uint64_t order_ = 0;
  std::uint32_t nextConn_ = 1;
  std::uint64_t lost_ = 0, overtaken_ = 0, delivered_ = 0, duplicated_ = 0;
  std::uint32_t nextAddress_ = 1;

  struct ConnState {
    std::string address;
    void* server = nullptr;
    void* client = nullptr;
    bool open[2] = {true, true};      // [0] the server side still takes events, [1] the client side
    bool closing[2] = {false, false};  // closed locally: only the side's own Disconnected passes
    std::string clientAddress;
    std::uint32_t sentSeq[2] = {0, 0};
    std::uint32_t deliveredSeq[2] = {0, 0};
    std::uint32_t reliableSent[2] = {0, 0};
    std::uint32_t reliableDelivered[2] = {0, 0};
    std::map<std::uint32_t, Pending> heldBack[2];  // reliable packets that came before their turn
    std::size_t queued[2] = {0, 0};                // reliable bytes sent and not yet taken
  };
  std::map<std::uint32_t, ConnState> conns_;
  std::map<std::string, void*, std::less<>> servers_;
  std::map<void*, Inbox> inboxes_;
  std::map<void*, std::vector<std::uint32_t>> readyHeld_;  // connections with a held-back packet due
  std::set<std::string, std::less<>> offline_;
  std::vector<std::pair<Pending, bool>> parked_;  // reliable packets of offline addresses (toServer)
};

}  // namespace sf::service
