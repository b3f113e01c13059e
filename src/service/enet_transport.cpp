#include "service/enet_transport.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace sf::service {

namespace {

// What a server's ENet host sends in one step, held and sent with sendmmsg at the end of the
// step: with clients on their own timers nearly every recipient gets a datagram of its own, and a
// system call each was most of the server's time. The datagrams keep their order.
class SendBatch {
 public:
  explicit SendBatch(int fd) : fd_(fd) {}

  int add(const ENetAddress& to, const ENetBuffer* buffers, std::size_t count) {
    Entry e;
    e.offset = bytes_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const auto* b = static_cast<const std::uint8_t*>(buffers[i].data);
      bytes_.insert(bytes_.end(), b, b + buffers[i].dataLength);
    }
    e.length = bytes_.size() - e.offset;
    std::memset(&e.to, 0, sizeof e.to);
    e.to.sin_family = AF_INET;
    e.to.sin_port = htons(to.port);
    e.to.sin_addr.s_addr = to.host;
    entries_.push_back(e);
    if (entries_.size() >= kMaxPerCall) send();
    return static_cast<int>(e.length);
  }

  void send() {
    if (entries_.empty()) return;
    headers_.resize(entries_.size());
    iovs_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      iovs_[i] = {bytes_.data() + entries_[i].offset, entries_[i].length};
      std::memset(&headers_[i], 0, sizeof headers_[i]);
      headers_[i].msg_hdr.msg_name = &entries_[i].to;
      headers_[i].msg_hdr.msg_namelen = sizeof entries_[i].to;
      headers_[i].msg_hdr.msg_iov = &iovs_[i];
      headers_[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t at = 0;
    int full = 0;
    while (at < entries_.size()) {
      const auto n = static_cast<unsigned>(std::min(entries_.size() - at, kMaxPerCall));
      const int r = ::sendmmsg(fd_, &headers_[at], n, MSG_NOSIGNAL);
      ++calls_;
      if (r > 0) {
        at += static_cast<std::size_t>(r);
        datagrams_ += static_cast<std::uint64_t>(r);
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && full++ < 3) {
        // The socket's buffer is full: give the kernel a moment, then what still does not fit is
        // lost as ENet's own send would lose it (ENet resends the reliable part).
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 1);
      } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        ++at;  // this datagram cannot be sent (an address the kernel refuses); the rest can
      }
    }
    entries_.clear();
    bytes_.clear();
  }

  std::uint64_t datagrams() const { return datagrams_; }
  std::uint64_t calls() const { return calls_; }

 private:
  // sendmmsg takes at most UIO_MAXIOV (1024) messages a call.
  static constexpr std::size_t kMaxPerCall = 1024;
  struct Entry {
    std::size_t offset = 0, length = 0;
    sockaddr_in to{};
  };
  int fd_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;
  std::vector<mmsghdr> headers_;
  std::vector<iovec> iovs_;
  std::uint64_t datagrams_ = 0, calls_ = 0;
};

// A server peer's ENet `data`: its id, and the batch its datagrams go to. Client peers have none.
struct PeerSlot {
  PeerId id = 0;
  SendBatch* batch = nullptr;
};

