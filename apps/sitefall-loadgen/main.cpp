// sitefall-loadgen: rooms of simulated clients against a running sitefall-server.
//
//   sitefall-loadgen --server 127.0.0.1:5055 --rooms 100 --players 14 --rate 20 --seconds 20 --json
//
// Every client connects over ENet, joins its room, instantiates one object and, for the run,
// streams a player state (position, aim point, weapon, firing flag, movement state) at --rate,
// sends remote calls to all at --rpc-rate and writes its own player property at --prop-rate.
// Every client sends at its own random phase, as phones on their own timers do (--no-stagger
// makes the clients of one room send in the same tick, rooms spread over the period). After the run the clients keep listening for --drain seconds, then a summary is printed:
// what was sent and delivered per kind, stream and reliable delivery ratios, the relay latency
// of stream updates (send to receive, on this process's clock), wire bytes per client, and the
// server's CPU fraction over the run (from its metrics endpoint, --metrics HOST:PORT).
//
// --nodes HOST:PORT,HOST:PORT,... spreads the clients over several servers of one service: client
// k of the run (room by room) enters at entry point k modulo their number and follows the
// redirects it gets, so rooms land where the service places them. The summary then has a "nodes"
// array: per entry point (a node; a server the clients ended on belongs to the entry point on its
// host with the nearest port at or below its own, which is how a node numbers its workers'
// ports), the clients, rooms, delivery and latency, per worker port too, and the CPU of each
// node whose metrics endpoint is given (--metrics takes a list in the order of --nodes).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/codec.h"
#include "service/enet_transport.h"
#include "service/stream_delta.h"

using namespace sf::service;

namespace {

// Seconds since the generator started: streams carry their send time in milliseconds (u32).
double nowSeconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 5055;
  std::uint16_t metricsPort = 9105;
  int rooms = 1;
  int players = 14;
  double rate = 20;
  double rpcRate = 1;
  double propRate = 0.5;
  double seconds = 10;
  double drain = 1.5;
  int threads = 0;
  bool json = false;
  bool stagger = true;
  std::string version = "v2.7.7";
  std::vector<std::pair<std::string, std::uint16_t>> nodes;    // entry points; {host, port} alone without --nodes
  std::vector<std::pair<std::string, std::uint16_t>> metrics;  // one per node, in order; may be shorter
};

// Latency histogram in 10 microsecond bins up to 2 s.
struct Histogram {
  static constexpr double kBin = 1e-5;
  std::vector<std::uint64_t> bins = std::vector<std::uint64_t>(200000, 0);
  std::uint64_t count = 0;
  double max = 0;
  void add(double seconds) {
    if (seconds < 0) seconds = 0;
    auto i = static_cast<std::size_t>(seconds / kBin);
    bins[std::min(i, bins.size() - 1)]++;
    ++count;
    max = std::max(max, seconds);
  }
  void merge(const Histogram& o) {
    for (std::size_t i = 0; i < bins.size(); ++i) bins[i] += o.bins[i];
    count += o.count;
    max = std::max(max, o.max);
  }
  double quantile(double q) const {
    if (count == 0) return 0;
    auto target = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count)));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
      seen += bins[i];
      if (seen >= target) return (static_cast<double>(i) + 0.5) * kBin;
    }
    return max;
  }
};

struct Counts {
  std::uint64_t streamSent = 0, rpcSent = 0, propSent = 0;
  std::uint64_t streamExpected = 0, rpcExpected = 0, propExpected = 0;
  std::uint64_t streamDelivered = 0, rpcDelivered = 0, propDelivered = 0;
  std::uint64_t bytesUp = 0, bytesDown = 0;
  int clients = 0, joined = 0, joinFailures = 0, disconnects = 0;
  void add(const Counts& k) {
    streamSent += k.streamSent;
    rpcSent += k.rpcSent;
    propSent += k.propSent;
    streamExpected += k.streamExpected;
    rpcExpected += k.rpcExpected;
    propExpected += k.propExpected;
    streamDelivered += k.streamDelivered;
    rpcDelivered += k.rpcDelivered;
    propDelivered += k.propDelivered;
    bytesUp += k.bytesUp;
    bytesDown += k.bytesDown;
    clients += k.clients;
    joined += k.joined;
    joinFailures += k.joinFailures;
    disconnects += k.disconnects;
  }
};

