/*
 * Simulates a network inside one process: a send becomes an event with a due time in the
 * receiver's inbox, and a poll takes out what is due by now_. Delay, loss, duplication and
 * reordering are drawn from one seeded generator, so the same calls in the same order give the
 * same run. The ends hold only a reference to the network, which keeps the state of each
 * connection and must outlive them. Index 0 of the per-side arrays is the server or traffic
 * towards it, index 1 the client or traffic towards it.
 */
#include "service/memory_transport.h"

#include <utility>

namespace sf::service {

// Peers are named by the network's connection number. Bytes count as sent when handed over, even
// if the packet is then lost, and as received when polled.
class MemoryServerEnd final : public ServerTransport {
 public:
  MemoryServerEnd(MemoryNetwork& net, std::string address) : net_(net), address_(std::move(address)) {}
  // The network keeps raw pointers to its ends, so each must be removed before it is gone.
  ~MemoryServerEnd() override { net_.detachServer(this); }
  bool poll(TransportEvent& event) override {
    if (!net_.pollFor(true, this, event)) return false;
    if (event.type == TransportEvent::Type::Received) received_ += event.data.size();
    return true;
  }
  void send(PeerId peer, Channel channel, std::span<const std::uint8_t> packet) override {
    auto it = net_.conns_.find(peer);
    // Packets for an unknown peer, another server's peer or one already closing are dropped
    // silently and not counted.
    if (it == net_.conns_.end() || it->second.server != this || !it->second.open[0] || it->second.closing[0]) return;
    sent_ += packet.size();
    net_.transmit(peer, false, TransportEvent::Type::Received, channel, {packet.begin(), packet.end()});
  }
  void disconnect(PeerId peer, bool /*graceful*/, std::uint32_t code) override {
    auto it = net_.conns_.find(peer);
    if (it == net_.conns_.end() || it->second.server != this || !it->second.open[0] || it->second.closing[0]) return;
    // The notice travels as a numbered reliable event, so the client sees it after the reliable
    // data sent earlier. The server's own event comes from closeLocal().
    net_.transmit(peer, false, TransportEvent::Type::Disconnected, Channel::Reliable, {}, false, 0, code);
    net_.closeLocal(peer, true);
  }
  void flush() override {}
  std::size_t queuedBytes(PeerId peer) const override { return net_.queuedToClient(peer); }
  std::uint64_t wireBytesSent() const override { return sent_; }
  std::uint64_t wireBytesReceived() const override { return received_; }

 private:
  MemoryNetwork& net_;
  std::string address_;
  std::uint64_t sent_ = 0, received_ = 0;
};

// One object makes one connection: conn_ is set by the first connect() and not reset, so later
// calls do nothing.
class MemoryClientEnd final : public ClientTransport {
 public:
  MemoryClientEnd(MemoryNetwork& net, std::string address, std::string from)
      : net_(net), address_(std::move(address)), from_(std::move(from)) {}
  ~MemoryClientEnd() override { net_.detachClient(this); }
  void connect() override {
    if (conn_ != 0) return;
    conn_ = net_.nextConn_++;
    auto& c = net_.conns_[conn_];
    c.address = address_;
    c.clientAddress = from_;
    c.client = this;
    auto sv = net_.servers_.find(address_);
    if (sv == net_.servers_.end()) {
      // Nobody listens: the attempt fails after a round trip.
      net_.transmit(conn_, false, TransportEvent::Type::Disconnected, Channel::Reliable, {});
      return;
    }
    // Must be set before the first transmit(), which drops events that have no destination.
    c.server = sv->second;
    net_.transmit(conn_, true, TransportEvent::Type::Connected, Channel::Reliable, {});
    // The client hears of it a round trip later, as with a real handshake.
    net_.transmit(conn_, false, TransportEvent::Type::Connected, Channel::Reliable, {}, false,
                  net_.conditions_.delay);
  }
  bool poll(TransportEvent& event) override {
    if (!net_.pollFor(false, this, event)) return false;
    if (event.type == TransportEvent::Type::Received) received_ += event.data.size();
    return true;
  }
  void send(Channel channel, std::span<const std::uint8_t> packet) override {
    auto it = net_.conns_.find(conn_);
    if (it == net_.conns_.end() || !it->second.open[1] || it->second.closing[1] || it->second.server == nullptr)
      return;
    sent_ += packet.size();
    net_.transmit(conn_, true, TransportEvent::Type::Received, channel, {packet.begin(), packet.end()});
  }
  void disconnect() override {
    auto it = net_.conns_.find(conn_);
    if (it == net_.conns_.end() || !it->second.open[1] || it->second.closing[1]) return;
    // After a failed attempt there is no server to tell, but the local side is still closed below.
    if (it->second.server)
      net_.transmit(conn_, true, TransportEvent::Type::Disconnected, Channel::Reliable, {}, false, 0, kGoodbyeCode);
    net_.closeLocal(conn_, false);
  }
  void flush() override {}
  std::uint64_t wireBytesSent() const override { return sent_; }
  std::uint64_t wireBytesReceived() const override { return received_; }
  std::uint32_t conn() const { return conn_; }

