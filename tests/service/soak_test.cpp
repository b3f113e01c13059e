// A 14-player room over a faulty network (loss, latency, jitter, duplicates, reordering), for
// simulated minutes: every reliable message arrives once, whole and in order; state streams
// arrive in order per sender; nobody is disconnected; queues drain. Seeded, simulated time.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/codec.h"
#include "service/memory_transport.h"
#include "service/server.h"

namespace sf::service::test {
namespace {

constexpr int kPlayers = 14;

// A lean client: keeps per-sender sequence checks instead of the messages.
struct SoakClient {
  std::unique_ptr<ClientTransport> t;
  std::int32_t actor = 0;
  bool welcomed = false, joined = false, disconnected = false;
  std::uint32_t streamSeq = 0;
  std::int32_t rpcSeq = 0, propSeq = 0;
  // What arrived from each sender.
  std::map<std::int32_t, std::uint32_t> lastStream;
  std::map<std::int32_t, std::int32_t> lastRpc, lastProp;
  std::uint64_t streams = 0, rpcs = 0, props = 0;
  int rpcGaps = 0, propGaps = 0, streamReorders = 0, decodeErrors = 0;

  void send(const ClientMessage& m, Channel ch = Channel::Reliable) {
    std::vector<std::uint8_t> buf;
    encode(m, buf);
    t->send(ch, buf);
  }
  void pump() {
    TransportEvent ev;
    while (t->poll(ev)) {
      if (ev.type == TransportEvent::Type::Disconnected) disconnected = true;
      if (ev.type != TransportEvent::Type::Received) continue;
      FrameReader fr(ev.data, kMaxServerMessageBytes);
      Frame f;
      while (fr.next(f)) {
        ServerMessage m;
        if (decodeServer(f, m) != DecodeError::None) {
          ++decodeErrors;
          continue;
        }
        handle(m);
      }
      if (fr.error() != DecodeError::None) ++decodeErrors;
    }
  }
  void handle(const ServerMessage& m) {
    if (std::holds_alternative<Welcome>(m)) {
      // As the client library does: into the room once the lobby has answered.
      welcomed = true;
      RoomOptionsWire o;
      o.maxPlayers = kPlayers;
      send(JoinOrCreate{"Soak", o});
    }
    if (auto* j = std::get_if<Joined>(&m)) {
      actor = j->actor;
      joined = true;
    } else if (auto* s = std::get_if<StreamEvent>(&m)) {
      auto& last = lastStream[s->sender];
      if (s->seq <= last) ++streamReorders;
      last = s->seq;
      ++streams;
    } else if (auto* r = std::get_if<RpcEvent>(&m)) {
      auto& last = lastRpc[r->sender];
      if (r->args.size() != 1 || std::get<std::int32_t>(r->args[0]) != last + 1) ++rpcGaps;
      last = std::get<std::int32_t>(r->args[0]);
      ++rpcs;
    } else if (auto* p = std::get_if<PlayerPropsChanged>(&m)) {
      if (p->changed.size() != 1 || p->changed[0].first != "Seq") return;
      auto& last = lastProp[p->actor];
      if (std::get<std::int32_t>(p->changed[0].second) != last + 1) ++propGaps;
      last = std::get<std::int32_t>(p->changed[0].second);
      ++props;
    }
  }
};

struct Condition {
  const char* name;
  LinkConditions link;
};

TEST(ServiceSoak, FourteenPlayersOverFaultyLinks) {
  auto link = [](double delay, double jitter, double loss, double dup, double reorder) {
    LinkConditions l;
    l.delay = delay;
    l.jitter = jitter;
    l.loss = loss;
    l.duplicate = dup;
    l.reorder = reorder;
    l.reorderDelay = 0.05;
    l.resendDelay = std::max(0.05, 2 * (delay + jitter));  // a retransmission time-out of about two round trips
    return l;
  };
  const Condition conditions[] = {
      {"clean", link(0, 0, 0, 0, 0)},
      {"loss 5 %, 50 ms", link(0.05, 0.01, 0.05, 0, 0.05)},
      {"loss 20 %, 100 ms +- jitter", link(0.1, 0.04, 0.2, 0, 0.1)},
      {"duplicates 10 %, 50 ms +- jitter", link(0.05, 0.03, 0, 0.1, 0.1)},
      {"loss 5 %, 100 ms, heavy reordering and duplicates", link(0.1, 0.1, 0.05, 0.1, 0.3)},
      {"extreme: 250 +- 250 ms, 50 % loss", link(0, 0.5, 0.5, 0.1, 0.2)},
  };
  const double seconds = 60;  // simulated, per condition
  const double dt = 0.01;
  for (const auto& cond : conditions) {
    SCOPED_TRACE(cond.name);
    MemoryNetwork net(42, cond.link);
    auto st = net.listen("server");
    Server server(*st, ServerConfig{}, [&] { return net.now(); });
    std::vector<SoakClient> clients(kPlayers);
    std::uint32_t pings = 0;
    auto stepAll = [&] {
      net.advance(dt);
      server.step();
      for (auto& c : clients) c.pump();
      // Like the client library: a keep-alive ping on the unreliable channel five times a second.
      if (++pings % 20 == 0)
        for (auto& c : clients)
          if (c.welcomed) c.send(Ping{pings, net.now()}, Channel::Unreliable);
    };
    for (int i = 0; i < kPlayers; ++i) {
      clients[static_cast<std::size_t>(i)].t = net.client("server");
      clients[static_cast<std::size_t>(i)].t->connect();
    }
    for (auto& c : clients) c.send(Hello{kProtocolVersion, "soak", "p"});
    // Everyone joins (and the room has them all) before anybody sends.
    for (int i = 0; i < 3000; ++i) {
      stepAll();
      auto room = server.room("soak", "Soak");
      bool all = room && room->players.size() == kPlayers;
      for (auto& c : clients) all = all && c.joined;
      if (all) break;
    }
    ASSERT_EQ(server.room("soak", "Soak")->players.size(), static_cast<std::size_t>(kPlayers));
    // Each player's object exists on the server before its state streams (which may overtake it).
    for (auto& c : clients) c.send(Instantiate{c.actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
    for (int i = 0; i < 3000 && server.room("soak", "Soak")->objects.size() < kPlayers; ++i) stepAll();
    ASSERT_EQ(server.room("soak", "Soak")->objects.size(), static_cast<std::size_t>(kPlayers));

    std::size_t worstQueue = 0;
    const int ticks = static_cast<int>(seconds / dt);
    for (int tick = 0; tick < ticks; ++tick) {
      for (std::size_t i = 0; i < clients.size(); ++i) {
        SoakClient& c = clients[i];
        // Each player on its own phase: 20 Hz state, a call a second, a property write every 2 s.
        const int phase = tick + static_cast<int>(i) * 7;
        if (phase % 5 == 0)
          c.send(StreamUpdate{c.actor * kViewIdsPerActor + 1, ++c.streamSeq, net.now(),
                              {Vec3f{1, 2, 3}, Vec3f{4, 5, 6}, std::int32_t{2}, false, std::int32_t{0}}},
                 Channel::Unreliable);
        if (phase % 100 == 0) c.send(RpcCall{100, RpcTarget::All, "Tick", {++c.rpcSeq}});
        if (phase % 200 == 0) c.send(SetPlayerProps{c.actor, {{"Seq", ++c.propSeq}}});
      }
      stepAll();
      if (tick % 100 == 0)
        for (std::uint32_t peer = 1; peer <= kPlayers; ++peer) worstQueue = std::max(worstQueue, st->queuedBytes(peer));
    }
    // Everything in flight lands (the pings go on, as a client's do).
    for (int i = 0; i < 2000; ++i) stepAll();

    std::int32_t rpcsSent = 0, propsSent = 0;
    std::uint64_t streamsSent = 0;
    for (auto& c : clients) {
      rpcsSent += c.rpcSeq;
      propsSent += c.propSeq;
      streamsSent += c.streamSeq;
    }
    std::uint64_t streamsDelivered = 0;
    for (auto& c : clients) {
      EXPECT_FALSE(c.disconnected);
      EXPECT_EQ(c.decodeErrors, 0);
      EXPECT_EQ(c.rpcGaps, 0);
      EXPECT_EQ(c.propGaps, 0);
      EXPECT_EQ(c.streamReorders, 0);
      EXPECT_EQ(c.rpcs, static_cast<std::uint64_t>(rpcsSent));  // calls to all include the sender
      EXPECT_EQ(c.props, static_cast<std::uint64_t>(propsSent));
      streamsDelivered += c.streams;
    }
    const double delivered = static_cast<double>(streamsDelivered) / static_cast<double>(streamsSent * (kPlayers - 1));
    // Unreliable delivery is what the link leaves, less what reordering makes stale; it flows.
    EXPECT_GT(delivered, 0.02);
    if (cond.link.loss == 0 && cond.link.reorder == 0 && cond.link.jitter == 0) EXPECT_EQ(delivered, 1.0);
    EXPECT_EQ(server.stats().kicked, 0u);
    EXPECT_EQ(server.stats().timeouts, 0u);
    for (std::size_t r = 0; r < server.stats().dropped.size(); ++r)
      EXPECT_EQ(server.stats().dropped[r], 0u) << dropReasonName(static_cast<DropReason>(r));
    EXPECT_EQ(server.clientCount(), static_cast<std::size_t>(kPlayers));
    // Queues stay small during the run and are empty once the link has caught up.
    EXPECT_LT(worstQueue, ServerConfig{}.maxSendQueueBytes / 4);
    for (std::uint32_t peer = 1; peer <= kPlayers; ++peer) EXPECT_EQ(st->queuedBytes(peer), 0u);
    std::printf("[ soak ] %-50s streams %.3f delivered, worst queue %zu B, %llu datagrams lost, %llu duplicated\n",
                cond.name, delivered, worstQueue, static_cast<unsigned long long>(net.packetsLost()),
                static_cast<unsigned long long>(net.packetsDuplicated()));
  }
}

}  // namespace
}  // namespace sf::service::test