// ENet's own send: one sendmsg.
int sendNow(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, std::size_t count) {
  msghdr header{};
  sockaddr_in to{};
  if (address) {
    to.sin_family = AF_INET;
    to.sin_port = htons(address->port);
    to.sin_addr.s_addr = address->host;
    header.msg_name = &to;
    header.msg_namelen = sizeof to;
  }
  // ENetBuffer is laid out as struct iovec on Unix.
  header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  header.msg_iovlen = count;
  const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
  if (sent < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  return static_cast<int>(sent);
}

// ENet's socket layer sends every datagram of a peer from the peer's own address field; a
// server peer carries its PeerSlot, so its datagrams join the host's batch.
int sendDatagram(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, std::size_t count) {
  if (address) {
    const auto* peer =
        reinterpret_cast<const ENetPeer*>(reinterpret_cast<const char*>(address) - offsetof(ENetPeer, address));
    if (const auto* slot = static_cast<const PeerSlot*>(peer->data); slot && slot->batch)
      return slot->batch->add(*address, buffers, count);
  }
  return sendNow(socket, address, buffers, count);
}

constexpr int kChannels = 2;
// Bounds the socket reads of one poll round, so a flood cannot starve the rest of a step.
constexpr int kMaxServiceCallsPerRound = 4096;

// Unreliable packets go unsequenced: ENet's sequenced mode keeps one order per channel for every
// sender a client hears, so at 40 ms of jitter a late datagram from one player was dropped
// because another player's newer one had arrived (a third of the streams at 20 % loss). Order
// is kept per sender by the stream's own sequence number where it is read.
enet_uint32 flagsFor(Channel c) { return c == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED; }

// ENet thins out unreliable packets when the round trip grows; the service limits its own rates
// and the streams are small, so that throttle only loses state updates. It never decelerates.
void keepThrottleOpen(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

// ENet's liveness is one reliable command at a time: it gives a peer up when the commands it
// is resending go unacknowledged for the time-out, and it doubles a command's resend interval on
// every loss. At 20 % loss each way a round trip fails 36 % of the time, so an idle peer whose
// only reliable command is ENet's own ping lost five or six round trips in a row (0.2-0.6 % per
// ping, a ping every half second) within minutes, however many datagrams it was still sending,
// and a resend that had backed off to 5-10 s held a reply that long. So: hearing from a peer
// proves it is there (its time-out clock restarts), and resends back off no further than
// kMaxResendMs or twice the round trip, whichever is longer (and below a quarter of the time-out: a resend may double once
// before the next cap). ENet's
// early give-up after a number of resends is off (its minimum time-out is set to the maximum):
// with resends capped it would come after a few seconds of lost acknowledgements.
constexpr enet_uint32 kMaxResendMs = 500;
constexpr enet_uint32 kResendCapEveryMs = 50;
constexpr enet_uint32 kFitPeersEveryMs = 5;

void heardFrom(ENetPeer* peer) { peer->earliestTimeout = 0; }

void setTimeout(ENetPeer* peer, int timeoutMs) {
  const auto ms = static_cast<enet_uint32>(timeoutMs);
  enet_peer_timeout(peer, 0, ms, ms);
}

void capResends(ENetPeer* peer) {
  const enet_uint32 cap =
      std::min(std::max<enet_uint32>(kMaxResendMs, 2 * peer->roundTripTime), std::max<enet_uint32>(1, peer->timeoutMaximum / 4));
  for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands); it != enet_list_end(&peer->sentReliableCommands);
       it = enet_list_next(it)) {
    auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    if (command->roundTripTimeout > cap) command->roundTripTimeout = cap;
  }
}

// ENet keeps 32-bit byte totals; this widens them without resetting ENet's fields.
struct WireCounter {
  std::uint64_t total = 0;
  enet_uint32 last = 0;
  void update(enet_uint32 now) {
    total += static_cast<enet_uint32>(now - last);
    last = now;
  }
};

// Bytes handed to ENet for one peer and not yet released by it: ENet frees a reliable packet
// when it is acknowledged and an unreliable one when it is sent, and tells us through the
// packet's free callback. The counter outlives the peer until its last packet is freed.
struct PeerQueue {
  std::size_t bytes = 0;
  int packets = 0;
  bool peerGone = false;
};

void releasePacket(ENetPacket* packet) {
  auto* q = static_cast<PeerQueue*>(packet->userData);
  if (!q) return;
  q->bytes -= std::min(q->bytes, packet->dataLength);
  if (--q->packets == 0 && q->peerGone) delete q;
}

// ENet walks every slot of its peer table (host->peerCount) at every service call and flush,
// 4000 slots for a few hundred clients: most of its own time. ENet takes the lowest free slot for
// a new connection and never looks past peerCount, so the server keeps peerCount at the slots in
// use plus a step of free ones: it grows a step when a connection lands in the top step and
// shrinks a step when the top two are free (every slot past peerCount is then disconnected).
// A connection that finds the window full before it grows is refused and retried by the client's
// ENet a moment later; the table itself keeps its full size.
class PeerWindow {
 public:
  PeerWindow(ENetHost* host, int step)
      : host_(host), capacity_(host->peerCount), step_(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(step, 1)), 1, capacity_)) {
    host_->peerCount = step_;
  }
  ~PeerWindow() { host_->peerCount = capacity_; }  // ENet's destruction walks the whole table

  void fit() {
    const std::size_t n = host_->peerCount;
    if (n < capacity_ && used(n - step_, n)) {
      host_->peerCount = std::min(capacity_, n + step_);
    } else if (n >= 2 * step_ + step_ && !used(n - 2 * step_, n)) {
      host_->peerCount = n - step_;
    }
  }

 private:
  bool used(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i)
      if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
    return false;
  }
  ENetHost* host_;
  std::size_t capacity_, step_;
};

