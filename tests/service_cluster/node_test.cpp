// One node with several worker threads over real ENet on loopback: clients in many rooms, sent
// on to the worker that holds their room. Real sockets and threads (this is what the
// ThreadSanitizer build runs), so every wait has a generous deadline instead of a duration.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "service/cluster/memory_directory.h"
#include "service/cluster/node.h"
#include "service/codec.h"
#include "service/enet_transport.h"

namespace sf::service {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, whose zero is arbitrary: fit for comparing moments within this run,
// not for a date.
double secondsNow() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// A raw protocol client over ENet that follows redirects.
struct Client {
  // Connects at once. An index of 0 marks the client that creates the room; the test makes the
  // others wait for it.
  Client(std::uint16_t port, std::string room, int index) : room(std::move(room)), index(index) { open(port); }
  // Serves both the first connection and the one after a redirect. The old transport is destroyed
  // by the assignment, and welcomed is cleared because the new server must greet the client again.
  // The ticket is kept, since the next Welcome needs it.
  void open(std::uint16_t p) {
    port = p;
    t = createEnetClient({"127.0.0.1", p, 5000});
    t->connect();
    welcomed = false;
  }
  void send(const ClientMessage& m, Channel ch = Channel::Reliable) {
    std::vector<std::uint8_t> buf;
    // A failed ASSERT leaves only this function: the failure is recorded, nothing is sent and the
    // caller goes on.
    ASSERT_TRUE(encode(m, buf));
    t->send(ch, buf);
  }
  // The same request goes out plainly in the lobby and again beside the ticket after a redirect.
  JoinOrCreate join() const {
    RoomOptionsWire o;
    o.maxPlayers = 8;
    o.initialProps = {{"MapName", std::string("Dust")}};
    o.lobbyKeys = {"MapName"};
    return {room, o};
  }
  // Handles everything that has arrived and answers it: Connected brings a Hello, Welcome a
  // ticketed join if there is a ticket, Redirect a new connection. It must be called repeatedly,
  // as nothing else reads the transport.
  void pump() {
    TransportEvent ev;
    while (t->poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) send(Hello{kProtocolVersion, "v2.7.7", " P "});
      if (ev.type == TransportEvent::Type::Disconnected) disconnected = true;
      if (ev.type != TransportEvent::Type::Received) continue;
      // One received packet may hold several frames, so they are read until none is left.
      FrameReader fr(ev.data, kMaxServerMessageBytes);
      Frame f;
      while (fr.next(f)) {
        ServerMessage m;
        if (decodeServer(f, m) != DecodeError::None) continue;
        if (std::holds_alternative<Welcome>(m)) {
          welcomed = true;
          // The ticket is empty on the first connection, so the lobby's Welcome sends no join and
          // the test chooses when to. After a redirect the join follows by itself.
          if (!ticket.empty()) send(JoinWithTicket{ticket, join()});
        } else if (auto* r = std::get_if<Redirect>(&m)) {
          ticket = r->ticket;
          ++redirects;
          t->disconnect();
          // Flushed now because open() destroys this transport, and the disconnect has to leave
          // before that.
          t->flush();
          open(r->port);
          // The loops were reading the connection just replaced; the new one is polled from the
          // next call on.
          return;
        } else if (auto* j = std::get_if<Joined>(&m)) {
          actor = j->actor;
        } else if (auto* s = std::get_if<StreamEvent>(&m)) {
          // The client's own updates are left out, so the count shows what came from room mates.
          if (s->sender != actor) ++streams;
        } else if (std::holds_alternative<Instantiated>(m)) {
          // Counts without looking at who made the object, unlike the streams above.
          ++instantiated;
        }
      }
    }
    t->flush();
  }
  std::string room;
  int index;
  std::uint16_t port = 0;
  std::unique_ptr<ClientTransport> t;
  std::string ticket;
  bool welcomed = false, disconnected = false;
  int redirects = 0;
  // Zero means not joined yet; the waits in the test rely on it.
  std::int32_t actor = 0;
  int streams = 0;
  int instantiated = 0;
};

