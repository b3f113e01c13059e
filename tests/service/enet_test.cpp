// The service over real ENet on loopback. Real sockets, so every wait has a generous deadline
// instead of a fixed duration.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "service/codec.h"
#include "service/enet_transport.h"
#include "service/server.h"

namespace sf::service {
namespace {

using Clock = std::chrono::steady_clock;

double secondsNow() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct NetClient {
  explicit NetClient(std::uint16_t port) : t(createEnetClient({"127.0.0.1", port, 5000})) { t->connect(); }
  void send(const ClientMessage& m, Channel ch = Channel::Reliable) {
    std::vector<std::uint8_t> buf;
    ASSERT_TRUE(encode(m, buf));
    t->send(ch, buf);
  }
  void pump() {
    TransportEvent ev;
    while (t->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) connected = true;
      if (ev.type == TransportEvent::Type::Disconnected) disconnected = true;
      if (ev.type != TransportEvent::Type::Received) continue;
      FrameReader fr(ev.data, kMaxServerMessageBytes);
      Frame f;
      while (fr.next(f)) {
        ServerMessage m;
        if (decodeServer(f, m) == DecodeError::None) inbox.push_back(std::move(m));
      }
    }
    t->flush();
  }
  template <class T>
  std::size_t count() const {
    std::size_t n = 0;
    for (auto& m : inbox) n += std::holds_alternative<T>(m);
    return n;
  }
  std::unique_ptr<ClientTransport> t;
  std::vector<ServerMessage> inbox;
  bool connected = false, disconnected = false;
};

// Runs `tick` until `done` holds or the deadline passes.
bool pumpUntil(const std::function<void()>& tick, const std::function<bool()>& done, double seconds = 10.0) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    tick();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

struct LocalServer {
  explicit LocalServer(int peerWindowStep = EnetServerOptions{}.peerWindowStep) {
    EnetServerOptions o;
    o.bindAddress = "127.0.0.1";
    o.peerWindowStep = peerWindowStep;
    std::string error;
    transport = createEnetServer(o, &error);
    EXPECT_TRUE(transport) << error;
    port = enetServerPort(*transport);
    server = std::make_unique<Server>(*transport, ServerConfig{}, secondsNow);
  }
  std::unique_ptr<ServerTransport> transport;
  std::unique_ptr<Server> server;
  std::uint16_t port = 0;
};

RoomOptionsWire options() {
  RoomOptionsWire o;
  o.maxPlayers = 8;
  o.initialProps = {{"MapName", std::string("Dust")}};
  o.lobbyKeys = {"MapName"};
  return o;
}

// Connects `clients`, says Hello and joins them to one room.
void joinAll(LocalServer& s, std::vector<std::unique_ptr<NetClient>>& clients, const std::function<void()>& tick) {
  ASSERT_TRUE(pumpUntil(tick, [&] {
    for (auto& c : clients)
      if (!c->connected) return false;
    return true;
  }));
  for (auto& c : clients) {
    c->send(Hello{kProtocolVersion, "v2.7.7", " P "});
    c->send(JoinOrCreate{"Loop", options()});
    // Join one by one so the actor numbers follow the vector.
    ASSERT_TRUE(pumpUntil(tick, [&] { return c->count<Joined>() == 1; }));
  }
  (void)s;
}

TEST(ServiceOverEnet, SeveralClientsEndToEnd) {
  LocalServer s;
  ASSERT_NE(s.port, 0);
  std::vector<std::unique_ptr<NetClient>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<NetClient>(s.port));
  auto tick = [&] {
    s.server->step();
    for (auto& c : clients) c->pump();
  };
  joinAll(s, clients, tick);
  for (int i = 0; i < 4; ++i) clients[i]->send(Instantiate{(i + 1) * 1000 + 1, "Player", {}, {}, 0});
  clients[0]->send(RpcCall{100, RpcTarget::All, "Hello", {std::int32_t{7}}});
  clients[0]->send(SetRoomProps{{{"GameStatus", std::int32_t{0}}}});
  ASSERT_TRUE(pumpUntil(tick, [&] {
    for (auto& c : clients)
      if (c->count<RpcEvent>() < 1 || c->count<RoomPropsChanged>() < 1 || c->count<Instantiated>() < 3) return false;
    return true;
  }));
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 4; ++i)
      clients[i]->send(StreamUpdate{(i + 1) * 1000 + 1, static_cast<std::uint32_t>(round + 1), secondsNow(),
                                    {Vec3f{1, 2, 3}, std::int32_t{round}}},
                       Channel::Unreliable);
    tick();
  }
  // Loopback loses nothing in practice, but the stream may: ask for most of it.
  EXPECT_TRUE(pumpUntil(tick, [&] {
    for (auto& c : clients)
      if (c->count<StreamEvent>() < 3 * 18) return false;
    return true;
  }));
  EXPECT_EQ(s.server->stats().droppedTotal(), 0u);
  EXPECT_EQ(s.server->roomCount(), 1u);
  EXPECT_EQ(s.server->room("v2.7.7", "Loop")->objects.size(), 4u);
  // The datagrams of a step (a relayed update for each of the others) left in one system call.
  const EnetSendFigures sent = enetSendFigures(*s.transport);
  EXPECT_GE(sent.datagrams, 20u * 4u);
  EXPECT_LT(sent.calls, sent.datagrams);
}