 private:
  MemoryNetwork& net_;
  std::string address_;
  std::string from_;
  std::uint32_t conn_ = 0;
  std::uint64_t sent_ = 0, received_ = 0;
};

MemoryNetwork::MemoryNetwork(std::uint64_t seed, LinkConditions conditions)
    : seed_(seed), rng_(seed * 0x9E3779B97F4A7C15ull + 1), conditions_(conditions) {}

MemoryNetwork::~MemoryNetwork() = default;

double MemoryNetwork::uniform() {
  // splitmix64: small, seeded, and the same on every platform.
  rng_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = rng_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits, all a double can hold exactly, divided by 2^53 give a value from 0 up to but
  // not including 1.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

std::unique_ptr<ServerTransport> MemoryNetwork::listen(std::string_view address) {
  // An address can have one listener at a time; it is free again once that server is destroyed.
  if (servers_.count(address)) return nullptr;
  auto end = std::make_unique<MemoryServerEnd>(*this, std::string(address));
  servers_.emplace(std::string(address), end.get());
  // Creates the empty inbox; pollFor() reports nothing for an end without one.
  inboxes_[end.get()];
  return end;
}

std::unique_ptr<ClientTransport> MemoryNetwork::client(std::string_view address, std::string_view from) {
  // The last number runs from 1 to 250 before the third one rises: counter 249 gives 0 and 250,
  // counter 250 gives 1 and 1.
  std::string source = from.empty() ? "10.0." + std::to_string(nextAddress_ / 250) + "." + std::to_string(nextAddress_ % 250 + 1)
                                    : std::string(from);
  ++nextAddress_;
  auto end = std::make_unique<MemoryClientEnd>(*this, std::string(address), std::move(source));
  inboxes_[end.get()];
  return end;
}

// With delay 50, jitter 10 and a draw of 0.5 the result is 55. A reordered packet gets a further
// share of reorderDelay, so later ones can pass it. Switching reordering on uses extra draws and
// so changes all random results after it.
double MemoryNetwork::faultDelay() {
  double d = conditions_.delay + conditions_.jitter * uniform();
  if (conditions_.reorder > 0 && uniform() < conditions_.reorder) d += conditions_.reorderDelay * uniform();
  return d;
}

std::size_t MemoryNetwork::queuedToClient(std::uint32_t conn) const {
  auto it = conns_.find(conn);
  return it == conns_.end() ? 0 : it->second.queued[1];
}

// Numbers an event, applies the link conditions and queues it for the other end. Unreliable data
// may vanish; reliable data and connection events only arrive later. Nothing happens when the
// connection is unknown or its receiving end is gone.
void MemoryNetwork::transmit(std::uint32_t conn, bool toServer, TransportEvent::Type type, Channel channel,
                             std::vector<std::uint8_t> data, bool immediate, double extraDelay,
                             std::uint32_t code) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  ConnState& c = it->second;
  void* dest = toServer ? c.server : c.client;
  if (dest == nullptr) return;
  const int dir = toServer ? 0 : 1;
  Pending p;
  p.conn = conn;
  p.type = type;
  p.channel = channel;
  p.code = code;
  p.data = std::move(data);
  const bool down = !offline_.empty() && offline_.count(c.clientAddress) > 0;
  Inbox& inbox = inboxes_[dest];
  // Skips the fault draws, the numbering and the offline check, and is due at once.
  if (immediate) {
    p.at = now_;
    p.order = order_++;
    inbox.push(std::move(p));
    return;
  }
  const bool sequencedUnreliable = type == TransportEvent::Type::Received && channel == Channel::Unreliable;
  const int copies = conditions_.duplicate > 0 && uniform() < conditions_.duplicate ? 2 : 1;
  if (copies == 2) ++duplicated_;
  if (sequencedUnreliable) {
    // Numbered before any loss is decided; the receiver accepts gaps and refuses only older or
    // equal numbers.
    p.seq = ++c.sentSeq[dir];
    if (down) {
      ++lost_;
      return;
    }
    for (int i = 0; i < copies; ++i) {
      if (conditions_.loss > 0 && uniform() < conditions_.loss) {
        ++lost_;
        continue;
      }
      // Only the last copy may take the payload, since an earlier one leaves p needed for the next
      // round.
      Pending copy = i + 1 == copies ? std::move(p) : p;
      copy.at = now_ + extraDelay + faultDelay();
      copy.order = order_++;
      inbox.push(std::move(copy));
    }
    return;
  }
  // Reliable data and the connection's own events: numbered, resent until one copy gets through.
  p.rseq = ++c.reliableSent[dir];
  // Counted once however many copies travel; pollFor() subtracts it when the first copy is
  // accepted in turn.
  c.queued[dir] += p.data.size();
  if (down) {
    // While parked, the time holds just the extra delay; setOffline() adds the clock when the
    // address is back.
    p.at = extraDelay;
    parked_.emplace_back(std::move(p), toServer);
    return;
  }
  for (int i = 0; i < copies; ++i) {
    double at = now_ + extraDelay;
    // Each lost try costs one resendDelay: with a value of 100, two losses in a row put the packet
    // 200 later, before the ordinary delay is added.
    while (conditions_.loss > 0 && uniform() < conditions_.loss) {
      ++lost_;
      at += conditions_.resendDelay;
    }
    Pending copy = i + 1 == copies ? std::move(p) : p;
    copy.at = at + faultDelay();
    copy.order = order_++;
    inbox.push(std::move(copy));
  }
}

// Overwrites every field set here, so the caller can reuse one event object. The address is filled
// in only for Connected, which needs the connection entry, so callers erase that entry afterwards.
void MemoryNetwork::deliver(Pending& p, TransportEvent& out) {
  out.type = p.type;
  out.peer = p.conn;
  out.channel = p.channel;
  out.code = p.code;
  out.data = std::move(p.data);
  out.address.clear();
  auto it = conns_.find(p.conn);
  if (it == conns_.end()) return;
  ConnState& c = it->second;
  if (p.type == TransportEvent::Type::Connected) out.address = c.clientAddress;
  if (p.type == TransportEvent::Type::Received) ++delivered_;
}

// Hands out at most one event per call and returns false when nothing is due. Reliable packets
// leave strictly by number, unreliable ones only if newer than the last delivered. Events without
// a reliable number, such as a local close, skip the ordering.
bool MemoryNetwork::pollFor(bool server, void* endpoint, TransportEvent& out) {
  auto ib = inboxes_.find(endpoint);
  if (ib == inboxes_.end()) return false;
  Inbox& inbox = ib->second;
  const int side = server ? 0 : 1;
  const int dir = server ? 0 : 1;
  // A held-back reliable packet whose turn has come goes first.
  auto& ready = readyHeld_[endpoint];
  // Lists connections whose next reliable number may already be waiting in heldBack. Entries can
  // be stale, so each is checked again and dropped if its connection has closed or the packet is
  // not there.
  while (!ready.empty()) {
    const std::uint32_t conn = ready.back();
    auto it = conns_.find(conn);
    if (it == conns_.end() || !it->second.open[side]) {
      ready.pop_back();
      continue;
    }
    ConnState& c = it->second;
    auto h = c.heldBack[dir].find(c.reliableDelivered[dir] + 1);
    if (h == c.heldBack[dir].end()) {
      ready.pop_back();
      continue;
    }
    Pending p = std::move(h->second);
    c.heldBack[dir].erase(h);
    ++c.reliableDelivered[dir];
    c.queued[dir] -= std::min(c.queued[dir], p.data.size());
    // The connection stays listed while the following number is held too, so a run of held packets
    // comes out over successive polls.
    if (!c.heldBack[dir].count(c.reliableDelivered[dir] + 1)) ready.pop_back();
    // A side that is closing gets no more data, yet the packet was counted above so that the
    // numbers behind it can still advance.
    if (c.closing[side] && p.type != TransportEvent::Type::Disconnected) continue;
    const bool gone = p.type == TransportEvent::Type::Disconnected;
    deliver(p, out);
    if (gone) {
      c.open[side] = false;
      if (!c.open[0] && !c.open[1]) conns_.erase(it);
    }
    return true;
  }
  while (!inbox.empty() && inbox.top().at <= now_) {
    // The queue gives only const access to its top; the payload is moved out rather than copied,
    // and the entry is popped at once.
    Pending p = std::move(const_cast<Pending&>(inbox.top()));
    inbox.pop();
    auto it = conns_.find(p.conn);
    if (it == conns_.end() || !it->second.open[side]) continue;
    ConnState& c = it->second;
    if (p.rseq != 0) {
      if (p.rseq <= c.reliableDelivered[dir] || c.heldBack[dir].count(p.rseq)) {
        ++overtaken_;  // a duplicate
        continue;
      }
      // Example: with 4 delivered, packet 6 is held back here. When 5 arrives it is delivered, the
      // connection is marked ready, and the next poll returns 6.
      if (p.rseq != c.reliableDelivered[dir] + 1) {
        const std::uint32_t r = p.rseq;
        c.heldBack[dir].emplace(r, std::move(p));
        continue;
      }
      ++c.reliableDelivered[dir];
      c.queued[dir] -= std::min(c.queued[dir], p.data.size());
      // Whatever waited behind this one is delivered by the next polls, in order.
      if (c.heldBack[dir].count(c.reliableDelivered[dir] + 1)) ready.push_back(p.conn);
    }
    if (c.closing[side] && p.type != TransportEvent::Type::Disconnected) continue;
    if (p.type == TransportEvent::Type::Received && p.channel == Channel::Unreliable) {
      // After 7 has been delivered, a late 6 or a second copy of 7 is discarded.
      if (p.seq <= c.deliveredSeq[dir]) {
        ++overtaken_;
        continue;
      }
      c.deliveredSeq[dir] = p.seq;
    }
    deliver(p, out);
    if (p.type == TransportEvent::Type::Disconnected) {
      c.open[side] = false;
      // Both ends have heard: forget the connection (stale packets find no entry and vanish).
      if (!c.open[0] && !c.open[1]) conns_.erase(it);
    }
    return true;
  }
  return false;
}

// Closes one side and queues its Disconnected event. The side stays open until that event is
// polled, because pollFor() ignores events for a side that is not open; the closing flag meanwhile
// holds back data and makes a second close do nothing.
void MemoryNetwork::closeLocal(std::uint32_t conn, bool serverSide) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  ConnState& c = it->second;
  const int side = serverSide ? 0 : 1;
  if (!c.open[side] || c.closing[side]) return;
  c.closing[side] = true;
  // The closing side hears about it once, as ENet reports a local disconnect.
  void* self = serverSide ? c.server : c.client;
  // With no end left to poll the event, the side is shut directly.
  if (!self) {
    c.open[side] = false;
    return;
  }
  Pending p;
  p.at = now_;
  p.order = order_++;
  p.conn = conn;
  p.type = TransportEvent::Type::Disconnected;
  inboxes_[self].push(std::move(p));
}