// What the clients on one server (host:port) saw: the clients count where they ended, and every
// figure of a room where the room is.
struct ServerStats {
  Counts counts;
  Histogram latency;
  std::set<int> rooms;
};

struct Client {
  int room = 0, index = 0;
  std::unique_ptr<ClientTransport> t;
  enum class State { Connecting, Lobby, Joining, InRoom, Gone } state = State::Connecting;
  std::int32_t actor = 0;
  std::uint32_t seq = 0;
  double nextStream = 0, nextRpc = 0, nextProp = 0, nextPing = 0;
  int roomSize = 0;  // players of the room when the run started
  std::uint64_t upStart = 0, downStart = 0, upEnd = 0, downEnd = 0;
  std::vector<std::uint8_t> out[2];
  std::unordered_map<std::int32_t, std::uint32_t> lastSeq;  // newest stream seq applied, per sender
  StreamDeltaWriter stream;  // keyframes and deltas, as the game sends them
  std::unordered_map<std::int32_t, std::uint32_t> lastKey;  // newest keyframe seq + 1, per sender
  std::size_t slot = 0;     // its index in the worker
  std::string ticket;       // after a redirect: what the join to the room's server carries
  bool swapped = false;     // the connection was replaced while its packet was read
  int redirects = 0;
  int entry = 0;                    // the entry point (--nodes) it connects to first
  ServerStats* stats = nullptr;     // of the server it is connected to
};

class Worker {
 public:
  Worker(const Options& o, int firstRoom, int roomCount, std::uint64_t seed)
      : o_(o), rng_(seed) {
    for (int r = 0; r < roomCount; ++r)
      for (int i = 0; i < o.players; ++i) {
        auto c = std::make_unique<Client>();
        c->room = firstRoom + r;
        c->index = i;
        c->entry = ((firstRoom + r) * o.players + i) % static_cast<int>(o.nodes.size());
        clients_.push_back(std::move(c));
      }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
  }
  ~Worker() { ::close(epoll_); }