// The server shows ENet only the peer slots in use and a step of free ones: clients past the
// window get in once it has grown (their connection attempts are retried), all of them are
// served, and after everyone left the window shrinks back and a new wave gets in again.
TEST(ServiceOverEnet, ClientsPastThePeerWindowGetIn) {
  LocalServer s(2);
  for (int wave = 0; wave < 2; ++wave) {
    std::vector<std::unique_ptr<NetClient>> clients;
    for (int i = 0; i < 7; ++i) clients.push_back(std::make_unique<NetClient>(s.port));
    auto tick = [&] {
      s.server->step();
      for (auto& c : clients) c->pump();
    };
    joinAll(s, clients, tick);
    clients.back()->send(RpcCall{100, RpcTarget::All, "Hello", {std::int32_t{wave}}});
    ASSERT_TRUE(pumpUntil(tick, [&] {
      for (auto& c : clients)
        if (c->count<RpcEvent>() < 1) return false;
      return true;
    }));
    EXPECT_EQ(s.server->room("v2.7.7", "Loop")->players.size(), 7u);
    clients.clear();
    ASSERT_TRUE(pumpUntil([&] { s.server->step(); }, [&] { return s.server->clientCount() == 0; }));
  }
}

// A client that gives its connection up without a word (a lost link: the client library does so
// before it reconnects) keeps its seat, held; closing the transport is a goodbye and a leave.
TEST(ServiceOverEnet, AnAbandonedConnectionKeepsItsSeatAndAClosedOneLeaves) {
  LocalServer s;
  std::vector<std::unique_ptr<NetClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<NetClient>(s.port));
  double nextPing = 0;
  auto tick = [&] {
    s.server->step();
    for (auto& c : clients)
      if (c) c->pump();
    if (secondsNow() > nextPing) {  // the one who stays keeps the silence time-out away
      nextPing = secondsNow() + 0.3;
      clients[0]->send(Ping{1, secondsNow()}, Channel::Unreliable);
    }
  };
  joinAll(s, clients, tick);
  clients[1]->t->abandon();
  clients[1].reset();
  clients[2].reset();
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[0]->count<PlayerLeft>() == 1; }, 2.0));
  EXPECT_EQ(clients[0]->count<PlayerHeld>(), 0u);
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[0]->count<PlayerHeld>() == 1; }, 6.0));
  EXPECT_EQ(clients[0]->count<PlayerLeft>(), 1u);
  const auto room = s.server->room("v2.7.7", "Loop");
  ASSERT_TRUE(room);
  ASSERT_EQ(room->players.size(), 2u);
  EXPECT_TRUE(room->players[1].held);
}

