#include "service/memory_transport.h"

#include <utility>

namespace sf::service {

class MemoryServerEnd final : public ServerTransport {
 public:
  MemoryServerEnd(MemoryNetwork& net, std::string address) : net_(net), address_(std::move(address)) {}
  ~MemoryServerEnd() override { net_.detachServer(this); }
  bool poll(TransportEvent& event) override {
    if (!net_.pollFor(true, this, event)) return false;
    if (event.type == TransportEvent::Type::Received) received_ += event.data.size();
    return true;
  }
  void send(PeerId peer, Channel channel, std::span<const std::uint8_t> packet) override {
    auto it = net_.conns_.find(peer);
    if (it == net_.conns_.end() || it->second.server != this || !it->second.open[0] || it->second.closing[0]) return;
    sent_ += packet.size();
    net_.transmit(peer, false, TransportEvent::Type::Received, channel, {packet.begin(), packet.end()});
  }
  void disconnect(PeerId peer, bool /*graceful*/, std::uint32_t code) override {
    auto it = net_.conns_.find(peer);
    if (it == net_.conns_.end() || it->second.server != this || !it->second.open[0] || it->second.closing[0]) return;
    net_.transmit(peer, false, TransportEvent::Type::Disconnected, Channel::Reliable, {}, false, 0, code);
    net_.closeLocal(peer, true);
  }
  void flush() override {}
  std::uint64_t wireBytesSent() const override { return sent_; }
  std::uint64_t wireBytesReceived() const override { return received_; }

 private:
  MemoryNetwork& net_;
  std::string address_;
  std::uint64_t sent_ = 0, received_ = 0;
};

class MemoryClientEnd final : public ClientTransport {
 public:
  MemoryClientEnd(MemoryNetwork& net, std::string address) : net_(net), address_(std::move(address)) {}
  ~MemoryClientEnd() override { net_.detachClient(this); }
  void connect() override {
    if (conn_ != 0) return;
    conn_ = net_.nextConn_++;
    auto& c = net_.conns_[conn_];
    c.address = address_;
    c.client = this;
    auto sv = net_.servers_.find(address_);
    if (sv == net_.servers_.end()) {
      // Nobody listens: the attempt fails after a round trip.
      net_.transmit(conn_, false, TransportEvent::Type::Disconnected, Channel::Reliable, {});
      return;
    }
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
    if (it->second.server) net_.transmit(conn_, true, TransportEvent::Type::Disconnected, Channel::Reliable, {});
    net_.closeLocal(conn_, false);
  }
  void flush() override {}
  std::uint64_t wireBytesSent() const override { return sent_; }
  std::uint64_t wireBytesReceived() const override { return received_; }
  std::uint32_t conn() const { return conn_; }

 private:
  MemoryNetwork& net_;
  std::string address_;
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
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

std::unique_ptr<ServerTransport> MemoryNetwork::listen(std::string_view address) {
  if (servers_.count(address)) return nullptr;
  auto end = std::make_unique<MemoryServerEnd>(*this, std::string(address));
  servers_.emplace(std::string(address), end.get());
  inboxes_[end.get()];
  return end;
}

std::unique_ptr<ClientTransport> MemoryNetwork::client(std::string_view address) {
  auto end = std::make_unique<MemoryClientEnd>(*this, std::string(address));
  inboxes_[end.get()];
  return end;
}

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
  p.order = order_++;
  p.conn = conn;
  p.type = type;
  p.channel = channel;
  p.code = code;
  p.data = std::move(data);
  double at = now_;
  if (!immediate) at += conditions_.delay + conditions_.jitter * uniform() + extraDelay;
  if (type == TransportEvent::Type::Received && channel == Channel::Unreliable) {
    if (conditions_.loss > 0 && uniform() < conditions_.loss) {
      ++lost_;
      return;
    }
    p.seq = ++c.sentSeq[dir];
  } else {
    while (!immediate && conditions_.loss > 0 && uniform() < conditions_.loss) at += conditions_.resendDelay;
    if (at < c.lastReliableAt[dir]) at = c.lastReliableAt[dir];
    c.lastReliableAt[dir] = at;
  }
  p.at = at;
  inboxes_[dest].push(std::move(p));
}

bool MemoryNetwork::pollFor(bool server, void* endpoint, TransportEvent& out) {
  auto ib = inboxes_.find(endpoint);
  if (ib == inboxes_.end()) return false;
  Inbox& inbox = ib->second;
  const int side = server ? 0 : 1;
  const int dir = server ? 0 : 1;
  while (!inbox.empty() && inbox.top().at <= now_) {
    Pending p = std::move(const_cast<Pending&>(inbox.top()));
    inbox.pop();
    auto it = conns_.find(p.conn);
    if (it == conns_.end() || !it->second.open[side]) continue;
    ConnState& c = it->second;
    if (c.closing[side] && p.type != TransportEvent::Type::Disconnected) continue;
    if (p.type == TransportEvent::Type::Received && p.channel == Channel::Unreliable) {
      if (p.seq <= c.deliveredSeq[dir]) {
        ++overtaken_;
        continue;
      }
      c.deliveredSeq[dir] = p.seq;
    }
    out.type = p.type;
    out.peer = p.conn;
    out.channel = p.channel;
    out.code = p.code;
    out.data = std::move(p.data);
    if (p.type == TransportEvent::Type::Received) ++delivered_;
    if (p.type == TransportEvent::Type::Disconnected) {
      c.open[side] = false;
      // Both ends have heard: forget the connection (stale packets find no entry and vanish).
      if (!c.open[0] && !c.open[1]) conns_.erase(it);
    }
    return true;
  }
  return false;
}

void MemoryNetwork::closeLocal(std::uint32_t conn, bool serverSide) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  ConnState& c = it->second;
  const int side = serverSide ? 0 : 1;
  if (!c.open[side] || c.closing[side]) return;
  c.closing[side] = true;
  // The closing side hears about it once, as ENet reports a local disconnect.
  void* self = serverSide ? c.server : c.client;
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

void MemoryNetwork::detachServer(void* end) {
  for (auto& [id, c] : conns_) {
    if (c.server != end) continue;
    closeLocal(id, false);
    c.open[0] = false;
    c.server = nullptr;
  }
  for (auto it = servers_.begin(); it != servers_.end();) it = it->second == end ? servers_.erase(it) : std::next(it);
  inboxes_.erase(end);
}

void MemoryNetwork::detachClient(void* end) {
  for (auto& [id, c] : conns_) {
    if (c.client != end) continue;
    closeLocal(id, true);
    c.open[1] = false;
    c.client = nullptr;
  }
  inboxes_.erase(end);
}

void MemoryNetwork::cut(ClientTransport& client) {
  auto* end = dynamic_cast<MemoryClientEnd*>(&client);
  if (!end) return;
  closeLocal(end->conn(), true);
  closeLocal(end->conn(), false);
}

void MemoryNetwork::injectFromClient(ClientTransport& client, Channel channel, std::vector<std::uint8_t> bytes) {
  auto* end = dynamic_cast<MemoryClientEnd*>(&client);
  if (!end || end->conn() == 0) return;
  transmit(end->conn(), true, TransportEvent::Type::Received, channel, std::move(bytes));
}

}  // namespace sf::service