class EnetServer final : public ServerTransport {
 public:
  EnetServer(ENetHost* host, int peerTimeoutMs, int peerWindowStep)
      : host_(host),
        peerTimeoutMs_(peerTimeoutMs),
        batch_(static_cast<int>(host->socket)),
        slots_(host->peerCount),
        window_(std::make_unique<PeerWindow>(host, peerWindowStep)) {}
  ~EnetServer() override {
    window_.reset();
    for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host_);
    batch_.send();
    enet_host_destroy(host_);  // frees every packet still queued
    for (auto& [id, q] : queues_) forget(q);
  }

  bool poll(TransportEvent& out) override {
    ENetEvent e;
    for (;;) {
      int r = enet_host_check_events(host_, &e);
      if (r <= 0) {
        if (serviceCalls_ >= kMaxServiceCallsPerRound) return false;
        ++serviceCalls_;
        r = enet_host_service(host_, &e, 0);
        if (r <= 0) {
          serviceCalls_ = kMaxServiceCallsPerRound;  // the socket is drained for this round
          return false;
        }
      }
      if (translate(e, out)) return true;
    }
  }

  void send(PeerId peer, Channel channel, std::span<const std::uint8_t> packet) override {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flagsFor(channel));
    if (!p) return;
    if (PeerQueue* q = queueOf(peer)) {
      p->userData = q;
      p->freeCallback = releasePacket;
      q->bytes += packet.size();
      ++q->packets;
    }
    if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), p) < 0) enet_packet_destroy(p);
  }

  int pollDescriptor() const override { return static_cast<int>(host_->socket); }

  std::size_t queuedBytes(PeerId peer) const override {
    auto it = queues_.find(peer);
    return it == queues_.end() ? 0 : it->second->bytes;
  }

  void disconnect(PeerId peer, bool graceful, std::uint32_t code) override {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    if (graceful) {
      enet_peer_disconnect_later(it->second, code);
    } else {
      enet_host_flush(host_);  // what is queued leaves now; the disconnect drops any resends
      enet_peer_disconnect(it->second, code);
    }
  }

  void flush() override {
    if (host_->serviceTime - lastCap_ >= kResendCapEveryMs) {
      lastCap_ = host_->serviceTime;
      for (auto& [id, peer] : peers_) capResends(peer);
    }
    if (host_->serviceTime - lastFit_ >= kFitPeersEveryMs) {
      lastFit_ = host_->serviceTime;
      window_->fit();
    }
    enet_host_flush(host_);
    batch_.send();
    serviceCalls_ = 0;
    sent_.update(host_->totalSentData);
    received_.update(host_->totalReceivedData);
  }

  void wait(int timeoutMs) override {
    // Blocks in the socket wait only; the datagrams are read by the next poll round.
    batch_.send();
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host_->socket, &condition, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs));
    serviceCalls_ = 0;
  }

  std::uint64_t wireBytesSent() const override { return sent_.total; }
  std::uint64_t wireBytesReceived() const override { return received_.total; }
  std::uint16_t port() const { return host_->address.port; }
  EnetSendFigures sendFigures() const { return {batch_.datagrams(), batch_.calls()}; }

 private:
  bool translate(const ENetEvent& e, TransportEvent& out) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        PeerId id = nextId_++;
        PeerSlot& slot = slots_[static_cast<std::size_t>(e.peer - host_->peers)];
        slot = {id, &batch_};
        e.peer->data = &slot;
        setTimeout(e.peer, peerTimeoutMs_);
        keepThrottleOpen(e.peer);
        peers_[id] = e.peer;
        out.type = TransportEvent::Type::Connected;
        out.peer = id;
        out.data.clear();
        char ip[64] = {0};
        if (enet_address_get_host_ip(&e.peer->address, ip, sizeof ip) != 0) ip[0] = 0;
        out.address = ip;
        return true;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        heardFrom(e.peer);
        PeerId id = idOf(e.peer);
        out.type = TransportEvent::Type::Received;
        out.peer = id;
        out.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
        out.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
        enet_packet_destroy(e.packet);
        return id != 0;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        PeerId id = idOf(e.peer);
        e.peer->data = nullptr;
        if (id == 0) return false;  // a connection that never completed
        peers_.erase(id);
        if (auto q = queues_.find(id); q != queues_.end()) {
          forget(q->second);
          queues_.erase(q);
        }
        out.type = TransportEvent::Type::Disconnected;
        out.peer = id;
        out.code = e.data;  // kGoodbyeCode from a client that closed; 0 from a time-out
        out.data.clear();
        return true;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    return false;
  }

  static PeerId idOf(const ENetPeer* peer) { return peer->data ? static_cast<const PeerSlot*>(peer->data)->id : 0; }

  PeerQueue* queueOf(PeerId peer) {
    auto& q = queues_[peer];
    if (!q) q = new PeerQueue();
    return q;
  }
  static void forget(PeerQueue* q) {
    if (q->packets == 0) {
      delete q;
    } else {
      q->peerGone = true;  // the last packet's release deletes it
    }
  }

  ENetHost* host_;
  int peerTimeoutMs_;
  SendBatch batch_;
  std::vector<PeerSlot> slots_;  // one per ENet peer, by index; a peer's `data` points at its own
  std::unordered_map<PeerId, ENetPeer*> peers_;
  std::unordered_map<PeerId, PeerQueue*> queues_;
  PeerId nextId_ = 1;
  int serviceCalls_ = 0;
  enet_uint32 lastCap_ = 0, lastFit_ = 0;
  std::unique_ptr<PeerWindow> window_;
  WireCounter sent_, received_;
};