  // Connects and joins every client; false when not all made it in time.
  bool setUp(double deadline) {
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      auto& c = *clients_[i];
      c.slot = i;
      open(c, o_.nodes[static_cast<std::size_t>(c.entry)].first, o_.nodes[static_cast<std::size_t>(c.entry)].second);
    }
    while (nowSeconds() < deadline) {
      sweep();
      int inRoom = 0, gone = 0;
      for (auto& c : clients_) {
        inRoom += c->state == Client::State::InRoom;
        gone += c->state == Client::State::Gone;
      }
      if (inRoom + gone == static_cast<int>(clients_.size())) break;
      waitFor(0.002);
    }
    // A client that is not in its room now failed to join, whatever the server said (or did not).
    int missing = 0;
    for (auto& [name, st] : byServer) st.counts.joinFailures = 0;
    for (auto& c : clients_)
      if (c->state != Client::State::InRoom) {
        ++missing;
        ++at(*c).joinFailures;
      }
    return missing == 0;
  }

  void run(double start, double end) {
    keepAlive_ = false;  // the streams keep the clients present during the run
    const double period = 1.0 / o_.rate;
    std::uniform_real_distribution<double> phase(0, 1);
    for (auto& c : clients_) {
      // Rooms are spread over the period and the clients of a room tick together (one send tick
      // of the room); --stagger gives every client its own random phase instead.
      double p = o_.stagger ? phase(rng_) : (c->room % 50) / 50.0;
      c->nextStream = start + p * period;
      c->nextRpc = o_.rpcRate > 0 ? start + phase(rng_) / o_.rpcRate : 1e300;
      c->nextProp = o_.propRate > 0 ? start + phase(rng_) / o_.propRate : 1e300;
      c->upStart = c->t->wireBytesSent();
      c->downStart = c->t->wireBytesReceived();
      c->roomSize = roomSize(c->room);
    }
    double nextSweep = start;
    for (;;) {
      double now = nowSeconds();
      if (now >= end) break;
      double next = end;
      for (auto& cp : clients_) {
        Client& c = *cp;
        if (c.state != Client::State::InRoom) continue;
        bool sent = false;
        if (now >= c.nextStream) {
          sendStream(c, now);
          c.nextStream += period;
          if (c.nextStream < now) c.nextStream = now + period;  // fell behind: skip, never burst
          sent = true;
        }
        if (now >= c.nextRpc) {
          send(c, RpcCall{100, RpcTarget::All, "LoadRpc", {std::int32_t{c.index}, static_cast<std::int32_t>(c.seq)}});
          ++at(c).rpcSent;
          at(c).rpcExpected += static_cast<std::uint64_t>(c.roomSize);
          c.nextRpc += 1.0 / o_.rpcRate;
          sent = true;
        }
        if (now >= c.nextProp) {
          send(c, SetPlayerProps{c.actor, {{"Ping", static_cast<std::int32_t>(c.seq)}}});
          ++at(c).propSent;
          at(c).propExpected += static_cast<std::uint64_t>(c.roomSize);
          c.nextProp += 1.0 / o_.propRate;
          sent = true;
        }
        if (sent) flush(c);
        next = std::min({next, c.nextStream, c.nextRpc, c.nextProp});
      }
      if (now >= nextSweep) {
        // ENet needs its service calls for resends and keep-alives even when idle; a quarter of
        // the clients at a time keeps each pause short.
        sweep(4);
        nextSweep = now + 0.005;
      }
      waitFor(std::max(0.0, std::min(next, nextSweep) - nowSeconds()));
    }
    for (auto& c : clients_) {
      c->t->flush();
      c->upEnd = c->t->wireBytesSent();
      c->downEnd = c->t->wireBytesReceived();
    }
  }

  void keepPresent() {
    sweep();
    waitFor(0.002);
  }

  void drain(double until) {
    keepAlive_ = true;
    while (nowSeconds() < until) {
      sweep();
      waitFor(0.002);
    }
    for (auto& c : clients_) {
      Counts& k = at(*c);
      k.bytesUp += c->upEnd - c->upStart;
      k.bytesDown += c->downEnd - c->downStart;
      k.clients++;
      k.joined += c->state == Client::State::InRoom;
      c->stats->rooms.insert(c->room);
    }
  }

  // Per server the clients were connected to, "host:port"; node pointers stay put as it grows.
  std::map<std::string, ServerStats> byServer;

 private:
  int roomSize(int room) const {
    int n = 0;
    for (auto& c : clients_) n += c->room == room && c->state == Client::State::InRoom;
    return n;
  }
  Counts& at(Client& c) { return c.stats->counts; }
  void open(Client& c, const std::string& host, std::uint16_t port) {
    c.stats = &byServer[host + ":" + std::to_string(port)];
    c.t = createEnetClient({host, port, 10000});
    c.t->connect();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = c.slot;
    if (int fd = c.t->pollDescriptor(); fd >= 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  }
  // The room is served elsewhere (another worker or node): connect there and join with the ticket.
  void follow(Client& c, const Redirect& r) {
    if (c.state != Client::State::Joining || ++c.redirects > 3) {
      ++at(c).joinFailures;
      c.state = Client::State::Gone;
      return;
    }
    if (int fd = c.t->pollDescriptor(); fd >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    c.t->disconnect();
    c.t->flush();
    c.out[0].clear();
    c.out[1].clear();
    c.ticket = r.ticket;
    c.swapped = true;
    open(c, r.host.empty() ? o_.nodes[static_cast<std::size_t>(c.entry)].first : r.host, r.port);
  }
  JoinOrCreate joinFor(const Client& c) const {
    RoomOptionsWire opts;
    opts.maxPlayers = static_cast<std::uint8_t>(std::clamp(o_.players, kMinRoomPlayers, kMaxRoomPlayers));
    opts.initialProps = {{"MapName", std::string("LoadMap")}, {"GameMode", std::string("TDM")}};
    opts.lobbyKeys = {"MapName", "GameMode"};
    return JoinOrCreate{"load-" + std::to_string(c.room), opts};
  }
  void send(Client& c, const ClientMessage& m, Channel ch = Channel::Reliable) {
    encode(m, c.out[static_cast<int>(ch)]);
  }
  void flush(Client& c) {
    for (int ch = 0; ch < 2; ++ch)
      if (!c.out[ch].empty()) {
        c.t->send(static_cast<Channel>(ch), c.out[ch]);
        c.out[ch].clear();
      }
    c.t->flush();
  }
  // A player's stream as the game writes it (position, aim point 100 m ahead of the eye, weapon,
  // firing, movement state) and encodes it: running at 5 m/s round a 10 m circle of its own on a
  // 100 m map, turning 90 degrees a second, firing now and then.
  void sendStream(Client& c, double now) {
    const float t = static_cast<float>(c.seq / std::max(1.0, o_.rate));
    const float cx = static_cast<float>((c.room * 7 + c.index * 13) % 100) - 50.0f;
    const float cz = static_cast<float>((c.room * 11 + c.index * 29) % 100) - 50.0f;
    const float run = t * 0.5f, look = t * 1.5708f;
    const Vec3f pos{cx + 10.0f * std::cos(run), 0.08f, cz + 10.0f * std::sin(run)};
    const Vec3f aim{pos.x + 100.0f * std::cos(look), pos.y + 1.6f, pos.z + 100.0f * std::sin(look)};
    StreamUpdate u{c.actor * kViewIdsPerActor + 1, ++c.seq, now,
                   {pos, aim, std::int32_t{2}, (c.seq % 40) < 6, std::int32_t{0}}};
    u.baseline = c.stream.encode(u.seq, u.values);
    send(c, u, Channel::Unreliable);
    ++at(c).streamSent;
    at(c).streamExpected += static_cast<std::uint64_t>(std::max(0, c.roomSize - 1));
  }
  Client* creator(int room) {
    for (auto& c : clients_)
      if (c->room == room && c->index == 0) return c.get();
    return nullptr;
  }
  void join(Client& c) {
    send(c, joinFor(c));
    c.state = Client::State::Joining;
  }
  void pump(Client& c) {
    TransportEvent ev;
    c.swapped = false;
    while (c.t->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) {
        send(c, Hello{kProtocolVersion, o_.version, " L" + std::to_string(c.room) + "-" + std::to_string(c.index) + " "});
      } else if (ev.type == TransportEvent::Type::Disconnected) {
        if (c.state != Client::State::Gone) ++at(c).disconnects;
        c.state = Client::State::Gone;
        return;
      } else {
        FrameReader fr(ev.data, kMaxServerMessageBytes);
        Frame f;
        while (!c.swapped && fr.next(f)) handle(c, f);
        if (c.swapped) return;
      }
    }
  }
  // Whether `actor` is one of this generator's clients in `room`: only our own messages count,
  // whatever else a room carries (an attacker in it, say).
  bool ours(int room, std::int32_t actor) const {
    if (actor <= 0) return false;
    for (auto& o : clients_)
      if (o->room == room && o->actor == actor && o->state == Client::State::InRoom) return true;
    return false;
  }
  void handle(Client& c, const Frame& f) {
    // The hot path reads streams straight from the frame: sender, view, seq, then the send time.
    if (f.kind == static_cast<std::uint8_t>(Kind::StreamEvent)) {
      StreamEventHead h;
      if (!peekStreamEvent(f.body, h)) return;
      const std::int32_t sender = h.sender;
      if (sender == c.actor || !ours(c.room, sender)) return;
      // Streams count in order per sender, as a receiving view applies them: a late one is stale.
      // A delta counts only when its keyframe came, as a view applies it.
      std::uint32_t& key = c.lastKey[sender];
      if (h.baseline == 0 && (key == 0 || streamSeqNewer(h.seq, key - 1))) key = h.seq + 1;
      if (h.baseline != 0 && (key == 0 || static_cast<std::uint16_t>(key - 1) != static_cast<std::uint16_t>(h.seq - h.baseline)))
        return;
      std::uint32_t& last = c.lastSeq[sender];
      if (!streamSeqNewer(h.seq, last)) return;
      last = h.seq;
      const double sent = h.sendTime;
      c.stats->latency.add(nowSeconds() - sent);
      ++at(c).streamDelivered;
      return;
    }
    ServerMessage m;
    if (decodeServer(f, m) != DecodeError::None) return;
    if (auto* r = std::get_if<Redirect>(&m)) {
      follow(c, *r);
      return;
    }
    if (std::holds_alternative<Welcome>(m) && !c.ticket.empty()) {
      send(c, JoinWithTicket{c.ticket, joinFor(c)});
      c.ticket.clear();
      return;
    }
    if (std::holds_alternative<Welcome>(m)) {
      c.state = Client::State::Lobby;
      if (c.index == 0) join(c);
    } else if (auto* j = std::get_if<Joined>(&m)) {
      c.actor = j->actor;
      c.state = Client::State::InRoom;
      send(c, Instantiate{c.actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
      if (c.index == 0)
        for (auto& o : clients_)
          if (o->room == c.room && o->index != 0 && o->state == Client::State::Lobby) join(*o);
    } else if (std::holds_alternative<JoinFailed>(m) || std::holds_alternative<CreateFailed>(m)) {
      ++at(c).joinFailures;
      c.state = Client::State::Gone;
    } else if (auto* r = std::get_if<RpcEvent>(&m)) {
      if (r->name == "LoadRpc" && ours(c.room, r->sender)) ++at(c).rpcDelivered;
    } else if (auto* p = std::get_if<PlayerPropsChanged>(&m)) {
      if (p->actor == p->sender && ours(c.room, p->sender) && p->changed.size() == 1 && p->changed[0].first == "Ping")
        ++at(c).propDelivered;
    }
    if (c.state == Client::State::Lobby && c.index != 0) {
      Client* cr = creator(c.room);
      if (cr && cr->state == Client::State::InRoom) join(c);
    }
  }
  void sweep(std::size_t parts = 1) {
    std::size_t n = (clients_.size() + parts - 1) / parts;
    const double now = nowSeconds();
    for (std::size_t i = 0; i < n && !clients_.empty(); ++i) {
      Client& c = *clients_[sweepAt_++ % clients_.size()];
      pump(c);
      // Outside the run the clients ping as the game's client does in a room or joining one (on
      // the unreliable channel, five times a second), so that the server's silence time-out sees
      // them present.
      if (keepAlive_ && c.state != Client::State::Connecting && c.state != Client::State::Gone && c.ticket.empty() &&
          now >= c.nextPing) {
        c.nextPing = now + 0.2;
        send(c, Ping{0, now}, Channel::Unreliable);
      }
      flush(c);
    }
  }
  bool keepAlive_ = true;
  std::size_t sweepAt_ = 0;
  void waitFor(double seconds) {
    std::array<epoll_event, 256> evs;
    int ms = static_cast<int>(std::ceil(seconds * 1000.0));
    int n = epoll_wait(epoll_, evs.data(), static_cast<int>(evs.size()), ms);
    for (int i = 0; i < n; ++i) {
      Client& c = *clients_[evs[static_cast<std::size_t>(i)].data.u64];
      pump(c);
      flush(c);
    }
  }

  const Options& o_;
  std::mt19937_64 rng_;
  std::vector<std::unique_ptr<Client>> clients_;
  int epoll_ = -1;
};

std::optional<double> scrapeCpuSeconds(const std::string& host, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string body;
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) == 1 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET /metrics HTTP/1.0\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) body.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::string key = "\nprocess_cpu_seconds_total ";
  auto at = body.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(body.c_str() + at + key.size(), nullptr);
}

