// The service under hostile clients: each abuse is cut off or refused, and honest clients in
// another room keep their delivery. Simulated time on the in-memory network.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "harness.h"

namespace sf::service::test {
namespace {

bool refusedWith(const TestClient& c, RefuseReason r) {
  auto* m = c.last<Refused>();
  return c.disconnected && m && m->reason == r;
}

// Two honest players in their own room, one streaming and calling at game rates; check()
// says whether the other got every message sent since the last reset.
struct HonestRoom {
  World& w;
  TestClient& a;
  TestClient& b;
  std::uint32_t seq = 0;
  int sent = 0;
  HonestRoom(World& world, const std::string& room = "Honest")
      : w(world), a(world.roomClient(" HA ", room, 8, "v2.7.7")), b(world.roomClient(" HB ", room, 8, "v2.7.7")) {
    a.send(Instantiate{a.actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
    w.run(0.05);
    b.clear();
  }
  // One 50 ms tick of the honest player: a state update, and a call every tenth tick.
  void tick() {
    a.send(StreamUpdate{a.actor * kViewIdsPerActor + 1, ++seq, w.net.now(), {Vec3f{1, 2, 3}, std::int32_t{2}}},
           Channel::Unreliable);
    if (seq % 10 == 0) a.send(RpcCall{100, RpcTarget::Others, "Honest", {std::int32_t(seq)}});
    ++sent;
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      tick();
      w.run(0.05);
    }
  }
  void expectAllDelivered() {
    w.run(0.2);
    EXPECT_FALSE(a.disconnected);
    EXPECT_FALSE(b.disconnected);
    EXPECT_EQ(b.count<StreamEvent>(), static_cast<std::size_t>(sent));
    EXPECT_EQ(b.count<RpcEvent>(), static_cast<std::size_t>(sent / 10));
  }
};

TEST(ServiceAbuse, OneAddressCannotTakeEverySlot) {
  ServerConfig cfg;
  cfg.maxConnectionsPerAddress = 4;
  cfg.connectBurst = 100;
  World w(1, {}, cfg);
  HonestRoom honest(w);
  std::vector<TestClient*> attackers;
  for (int i = 0; i < 40; ++i) {
    attackers.push_back(&w.addClient("6.6.6.6"));
    attackers.back()->connect();
    honest.tick();
    w.run(0.05);
  }
  int refused = 0, held = 0;
  for (auto* c : attackers) {
    refused += refusedWith(*c, RefuseReason::AddressLimit);
    held += c->connected && !c->disconnected;
  }
  EXPECT_EQ(held, 4);
  EXPECT_EQ(refused, 36);
  // Honest newcomers still get in, and the honest room never noticed.
  TestClient& late = w.roomClient(" Late ", "Other");
  EXPECT_NE(late.last<Joined>(), nullptr);
  honest.expectAllDelivered();
}

TEST(ServiceAbuse, NewConnectionRateAndCoolDownAfterCutOff) {
  ServerConfig cfg;
  cfg.connectBurst = 3;
  cfg.connectsPerSecond = 1;
  cfg.cutoffCooldown = 5;
  World w(1, {}, cfg);
  // Connect and go at once, again and again: the burst passes, then about one a second.
  int admitted = 0;
  for (int i = 0; i < 10; ++i) {
    TestClient& c = w.addClient("7.7.7.7");
    c.connect();
    w.run(0.02);
    if (!c.disconnected) {
      ++admitted;
      c.transport().disconnect();
    }
    w.run(0.02);
  }
  EXPECT_EQ(admitted, 3);
  w.run(2.0);
  TestClient& again = w.lobbyClient(" again ", "v2.7.7", "7.7.7.7");
  EXPECT_NE(again.last<Welcome>(), nullptr);

  // A client cut off for flooding: its address is turned away until the cool-down is over.
  for (int i = 0; i < 2000; ++i) again.send(Ping{static_cast<std::uint32_t>(i), 0});
  w.run(0.1);
  ASSERT_TRUE(refusedWith(again, RefuseReason::Flooding));
  TestClient& back = w.addClient("7.7.7.7");
  back.connect();
  w.run(0.1);
  EXPECT_TRUE(refusedWith(back, RefuseReason::AddressLimit));
  w.run(5.0);
  TestClient& later = w.lobbyClient(" later ", "v2.7.7", "7.7.7.7");
  EXPECT_NE(later.last<Welcome>(), nullptr);
  EXPECT_FALSE(later.disconnected);
}

TEST(ServiceAbuse, GlobalCapKeepsRoomForPlayersToRejoin) {
  ServerConfig cfg;
  cfg.maxClients = 6;
  cfg.rejoinReserve = 2;
  World w(1, {}, cfg);
  TestClient& p = w.lobbyClient(" P ", "v2.7.7", "5.5.5.5");
  p.send(JoinOrCreate{"Room1", defaultOptions()});
  w.run(0.05);
  w.roomClient(" Q ");
  ASSERT_NE(p.last<Joined>(), nullptr);
  // Strangers fill the open slots; the reserved ones are not theirs.
  std::vector<TestClient*> strangers;
  for (int i = 0; i < 3; ++i) strangers.push_back(&w.lobbyClient(" S "));
  EXPECT_FALSE(strangers[0]->disconnected);
  EXPECT_FALSE(strangers[1]->disconnected);
  EXPECT_TRUE(refusedWith(*strangers[2], RefuseReason::ServerFull));

  // P's link drops; a stranger takes the free open slot; P still gets back in, from its address.
  w.net.cut(p.transport());
  w.run(0.1);
  TestClient& s = w.lobbyClient(" S2 ");
  EXPECT_FALSE(s.disconnected);
  TestClient& back = w.lobbyClient(" P ", "v2.7.7", "5.5.5.5");
  EXPECT_NE(back.last<Welcome>(), nullptr);
  back.send(JoinOrCreate{"Room1", defaultOptions()});
  w.run(0.1);
  EXPECT_NE(back.last<Joined>(), nullptr);
  TestClient& s3 = w.lobbyClient(" S3 ");
  EXPECT_TRUE(refusedWith(s3, RefuseReason::ServerFull));
}

// Writes `keys` keys of `bytes`-byte strings to each client's own table, as many per message as
// fit, slowly enough for the byte budget.
void fillOwnTables(World& w, std::span<TestClient* const> clients, int keys, std::size_t bytes) {
  Table batch;
  for (int k = 0; k < keys; ++k) {
    batch.emplace_back("k" + std::to_string(k), std::string(bytes, 'x'));
    if (batch.size() == 7 || k + 1 == keys) {
      for (auto* c : clients) c->send(SetPlayerProps{c->actor, batch});
      batch.clear();
      w.run(0.5);
    }
  }
}

TEST(ServiceAbuse, EveryJoinIsAnsweredAndTheReplyFits) {
  struct Case {
    const char* what;
    std::size_t playerBudget;
    bool joins;
  };
  const Case cases[] = {
      {"shipped budget: the writes past it are refused, the join is answered", ServerConfig{}.maxPlayerPropBytes, true},
      {"a budget that would overflow the reply: the join is refused whole", 30000, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ServerConfig cfg;
    cfg.maxPlayerPropBytes = k.playerBudget;
    World w(1, {}, cfg);
    TestClient* members[3] = {&w.roomClient(" A "), &w.roomClient(" B "), &w.roomClient(" C ")};
    fillOwnTables(w, members, 64, 500);
    w.run(0.2);
    auto filled = w.server.room("v2.7.7", "Room1");
    for (auto& p : filled->players) {
      std::size_t bytes = 0;
      for (auto& [key, v] : p.props) bytes += 2 + key.size() + 3 + std::get<std::string>(v).size();
      EXPECT_LE(bytes, k.playerBudget);
    }
    TestClient& joiner = w.roomClient(" D ");
    auto room = w.server.room("v2.7.7", "Room1");
    if (k.joins) {
      ASSERT_NE(joiner.last<Joined>(), nullptr);
      EXPECT_EQ(room->players.size(), 4u);
    } else {
      EXPECT_EQ(joiner.last<Joined>(), nullptr);
      ASSERT_NE(joiner.last<JoinFailed>(), nullptr);
      EXPECT_EQ(joiner.last<JoinFailed>()->code, JoinError::RoomTooLarge);
      EXPECT_EQ(room->players.size(), 3u);
      // Not stuck: it is in the lobby and can go elsewhere.
      joiner.send(JoinOrCreate{"Elsewhere", defaultOptions()});
      w.run(0.05);
      EXPECT_NE(joiner.last<Joined>(), nullptr);
    }
  }
}

TEST(ServiceAbuse, RoomAndLobbyVisibleBudgetsHoldAtEveryWrite) {
  World w;
  TestClient& master = w.roomClient(" M ");
  auto bytesBefore = w.server.stats().dropped_(DropReason::TableFull);
  // Room table: 64 keys of 500 bytes would be 32 KB; the budget stops it at 8 KB.
  Table batch;
  for (int k = 0; k < 64; ++k) {
    batch.emplace_back("r" + std::to_string(k), std::string(500, 'y'));
    if (batch.size() == 7) {
      master.send(SetRoomProps{batch});
      batch.clear();
    }
  }
  w.run(0.1);
  EXPECT_GT(w.server.stats().dropped_(DropReason::TableFull), bytesBefore);
  std::size_t bytes = 0;
  auto room = w.server.room("v2.7.7", "Room1");
  for (auto& [key, v] : room->props) bytes += 2 + key.size() + (std::holds_alternative<std::string>(v) ? 3 + std::get<std::string>(v).size() : 5);
  EXPECT_LE(bytes, ServerConfig{}.maxRoomPropBytes);

  // Lobby-visible keys: a creation over the budget is refused; a write over it is dropped.
  TestClient& creator = w.lobbyClient(" N ");
  RoomOptionsWire big = defaultOptions();
  big.initialProps.emplace_back("Banner", std::string(400, 'z'));
  big.lobbyKeys.push_back("Banner");
  creator.send(JoinOrCreate{"Big", big});
  w.run(0.05);
  ASSERT_NE(creator.last<CreateFailed>(), nullptr);
  EXPECT_EQ(creator.last<CreateFailed>()->code, JoinError::InvalidOptions);
  big.initialProps.back().second = std::string(100, 'z');
  creator.send(JoinOrCreate{"Big", big});
  w.run(0.05);
  ASSERT_NE(creator.last<Joined>(), nullptr);
  creator.send(SetRoomProps{{{"Banner", std::string(400, 'z')}}});
  w.run(0.05);
  EXPECT_EQ(std::get<std::string>(w.server.room("v2.7.7", "Big")->props.at("Banner")).size(), 100u);
}

TEST(ServiceAbuse, LobbiesAreFreedAndGameVersionsCapped) {
  ServerConfig cfg;
  cfg.maxLobbies = 4;
  cfg.connectBurst = 1000;
  World w(1, {}, cfg);
  for (int i = 0; i < 200; ++i) {
    TestClient& c = w.lobbyClient(" v ", "version-" + std::to_string(i));
    ASSERT_NE(c.last<Welcome>(), nullptr) << i;
    c.transport().disconnect();
    w.run(0.02);
  }
  EXPECT_EQ(w.server.lobbyCount(), 0u);
  // Versions at once: the cap holds; a version already served still gets in.
  for (int i = 0; i < 4; ++i) w.lobbyClient(" k ", "keep-" + std::to_string(i));
  TestClient& fifth = w.lobbyClient(" f ", "another");
  EXPECT_TRUE(refusedWith(fifth, RefuseReason::BadHello));
  TestClient& same = w.lobbyClient(" s ", "keep-0");
  EXPECT_NE(same.last<Welcome>(), nullptr);
  EXPECT_EQ(w.server.lobbyCount(), 4u);
}

TEST(ServiceAbuse, PeerThatDoesNotDrainIsDroppedAndOthersKeepDelivery) {
  ServerConfig cfg;
  cfg.maxSendQueueBytes = 64 * 1024;
  World w(1, {}, cfg);
  HonestRoom honest(w);
  TestClient& talker = w.roomClient(" T ", "Busy");
  TestClient& stalled = w.roomClient(" S ", "Busy");
  TestClient& reader = w.roomClient(" R ", "Busy");
  stalled.paused = true;
  // Calls at 6 kB/s, inside every budget; the stalled peer's queue grows until it is dropped.
  for (int i = 0; i < 300; ++i) {
    talker.send(RpcCall{100, RpcTarget::Others, "Chat", {std::string(300, 'c')}});
    honest.tick();
    w.run(0.05);
  }
  EXPECT_EQ(w.server.stats().overloaded, 1u);
  auto busy = w.server.room("v2.7.7", "Busy");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->players.size(), 2u);
  EXPECT_EQ(reader.count<RpcEvent>(), 300u);
  EXPECT_FALSE(talker.disconnected);
  honest.expectAllDelivered();
}

TEST(ServiceAbuse, ByteBudgetCutsTheRelayAndTellsTheSender) {
  World w;
  HonestRoom honest(w);
  TestClient& flooder = w.roomClient(" F ", "Flood");
  TestClient& member = w.roomClient(" M ", "Flood");
  TestClient& streamer = w.roomClient(" S ", "Flood");
  streamer.send(Instantiate{streamer.actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
  w.run(0.05);
  member.clear();
  member.bytesReceived = 0;
  // 390 calls a second of 3.9 kB each: inside the message budget, far past the byte budget.
  const double seconds = 5;
  int streamed = 0;
  for (int tick = 0; tick < static_cast<int>(seconds * 20); ++tick) {
    for (int i = 0; i < 19; ++i) flooder.send(RpcCall{100, RpcTarget::Others, "Big", {std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b'), std::string(480, 'b')}});
    streamer.send(StreamUpdate{streamer.actor * kViewIdsPerActor + 1, static_cast<std::uint32_t>(++streamed), 0, {std::int32_t{1}}},
                  Channel::Unreliable);
    honest.tick();
    w.run(0.05);
  }
  w.run(0.1);
  const ServerConfig cfg;
  EXPECT_LE(static_cast<double>(member.bytesReceived), cfg.byteBurst + cfg.bytesPerSecond * seconds + 20000);
  EXPECT_GT(w.server.stats().dropped_(DropReason::ByteLimited), 0u);
  ASSERT_NE(flooder.last<Throttled>(), nullptr);
  EXPECT_EQ(flooder.last<Throttled>()->what, ThrottleKind::Bytes);
  EXPECT_FALSE(flooder.disconnected);
  // The others in the flooded room keep their own traffic.
  EXPECT_EQ(member.count<StreamEvent>(), static_cast<std::size_t>(streamed));
  honest.expectAllDelivered();
}

TEST(ServiceAbuse, LobbyListIsJoinableFairAndWithinItsBudget) {
  ServerConfig cfg;
  cfg.lobbyListBytes = 4096;
  cfg.connectBurst = 1000;
  World w(1, {}, cfg);
  TestClient& watcher = w.lobbyClient(" W ");
  // 150 rooms with large lobby-visible keys, then a full one, then a busier honest one, then a new honest one.
  RoomOptionsWire spam = defaultOptions();
  spam.initialProps.emplace_back("Banner", std::string(150, 's'));
  spam.lobbyKeys.push_back("Banner");
  TestClient* spamMaster = nullptr;
  for (int i = 0; i < 150; ++i) {
    TestClient& c = w.lobbyClient(" s ");
    c.send(JoinOrCreate{"spam-" + std::to_string(i), spam});
    spamMaster = &c;
  }
  w.run(0.1);
  w.roomClient(" f1 ", "Full", 2);
  w.roomClient(" f2 ", "Full", 2);
  for (const char* n : {" b1 ", " b2 ", " b3 "}) w.roomClient(n, "Busy");
  w.roomClient(" n ", "Newest");
  w.run(1.5);
  ASSERT_EQ(w.server.roomCount(), 153u);
  const RoomList* list = watcher.last<RoomList>();
  ASSERT_NE(list, nullptr);
  std::vector<std::uint8_t> encoded;
  ASSERT_TRUE(encode(ServerMessage{*list}, encoded));
  EXPECT_LE(encoded.size(), cfg.lobbyListBytes);
  ASSERT_GE(list->rooms.size(), 2u);
  EXPECT_EQ(list->rooms[0].name, "Busy");
  EXPECT_EQ(list->rooms[1].name, "Newest");
  // Rooms nobody can join come after every joinable one (here: not at all, the budget is spent).
  bool seenFull = false;
  for (auto& r : list->rooms) {
    const bool full = r.playerCount >= r.maxPlayers || !r.isOpen;
    EXPECT_TRUE(full || !seenFull) << r.name;
    seenFull = seenFull || full;
  }
  EXPECT_TRUE(std::none_of(list->rooms.begin(), list->rooms.end(), [](auto& r) { return r.name == "Full"; }));

  // A master rewriting its large lobby key as fast as it may costs the lobby one list a second.
  watcher.bytesReceived = 0;
  const double seconds = 5;
  for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
    spamMaster->send(SetRoomProps{{{"Banner", std::string(150, static_cast<char>('a' + i % 26))}}});
    w.run(0.02);
  }
  EXPECT_LE(static_cast<double>(watcher.bytesReceived), (seconds + 1) * (cfg.lobbyListBytes + 64));
}

TEST(ServiceAbuse, JoinLeaveChurnIsLimitedAndActorNumbersNeverRunOut) {
  {
    World w;
    TestClient& member = w.roomClient(" M ");
    TestClient& churner = w.lobbyClient(" C ");
    member.clear();
    const double seconds = 2;
    for (int i = 0; i < static_cast<int>(seconds * 300); ++i) {
      churner.send(JoinOrCreate{"Room1", defaultOptions()});
      churner.send(LeaveRoom{});
      w.step(1.0 / 300);
    }
    w.run(0.1);
    const ServerConfig cfg;
    EXPECT_LE(static_cast<double>(member.count<PlayerEntered>()), cfg.joinBurst + cfg.joinsPerSecond * seconds + 1);
    ASSERT_NE(churner.last<JoinFailed>(), nullptr);
    EXPECT_EQ(churner.last<JoinFailed>()->code, JoinError::TooManyJoins);
    EXPECT_FALSE(churner.disconnected);
  }
  {
    ServerConfig cfg;
    cfg.maxActorNumber = 5;
    cfg.joinBurst = 1000;
    World w(1, {}, cfg);
    TestClient& stay = w.roomClient(" Stay ");
    TestClient& other = w.roomClient(" Other ");
    other.send(Instantiate{other.actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
    w.run(0.05);
    other.send(LeaveRoom{});  // clean-up on leave: its object goes with it
    w.run(0.05);
    TestClient& churner = w.lobbyClient(" C ");
    std::set<std::int32_t> seen;
    for (int i = 0; i < 30; ++i) {
      churner.clear();
      churner.send(JoinOrCreate{"Room1", defaultOptions()});
      w.run(0.02);
      const Joined* j = churner.last<Joined>();
      ASSERT_NE(j, nullptr) << "join " << i;
      EXPECT_NE(j->actor, stay.actor);
      EXPECT_GE(j->actor, 1);
      EXPECT_LE(j->actor, 5);
      seen.insert(j->actor);
      churner.send(LeaveRoom{});
      w.run(0.02);
    }
    EXPECT_GE(seen.size(), 2u);
  }
}

TEST(ServiceLeave, APlayerSilentForThreeSecondsIsLeft) {
  World w;
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  // B's process is killed: it sends nothing more and reads nothing.
  b.paused = true;
  b.autoPing = false;
  w.run(2.8);
  EXPECT_EQ(a.count<PlayerLeft>(), 0u);
  w.run(0.4);
  // Gone without a goodbye: his seat is held for a rejoin, then given up.
  ASSERT_EQ(a.count<PlayerHeld>(), 1u);
  EXPECT_EQ(a.last<PlayerHeld>()->actor, b.actor);
  EXPECT_EQ(a.count<PlayerLeft>(), 0u);
  EXPECT_EQ(w.server.stats().timeouts, 1u);
  w.run(61);
  ASSERT_EQ(a.count<PlayerLeft>(), 1u);
  EXPECT_EQ(a.last<PlayerLeft>()->actor, b.actor);
  // A player that only pings (dead, spectating) is present as long as it does.
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->players.size(), 1u);
}

TEST(ServiceLog, JoinLeaveMasterTimeOutAndKickAreLogged) {
  World w;
  std::vector<std::string> lines;
  w.server.setLog([&](ServerLogLevel, std::string_view t) { lines.emplace_back(t); });
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  TestClient& c = w.roomClient(" C ");
  a.send(LeaveRoom{});
  w.run(0.05);
  w.net.cut(b.transport());
  w.run(0.05);
  for (int i = 0; i < 2000; ++i) c.send(Ping{static_cast<std::uint32_t>(i), 0});
  w.run(0.1);
  auto has = [&](const std::string& s) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has("joined room Room1 as actor 1 (created)"));
  EXPECT_TRUE(has("joined room Room1 as actor 3"));
  EXPECT_TRUE(has("left room Room1 (actor 1)"));
  EXPECT_TRUE(has("room Room1: actor 2 is master"));
  EXPECT_TRUE(has("timed out in room Room1"));
  EXPECT_TRUE(has("kicked client 3"));
}

}  // namespace
}  // namespace sf::service::test