// Tells each client of this server at once, without link delay, then clears the pointer so that
// later transmits find no destination. Entries are not erased in the loop, which keeps the
// iteration valid.
void MemoryNetwork::detachServer(void* end) {
  for (auto& [id, c] : conns_) {
    if (c.server != end) continue;
    closeLocal(id, false);
    c.open[0] = false;
    c.server = nullptr;
  }
  for (auto it = servers_.begin(); it != servers_.end();) it = it->second == end ? servers_.erase(it) : std::next(it);
  // Drops undelivered events too; a later end at the same memory address must not inherit them.
  inboxes_.erase(end);
  readyHeld_.erase(end);
}

// The mirror of detachServer(): the server's side is closed with an event and the client's side is
// shut without one.
void MemoryNetwork::detachClient(void* end) {
  for (auto& [id, c] : conns_) {
    if (c.client != end) continue;
    closeLocal(id, true);
    c.open[1] = false;
    c.client = nullptr;
  }
  inboxes_.erase(end);
  readyHeld_.erase(end);
}

// Both sides get their own local Disconnected event at the current time. No goodbye crosses the
// link, so neither event carries a code from the other end.
void MemoryNetwork::cut(ClientTransport& client) {
  auto* end = dynamic_cast<MemoryClientEnd*>(&client);
  if (!end) return;
  closeLocal(end->conn(), true);
  closeLocal(end->conn(), false);
}