bool splitHostPort(const std::string& s, std::string& host, std::uint16_t& port) {
  auto colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  host = s.substr(0, colon);
  int p = std::atoi(s.c_str() + colon + 1);
  if (p <= 0 || p > 65535) return false;
  port = static_cast<std::uint16_t>(p);
  return true;
}

// "HOST:PORT,HOST:PORT,..." into `out`; false on an empty or malformed entry.
bool splitList(const std::string& s, std::vector<std::pair<std::string, std::uint16_t>>& out) {
  out.clear();
  std::size_t at = 0;
  for (;;) {
    auto comma = s.find(',', at);
    std::pair<std::string, std::uint16_t> e;
    if (!splitHostPort(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at), e.first, e.second) ||
        e.first.empty())
      return false;
    out.push_back(e);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// The entry point a server belongs to: the one on its host with the nearest port at or below its
// own (a node's workers take the ports after its first); -1 when none is.
int nodeOf(const std::vector<std::pair<std::string, std::uint16_t>>& nodes, const std::string& server) {
  std::string host;
  std::uint16_t port = 0;
  if (!splitHostPort(server, host, port)) return -1;
  int best = -1;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].first == host && nodes[i].second <= port &&
        (best < 0 || nodes[i].second > nodes[static_cast<std::size_t>(best)].second))
      best = static_cast<int>(i);
  return best;
}