// A loopback relay that can cut the server-to-client direction, as a link does that loses every
// datagram one way for a while.
struct OneWayRelay {
  explicit OneWayRelay(std::uint16_t serverPort) {
    front = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(front, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(front, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    back = ::socket(AF_INET, SOCK_DGRAM, 0);
    a.sin_port = htons(serverPort);
    ::connect(back, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~OneWayRelay() {
    ::close(front);
    ::close(back);
  }
  void pump() {
    char buf[4096];
    for (;;) {
      socklen_t len = sizeof client;
      ssize_t n = ::recvfrom(front, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&client), &len);
      if (n < 0) break;
      ::send(back, buf, static_cast<std::size_t>(n), 0);
    }
    for (;;) {
      ssize_t n = ::recv(back, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) break;
      if (!cutToClient) ::sendto(front, buf, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
    }
  }
  int front = -1, back = -1;
  std::uint16_t port = 0;
  sockaddr_in client{};
  bool cutToClient = false;
};

// A peer the server keeps hearing from is there, however long its acknowledgements are lost:
// ENet's own time-out only counts unacknowledged resends, whose interval doubles on every loss,
// so at 20 % loss each way idle peers were given up within minutes. A one-way outage three times
// the peer time-out must not drop the client, and what the server sent meanwhile arrives after.
TEST(ServiceOverEnet, APeerStillHeardOutlivesLostAcknowledgements) {
  EnetServerOptions o;
  o.bindAddress = "127.0.0.1";
  o.peerTimeoutMs = 1000;
  std::string error;
  auto server = createEnetServer(o, &error);
  ASSERT_TRUE(server) << error;
  OneWayRelay relay(enetServerPort(*server));
  auto client = createEnetClient({"127.0.0.1", relay.port, 10000});
  client->connect();
  PeerId peer = 0;
  bool serverLost = false, clientLost = false, clientUp = false;
  std::vector<std::uint8_t> got;
  auto tick = [&] {
    relay.pump();
    TransportEvent ev;
    while (server->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) peer = ev.peer;
      if (ev.type == TransportEvent::Type::Disconnected) serverLost = true;
    }
    server->flush();
    while (client->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) clientUp = true;
      if (ev.type == TransportEvent::Type::Disconnected) clientLost = true;
      if (ev.type == TransportEvent::Type::Received && ev.channel == Channel::Reliable) got = ev.data;
    }
    const std::uint8_t keepAlive[] = {1};
    if (clientUp) client->send(Channel::Unreliable, keepAlive);  // what a client in a room sends
    client->flush();
  };
  ASSERT_TRUE(pumpUntil(tick, [&] { return clientUp && peer != 0; }));
  relay.cutToClient = true;
  const std::uint8_t message[] = {7, 7, 7};
  server->send(peer, Channel::Reliable, message);
  pumpUntil(tick, [&] { return serverLost; }, 3.0);
  EXPECT_FALSE(serverLost);
  relay.cutToClient = false;
  EXPECT_TRUE(pumpUntil(tick, [&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::uint8_t>(message, message + 3));
  EXPECT_FALSE(serverLost || clientLost);
}

TEST(ServiceOverEnet, KeepsServingAfterGarbageDatagrams) {
  LocalServer s;
  std::vector<std::unique_ptr<NetClient>> clients;
  clients.push_back(std::make_unique<NetClient>(s.port));
  auto tick = [&] {
    s.server->step();
    for (auto& c : clients) c->pump();
  };
  joinAll(s, clients, tick);

  // Raw UDP noise at the port: ENet must discard it without hurting anyone.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(s.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 rng(1234);
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::uint8_t> junk(1 + rng() % 1400);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (i % 100 == 0) tick();
  }
  ::close(fd);
  // And protocol-level garbage inside valid ENet packets from a connected client.
  for (int i = 0; i < 10; ++i) {
    std::vector<std::uint8_t> junk(1 + rng() % 200);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    clients[0]->t->send(Channel::Reliable, junk);
  }
  for (int i = 0; i < 50; ++i) tick();
  EXPECT_GT(s.server->stats().droppedTotal(), 0u);

  // A newcomer still gets in and hears the room.
  clients.push_back(std::make_unique<NetClient>(s.port));
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[1]->connected; }));
  clients[1]->send(Hello{kProtocolVersion, "v2.7.7", " New "});
  clients[1]->send(JoinOrCreate{"Loop", options()});
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[1]->count<Joined>() == 1; }));
}