class EnetClient final : public ClientTransport {
 public:
  EnetClient(EnetClientOptions o, std::string bindAddress) : options_(std::move(o)), bindAddress_(std::move(bindAddress)) {}
  ~EnetClient() override {
    if (host_) {
      // Closing the client is a goodbye: the server tells a quit from a lost connection by it.
      if (peer_) enet_peer_disconnect_now(peer_, kGoodbyeCode);
      enet_host_flush(host_);
      enet_host_destroy(host_);
    }
  }

  void connect() override {
    if (host_) return;
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    local.port = 0;
    const bool bind = !bindAddress_.empty() && enet_address_set_host_ip(&local, bindAddress_.c_str()) == 0;
    host_ = enet_host_create(bind ? &local : nullptr, 1, kChannels, 0, 0);
    ENetAddress address{};
    address.port = options_.port;
    if (!host_ || enet_address_set_host(&address, options_.host.c_str()) != 0 ||
        !(peer_ = enet_host_connect(host_, &address, kChannels, 0))) {
      failed_ = true;
      return;
    }
    setTimeout(peer_, options_.timeoutMs);
  }

  bool poll(TransportEvent& out) override {
    if (failed_) {
      failed_ = false;
      peer_ = nullptr;
      out.type = TransportEvent::Type::Disconnected;
      out.peer = 0;
      out.code = 0;
      out.data.clear();
      return true;
    }
    if (!host_) return false;
    ENetEvent e;
    for (int calls = 0; calls < kMaxServiceCallsPerRound; ++calls) {
      int r = enet_host_check_events(host_, &e);
      if (r <= 0) r = enet_host_service(host_, &e, 0);
      if (r <= 0) return false;
      switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
          keepThrottleOpen(e.peer);
          out.type = TransportEvent::Type::Connected;
          out.data.clear();
          return true;
        case ENET_EVENT_TYPE_RECEIVE:
          heardFrom(e.peer);
          out.type = TransportEvent::Type::Received;
          out.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
          out.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
          enet_packet_destroy(e.packet);
          return true;
        case ENET_EVENT_TYPE_DISCONNECT:
          peer_ = nullptr;
          out.type = TransportEvent::Type::Disconnected;
          out.code = e.data;
          out.data.clear();
          return true;
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    return false;
  }

  void send(Channel channel, std::span<const std::uint8_t> packet) override {
    if (!peer_ || peer_->state != ENET_PEER_STATE_CONNECTED) return;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flagsFor(channel));
    if (p && enet_peer_send(peer_, static_cast<enet_uint8>(channel), p) < 0) enet_packet_destroy(p);
  }