void usage() {
  std::fprintf(stderr,
               "usage: sitefall-loadgen --server HOST:PORT [--rooms N] [--players N] [--rate HZ] [--seconds S]\n"
               "         [--nodes HOST:PORT,HOST:PORT,...] [--metrics HOST:PORT[,HOST:PORT,...]]\n"
               "         [--rpc-rate HZ] [--prop-rate HZ] [--threads N] [--no-stagger]\n"
               "         [--drain S] [--version V] [--json]\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool metricsGiven = false, nodesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--server") {
      if (!splitHostPort(next(), o.host, o.port)) return usage(), 2;
    } else if (a == "--nodes") {
      if (!splitList(next(), o.nodes)) return usage(), 2;
      nodesGiven = true;
    } else if (a == "--metrics") {
      if (!splitList(next(), o.metrics)) return usage(), 2;
      metricsGiven = true;
    } else if (a == "--rooms") o.rooms = std::max(1, std::atoi(next().c_str()));
    else if (a == "--players") o.players = std::clamp(std::atoi(next().c_str()), 1, kMaxRoomPlayers);
    else if (a == "--rate") o.rate = std::max(0.1, std::atof(next().c_str()));
    else if (a == "--rpc-rate") o.rpcRate = std::max(0.0, std::atof(next().c_str()));
    else if (a == "--prop-rate") o.propRate = std::max(0.0, std::atof(next().c_str()));
    else if (a == "--seconds") o.seconds = std::max(0.5, std::atof(next().c_str()));
    else if (a == "--drain") o.drain = std::max(0.1, std::atof(next().c_str()));
    else if (a == "--threads") o.threads = std::max(1, std::atoi(next().c_str()));
    else if (a == "--version") o.version = next();
    else if (a == "--json") o.json = true;
    else if (a == "--stagger") o.stagger = true;
    else if (a == "--no-stagger") o.stagger = false;
    else if (a == "--help" || a == "-h") return usage(), 0;
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return usage(), 2;
    }
  }
  if (nodesGiven) {
    o.host = o.nodes[0].first;
    o.port = o.nodes[0].second;
  } else {
    o.nodes = {{o.host, o.port}};
  }
  if (!metricsGiven) o.metrics = {{o.host, o.metricsPort}};
  if (o.threads == 0) o.threads = std::clamp(o.rooms / 8, 1, 8);
  o.threads = std::min(o.threads, o.rooms);

  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < o.threads; ++t) {
    int first = o.rooms * t / o.threads, last = o.rooms * (t + 1) / o.threads;
    workers.push_back(std::make_unique<Worker>(o, first, last - first, 1000 + static_cast<std::uint64_t>(t)));
  }
  std::atomic<int> setUpFailures{0};
  double start = 0, end = 0;
  std::vector<std::optional<double>> cpuStart(o.metrics.size()), cpuEnd(o.metrics.size());
  // A thread whose clients are in keeps them present while the others still set up: blocked, its
  // clients went silent and the server timed them out (3 s) whenever another thread's took longer.
  std::atomic<int> ready{0};
  std::barrier go(o.threads + 1);
  std::vector<std::thread> threads;
  for (auto& w : workers)
    threads.emplace_back([&, wp = w.get()] {
      if (!wp->setUp(nowSeconds() + 30.0)) ++setUpFailures;
      ++ready;
      while (ready.load() < o.threads) wp->keepPresent();
      go.arrive_and_wait();
      wp->run(start, end);
      wp->drain(end + o.drain);
    });
  while (ready.load() < o.threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (std::size_t m = 0; m < o.metrics.size(); ++m) cpuStart[m] = scrapeCpuSeconds(o.metrics[m].first, o.metrics[m].second);
  start = nowSeconds() + 0.2;
  end = start + o.seconds;
  go.arrive_and_wait();
  std::this_thread::sleep_for(std::chrono::duration<double>(end - nowSeconds()));
  for (std::size_t m = 0; m < o.metrics.size(); ++m) cpuEnd[m] = scrapeCpuSeconds(o.metrics[m].first, o.metrics[m].second);
  const double wall = nowSeconds() - start;
  for (auto& t : threads) t.join();

  // Per server over the generator's threads, then per node and in all.
  std::map<std::string, ServerStats> servers;
  for (auto& w : workers)
    for (auto& [name, st] : w->byServer) {
      ServerStats& into = servers[name];
      into.counts.add(st.counts);
      into.latency.merge(st.latency);
      into.rooms.insert(st.rooms.begin(), st.rooms.end());
    }
  // A server no entry point accounts for (a redirect to another host) is a node of its own.
  std::vector<std::string> nodeNames;
  for (auto& [h, p] : o.nodes) nodeNames.push_back(h + ":" + std::to_string(p));
  std::vector<std::vector<std::string>> nodeServers(nodeNames.size());
  for (auto& [name, st] : servers) {
    int n = nodeOf(o.nodes, name);
    if (n < 0) {
      n = static_cast<int>(nodeNames.size());
      nodeNames.push_back(name);
      nodeServers.emplace_back();
    }
    nodeServers[static_cast<std::size_t>(n)].push_back(name);
  }
  std::vector<ServerStats> nodeStats(nodeNames.size());
  Counts c;
  Histogram lat;
  for (std::size_t n = 0; n < nodeNames.size(); ++n)
    for (auto& name : nodeServers[n]) {
      const ServerStats& st = servers[name];
      nodeStats[n].counts.add(st.counts);
      nodeStats[n].latency.merge(st.latency);
      nodeStats[n].rooms.insert(st.rooms.begin(), st.rooms.end());
      c.add(st.counts);
      lat.merge(st.latency);
    }
  // Nothing expected is no delivery at all, not a perfect one.
  auto ratio = [](std::uint64_t d, std::uint64_t e) { return e == 0 ? 0.0 : static_cast<double>(d) / static_cast<double>(e); };
  // A run in which a client failed to join or lost its connection is a failed run.
  const bool ok = setUpFailures == 0 && c.joinFailures == 0 && c.disconnects == 0 && c.joined == c.clients;
  const double perClient = static_cast<double>(std::max(1, c.clients)) * o.seconds;
  // The service's CPU is the sum over the nodes whose metrics were read (null when none was).
  std::vector<std::string> nodeCpu(nodeNames.size(), "null");
  double cpuSum = 0;
  bool anyCpu = false;
  for (std::size_t m = 0; m < o.metrics.size(); ++m)
    if (cpuStart[m] && cpuEnd[m]) {
      const double f = (*cpuEnd[m] - *cpuStart[m]) / wall;
      char b[32];
      std::snprintf(b, sizeof b, "%.4f", f);
      if (m < nodeCpu.size()) nodeCpu[m] = b;
      cpuSum += f;
      anyCpu = true;
    }
  char cpu[32] = "null";
  if (anyCpu) std::snprintf(cpu, sizeof cpu, "%.4f", cpuSum);
  // One node's or server's figures, as a JSON object's members.
  auto figures = [&](const ServerStats& st) {
    const Counts& k = st.counts;
    char b[512];
    std::snprintf(b, sizeof b,
                  "\"clients\": %d, \"joined\": %d, \"rooms\": %zu, \"delivery_ratio\": %.6f, "
                  "\"reliable_delivery_ratio\": %.6f, \"latency_ms\": {\"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f}",
                  k.clients, k.joined, st.rooms.size(), ratio(k.streamDelivered, k.streamExpected),
                  ratio(k.rpcDelivered + k.propDelivered, k.rpcExpected + k.propExpected), st.latency.quantile(0.5) * 1e3,
                  st.latency.quantile(0.99) * 1e3, st.latency.max * 1e3);
    return std::string(b);
  };
  std::string nodesJson = "[";
  for (std::size_t n = 0; n < nodeNames.size(); ++n) {
    nodesJson += (n ? ", " : "") + std::string("{\"node\": \"") + nodeNames[n] + "\", " + figures(nodeStats[n]) +
                 ", \"server_cpu_fraction\": " + nodeCpu[n] + ", \"servers\": [";
    for (std::size_t i = 0; i < nodeServers[n].size(); ++i)
      nodesJson += (i ? ", " : "") + std::string("{\"server\": \"") + nodeServers[n][i] + "\", " +
                   figures(servers[nodeServers[n][i]]) + "}";
    nodesJson += "]}";
  }
  nodesJson += "]";
  std::printf(
      "{\"clients\": %d, \"joined\": %d, \"rooms\": %d, \"players\": %d, \"rate\": %.3g, \"seconds\": %.3g, "
      "\"sent\": {\"stream\": %llu, \"rpc\": %llu, \"property\": %llu}, "
      "\"expected\": {\"stream\": %llu, \"rpc\": %llu, \"property\": %llu}, "
      "\"delivered\": {\"stream\": %llu, \"rpc\": %llu, \"property\": %llu}, "
      "\"delivery_ratio\": %.6f, \"reliable_delivery_ratio\": %.6f, "
      "\"latency_ms\": {\"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f}, "
      "\"bytes_per_client_per_s\": {\"down\": %.1f, \"up\": %.1f}, "
      "\"server_cpu_fraction\": %s, \"join_failures\": %d, \"disconnects\": %d, \"ok\": %s, \"nodes\": %s}\n",
      c.clients, c.joined, o.rooms, o.players, o.rate, o.seconds, static_cast<unsigned long long>(c.streamSent),
      static_cast<unsigned long long>(c.rpcSent), static_cast<unsigned long long>(c.propSent),
      static_cast<unsigned long long>(c.streamExpected), static_cast<unsigned long long>(c.rpcExpected),
      static_cast<unsigned long long>(c.propExpected), static_cast<unsigned long long>(c.streamDelivered),
      static_cast<unsigned long long>(c.rpcDelivered), static_cast<unsigned long long>(c.propDelivered),
      ratio(c.streamDelivered, c.streamExpected), ratio(c.rpcDelivered + c.propDelivered, c.rpcExpected + c.propExpected),
      lat.quantile(0.5) * 1e3, lat.quantile(0.99) * 1e3, lat.max * 1e3, static_cast<double>(c.bytesDown) / perClient,
      static_cast<double>(c.bytesUp) / perClient, cpu, c.joinFailures, c.disconnects, ok ? "true" : "false",
      nodesJson.c_str());
  if (!o.json)
    std::fprintf(stderr, "%d/%d clients joined; stream delivery %.4f%%, latency p99 %.3f ms\n", c.joined, c.clients,
                 100.0 * ratio(c.streamDelivered, c.streamExpected), lat.quantile(0.99) * 1e3);
  if (!o.json && nodeNames.size() > 1)
    for (std::size_t n = 0; n < nodeNames.size(); ++n)
      std::fprintf(stderr, "  node %s: %d clients in %zu rooms on %zu servers; stream delivery %.4f%%, p99 %.3f ms\n",
                   nodeNames[n].c_str(), nodeStats[n].counts.joined, nodeStats[n].rooms.size(), nodeServers[n].size(),
                   100.0 * ratio(nodeStats[n].counts.streamDelivered, nodeStats[n].counts.streamExpected),
                   nodeStats[n].latency.quantile(0.99) * 1e3);
  return ok ? 0 : 1;
}