#ifdef SITEFALL_SERVER_BIN
// The real executable: starts, serves, exposes metrics, and stops cleanly on SIGTERM.
std::uint16_t freePort(int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string httpGet(std::uint16_t port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET " + path + " HTTP/1.0\r\nHost: x\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

TEST(ServerProcess, ServesClientsAndMetricsAndStopsOnSigterm) {
  const std::uint16_t port = freePort(SOCK_DGRAM);
  const std::uint16_t metrics = freePort(SOCK_STREAM);
  const std::string config = std::string(SITEFALL_BINARY_DIR) + "/service_test_server.conf";
  {
    std::ofstream f(config);
    f << "# test server\nbind = 127.0.0.1\nlog_level = warning\nmax_rooms = 50\n";
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string p = std::to_string(port), m = std::to_string(metrics);
    ::execl(SITEFALL_SERVER_BIN, SITEFALL_SERVER_BIN, "--config", config.c_str(), "--port", p.c_str(), "--metrics-port",
            m.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  std::vector<std::unique_ptr<NetClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<NetClient>(port));
  auto tick = [&] {
    for (auto& c : clients) c->pump();
  };
  ASSERT_TRUE(pumpUntil(tick, [&] {
    for (auto& c : clients)
      if (!c->connected) return false;
    return true;
  }));
  for (auto& c : clients) {
    c->send(Hello{kProtocolVersion, "v2.7.7", " P "});
    c->send(JoinOrCreate{"Proc", options()});
    ASSERT_TRUE(pumpUntil(tick, [&] { return c->count<Joined>() == 1; }));
  }
  clients[2]->send(RpcCall{100, RpcTarget::All, "X", {}});
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[0]->count<RpcEvent>() == 1 && clients[2]->count<RpcEvent>() == 1; }));

  std::string body;
  ASSERT_TRUE(pumpUntil(tick, [&] {
    body = httpGet(metrics, "/metrics");
    return body.find("sitefall_rooms 1") != std::string::npos;
  })) << body;
  EXPECT_NE(body.find("sitefall_clients 3"), std::string::npos);
  EXPECT_NE(body.find("sitefall_dropped_messages_total{reason=\"malformed\"}"), std::string::npos);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  bool exited = pumpUntil(tick, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!exited) ::kill(pid, SIGKILL);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The clients were told, rather than timing out.
  EXPECT_TRUE(pumpUntil(tick, [&] { return clients[0]->disconnected; }, 5.0));
}
#endif

}  // namespace
}  // namespace sf::service

namespace sf::service {
namespace {

// A game that closes says goodbye: the server removes its player at once and counts no
// time-out, so the room and the log tell a quit from a lost connection.
TEST(ServiceOverEnet, AClientClosedInARoomLeavesWithAGoodbye) {
  LocalServer s;
  std::vector<std::unique_ptr<NetClient>> clients;
  for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<NetClient>(s.port));
  auto tick = [&] {
    s.server->step();
    for (auto& c : clients)
      if (c) c->pump();
  };
  joinAll(s, clients, tick);
  clients[0].reset();  // the process quits without calling disconnect first
  ASSERT_TRUE(pumpUntil(tick, [&] { return clients[1]->count<PlayerLeft>() == 1; }, 3.0));
  EXPECT_EQ(s.server->stats().timeouts, 0u);
}

}  // namespace
}  // namespace sf::service