// Pumps every client before each check, since the condition can only change through received
// messages or the workers' progress. The last check after the deadline counts a condition met
// during the final sleep.
bool pumpUntil(std::vector<std::unique_ptr<Client>>& clients, const std::function<bool()>& done, double seconds = 20) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    for (auto& c : clients) c->pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST(NodeWorkers, ClientsInManyRoomsAreSpreadOverTheWorkersAndPlayThere) {
  const auto start = Clock::now();
  MemoryDirectory directory([start] { return std::chrono::duration<double>(Clock::now() - start).count(); });
  NodeOptions o;
  o.workers = 4;
  o.host.network.bindAddress = "127.0.0.1";
  o.host.network.port = 0;  // any free ports
  // All 24 clients share one loopback address and connect almost together, and the redirected ones
  // connect again, so the limits per address and per second are raised well above that.
  o.host.config.connectsPerSecond = 1000;
  o.host.config.connectBurst = 1000;
  o.host.config.maxConnectionsPerAddress = 1000;
  o.host.config.joinsPerSecond = 100;
  o.host.config.roomListInterval = 0.05;
  o.cluster.node = "test";
  o.cluster.secret = randomHex(32);
  o.syncInterval = 0.05;
  o.reportInterval = 0.02;
  std::string error;
  auto node = Node::start(o, directory, &error);
  ASSERT_TRUE(node) << error;
  ASSERT_EQ(node->workers(), 4u);
  std::set<std::uint16_t> ports;
  for (std::size_t i = 0; i < 4; ++i) ports.insert(node->port(i));
  EXPECT_EQ(ports.size(), 4u);

  // Eight rooms of three, every client coming in at the first worker; the first of each room
  // creates it, the others join once it exists.
  std::vector<std::unique_ptr<Client>> clients;
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<Client>(node->port(0), "Room" + std::to_string(r), i));
  ASSERT_TRUE(pumpUntil(clients, [&] {
    for (auto& c : clients)
      if (!c->welcomed) return false;
    return true;
  }));
  for (auto& c : clients)
    if (c->index == 0) c->send(c->join());
  ASSERT_TRUE(pumpUntil(clients, [&] {
    for (auto& c : clients)
      if (c->index == 0 && c->actor == 0) return false;
    return true;
  }));
  for (auto& c : clients)
    if (c->index != 0) c->send(c->join());
  ASSERT_TRUE(pumpUntil(clients, [&] {
    for (auto& c : clients)
      if (c->actor == 0) return false;
    return true;
  }));
  // Rooms are spread two to a worker, and every member of a room is on its worker.
  ASSERT_TRUE(pumpUntil(clients, [&] {
    // Eight rooms over four workers make two each. The figures are polled because the workers run
    // on threads of their own.
    for (std::size_t i = 0; i < 4; ++i)
      if (node->figures(i).rooms != 2) return false;
    return true;
  })) << node->figures(0).rooms << " " << node->figures(1).rooms << " " << node->figures(2).rooms << " "
      << node->figures(3).rooms;
  for (int r = 0; r < 8; ++r) {
    // A client's port is the one it opened last, so a single entry means its three members ended
    // on the same worker, redirected or not.
    std::set<std::uint16_t> at;
    for (auto& c : clients)
      if (c->room == "Room" + std::to_string(r)) at.insert(c->port);
    EXPECT_EQ(at.size(), 1u) << "Room" << r;
  }

  // Streams go round in every room at once.
  for (auto& c : clients) c->send(Instantiate{c->actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
  ASSERT_TRUE(pumpUntil(clients, [&] {
    for (auto& c : clients)
      if (c->instantiated < 2) return false;
    return true;
  }));
  // Pumping between rounds sends the updates and takes in those of others, so they do not pile up
  // until the final wait.
  for (std::uint32_t round = 1; round <= 20; ++round) {
    for (auto& c : clients)
      c->send(StreamUpdate{c->actor * kViewIdsPerActor + 1, round, secondsNow(), {Vec3f{1, 2, 3}}}, Channel::Unreliable);
    for (auto& c : clients) c->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Two room mates sending 20 updates each make 40 at most. They travel unreliably and some may be
  // lost, so 20 are enough.
  EXPECT_TRUE(pumpUntil(clients, [&] {
    for (auto& c : clients)
      if (c->streams < 20) return false;
    return true;
  })) << "each client hears its two room mates";
  // Following a redirect does not set this flag, because pump() drops the old transport before
  // reading its disconnect event.
  for (auto& c : clients) EXPECT_FALSE(c->disconnected);
  // The two rooms on the first worker keep six clients there, so 18 were redirected; with their
  // lobby connections still open the total would be 42.
  EXPECT_EQ(node->total().clients, 24u) << "the lobby connections are closed after the redirects";
  node->stop();
}

}  // namespace
}  // namespace sf::service