// Going offline affects only what is sent from then on; packets already in an inbox still arrive.
// Unreliable packets sent meanwhile are lost, reliable ones are parked.
void MemoryNetwork::setOffline(std::string_view clientAddress, bool offline) {
  if (offline) {
    offline_.emplace(clientAddress);
    return;
  }
  auto it = offline_.find(clientAddress);
  if (it == offline_.end()) return;
  offline_.erase(it);
  // What waited for this address goes now, in its order; the rest keeps waiting.
  std::vector<std::pair<Pending, bool>> still;
  for (auto& [p, toServer] : parked_) {
    auto c = conns_.find(p.conn);
    // The connection was forgotten while its packet waited, so the packet goes with it.
    if (c == conns_.end()) continue;
    if (offline_.count(c->second.clientAddress)) {
      still.emplace_back(std::move(p), toServer);
      continue;
    }
    void* dest = toServer ? c->second.server : c->second.client;
    if (!dest) continue;
    // Turns the parked extra delay into a due time: at clock 20 with an extra 3 and a drawn delay
    // of 5 it is due at 28. A fresh order number keeps the parked sequence on equal times.
    p.at = now_ + p.at + faultDelay();
    p.order = order_++;
    inboxes_[dest].push(std::move(p));
  }
  parked_ = std::move(still);
}

// Goes straight to transmit(), past the open and closing checks of send() and its byte count, but
// still under the link conditions. A client that has not called connect() has no connection to
// use.
void MemoryNetwork::injectFromClient(ClientTransport& client, Channel channel, std::vector<std::uint8_t> bytes) {
  auto* end = dynamic_cast<MemoryClientEnd*>(&client);
  if (!end || end->conn() == 0) return;
  transmit(end->conn(), true, TransportEvent::Type::Received, channel, std::move(bytes));
}

}  // namespace sf::service