  void disconnect() override {
    if (peer_) enet_peer_disconnect(peer_, kGoodbyeCode);
  }

  void abandon() override {
    // No goodbye: a seat held for this client must survive its lost connection.
    if (peer_) enet_peer_reset(peer_);
    peer_ = nullptr;
  }

  void flush() override {
    if (!host_) return;
    if (peer_) capResends(peer_);
    enet_host_flush(host_);
    sent_.update(host_->totalSentData);
    received_.update(host_->totalReceivedData);
  }

  void wait(int timeoutMs) override {
    if (!host_) return;
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host_->socket, &condition, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs));
  }

  int transportRtt() const override { return peer_ ? static_cast<int>(peer_->roundTripTime) : -1; }
  int pollDescriptor() const override { return host_ ? static_cast<int>(host_->socket) : -1; }
  std::uint64_t wireBytesSent() const override { return sent_.total; }
  std::uint64_t wireBytesReceived() const override { return received_.total; }

 private:
  EnetClientOptions options_;
  std::string bindAddress_;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool failed_ = false;
  WireCounter sent_, received_;
};

}  // namespace

std::unique_ptr<ServerTransport> createEnetServer(const EnetServerOptions& options, std::string* error) {
  if (enet_initialize() != 0) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetAddress address{};
  address.port = options.port;
  if (options.bindAddress.empty() || options.bindAddress == "0.0.0.0" || options.bindAddress == "*") {
    address.host = ENET_HOST_ANY;
  } else if (enet_address_set_host_ip(&address, options.bindAddress.c_str()) != 0) {
    if (error) *error = "bad bind address " + options.bindAddress;
    return nullptr;
  }
  int peers = options.maxPeers < 1 ? 1 : (options.maxPeers > 4095 ? 4095 : options.maxPeers);
  ENetHost* host = enet_host_create(&address, static_cast<std::size_t>(peers), kChannels, 0, 0);
  if (!host) {
    if (error) *error = "cannot bind " + options.bindAddress + ":" + std::to_string(options.port);
    return nullptr;
  }
  // One socket takes every client's datagrams: a deep buffer rides out bursts (the kernel caps
  // it at net.core.rmem_max / wmem_max).
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
  if (options.busyPollUs > 0) {
    // A read that finds the socket empty polls the card's receive queue itself, and the queue
    // stays with the reader (no interrupt and no wake-up per packet) while it keeps reading; the
    // device's gro_flush_timeout is the fallback when it does not (docs/operations.md).
    const int fd = static_cast<int>(host->socket), us = options.busyPollUs, one = 1, budget = 64;
    if (::setsockopt(fd, SOL_SOCKET, SO_BUSY_POLL, &us, sizeof us) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_PREFER_BUSY_POLL, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_BUSY_POLL_BUDGET, &budget, sizeof budget) != 0) {
      if (error) *error = std::string("busy polling not available: ") + std::strerror(errno);
      enet_host_destroy(host);
      return nullptr;
    }
  }
  return std::make_unique<EnetServer>(host, options.peerTimeoutMs, options.peerWindowStep);
}

std::uint16_t enetServerPort(const ServerTransport& server) {
  auto* s = dynamic_cast<const EnetServer*>(&server);
  return s ? s->port() : 0;
}

EnetSendFigures enetSendFigures(const ServerTransport& server) {
  auto* s = dynamic_cast<const EnetServer*>(&server);
  return s ? s->sendFigures() : EnetSendFigures{};
}

std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options) {
  return createEnetClient(options, std::string());
}

std::unique_ptr<ClientTransport> createEnetClient(const EnetClientOptions& options, const std::string& bindAddress) {
  if (enet_initialize() != 0) return nullptr;
  return std::make_unique<EnetClient>(options, bindAddress);
}

}  // namespace sf::service

// ENet's socket layer is replaceable by design; this definition takes the place of the library's
// (its internal calls go through the dynamic linker), so a server host's datagrams are batched.
// Where the library binds its own (a static ENet), every send is ENet's single sendmsg as before.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers,
                                size_t bufferCount) {
  return sf::service::sendDatagram(socket, address, buffers, bufferCount);
}
