// Held seats: a player whose connection is lost without a goodbye keeps his seat for a while
// and takes it back with his seat token on a new connection; nobody else can.

#include <gtest/gtest.h>

#include "harness.h"
#include "service/metrics.h"

namespace sf::service::test {
namespace {

const std::string kVersion = "v2.7.7";

std::string tokenOf(const TestClient& c) {
  const SeatToken* t = c.last<SeatToken>();
  return t ? t->token : std::string();
}

bool heldIn(World& w, std::int32_t actor, const std::string& room = "Room1") {
  auto snap = w.server.room(kVersion, room);
  if (!snap) return false;
  for (auto& p : snap->players)
    if (p.actor == actor) return p.held;
  return false;
}

bool seated(World& w, std::int32_t actor, const std::string& room = "Room1") {
  auto snap = w.server.room(kVersion, room);
  if (!snap) return false;
  for (auto& p : snap->players)
    if (p.actor == actor) return true;
  return false;
}

// A second connection of the same player asks for the seat.
TestClient& rejoin(World& w, const std::string& room, const std::string& token, std::uint32_t received,
                   const std::string& version = kVersion) {
  TestClient& c = w.lobbyClient(" B ", version);
  c.clear();
  c.send(Rejoin{room, token, received});
  w.run(0.05);
  return c;
}

struct Room2 {
  World w;
  TestClient* a = nullptr;  // master
  TestClient* b = nullptr;
  explicit Room2(ServerConfig config = {}) : w(1, {}, config) {
    a = &w.roomClient(" A ");
    b = &w.roomClient(" B ");
    b->send(SetPlayerProps{b->actor, {{"Team", std::int32_t{2}}}});
    a->send(SetPlayerProps{b->actor, {{"Kills", std::int32_t{3}}, {"Deaths", std::int32_t{1}}}});
    b->send(Instantiate{b->actor * kViewIdsPerActor + 1, "Player", {}, {}, 0});
    w.run(0.1);
  }
};

TEST(HeldSeat, LostConnectionKeepsTheSeatAndARejoinTakesItBackWithWhatItMissed) {
  Room2 r;
  World& w = r.w;
  const std::string token = tokenOf(*r.b);
  ASSERT_EQ(token.size(), kSeatTokenBytes);
  EXPECT_NE(token, tokenOf(*r.a));

  w.net.cut(r.b->transport());
  w.run(0.1);
  ASSERT_EQ(r.a->count<PlayerHeld>(), 1u);
  EXPECT_EQ(r.a->last<PlayerHeld>()->actor, r.b->actor);
  EXPECT_TRUE(r.a->last<PlayerHeld>()->held);
  EXPECT_EQ(r.a->count<PlayerLeft>(), 0u);
  EXPECT_EQ(r.a->count<Destroyed>(), 0u);
  EXPECT_TRUE(heldIn(w, r.b->actor));
  // The room goes on; what it says is kept for the seat.
  r.a->send(SetRoomProps{{{"GameStatus", std::int32_t{1}}}});
  r.a->send(SetPlayerProps{r.b->actor, {{"PlayerHP", std::int32_t{40}}}});
  w.run(5);
  // A late joiner sees him as held.
  TestClient& c = w.roomClient(" C ");
  ASSERT_EQ(c.count<PlayerHeld>(), 1u);
  EXPECT_EQ(c.last<PlayerHeld>()->actor, r.b->actor);

  TestClient& b2 = rejoin(w, "Room1", token, r.b->reliableFrames);
  const Rejoined* back = b2.last<Rejoined>();
  ASSERT_NE(back, nullptr) << "no Rejoined";
  EXPECT_EQ(back->actor, r.b->actor);
  EXPECT_EQ(back->token.size(), kSeatTokenBytes);
  EXPECT_NE(back->token, token);
  // Exactly what was said after the last frame that arrived, in order.
  auto kinds = b2.kinds();
  auto at = std::find(kinds.begin(), kinds.end(), Kind::Rejoined);
  std::vector<Kind> after(at + 1, kinds.end());
  EXPECT_EQ(after, (std::vector<Kind>{Kind::RoomPropsChanged, Kind::PlayerPropsChanged, Kind::PlayerEntered}));
  EXPECT_EQ(b2.last<PlayerPropsChanged>()->changed, (Table{{"PlayerHP", std::int32_t{40}}}));

  EXPECT_FALSE(heldIn(w, r.b->actor));
  ASSERT_EQ(r.a->count<PlayerHeld>(), 2u);
  EXPECT_FALSE(r.a->last<PlayerHeld>()->held);
  auto snap = w.server.room(kVersion, "Room1");
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->players.size(), 3u);
  EXPECT_EQ(snap->players[1].actor, r.b->actor);
  EXPECT_EQ(snap->players[1].nick, " B ");
  EXPECT_EQ(snap->players[1].props.at("Team"), Value{std::int32_t{2}});
  EXPECT_EQ(snap->players[1].props.at("Kills"), Value{std::int32_t{3}});
  EXPECT_EQ(snap->players[1].props.at("Deaths"), Value{std::int32_t{1}});
  EXPECT_EQ(snap->objects, (std::vector<std::int32_t>{r.b->actor * kViewIdsPerActor + 1}));
  // The seat is his again: his writes count, and others hear from him.
  b2.send(SetPlayerProps{r.b->actor, {{"Ping", std::int32_t{55}}}});
  w.run(0.05);
  EXPECT_EQ(r.a->last<PlayerPropsChanged>()->changed, (Table{{"Ping", std::int32_t{55}}}));
  EXPECT_EQ(w.server.stats().seatsResumed, 1u);
}

TEST(HeldSeat, ARejoinSendsAgainWhatTheSilentConnectionNeverDelivered) {
  // The link goes quiet (no Disconnected anywhere): the room keeps talking to the dead link
  // until the silence time-out; those frames are sent again on the new connection.
  World w;
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.lobbyClient(" B ", kVersion, "10.9.9.9");
  b.send(JoinOrCreate{"Room1", defaultOptions()});
  w.run(0.1);
  const std::string token = tokenOf(b);
  const std::int32_t actor = b.last<Joined>()->actor;
  w.net.setOffline("10.9.9.9", true);
  b.autoPing = false;
  a.send(SetRoomProps{{{"ReferenceTime", 12.5f}}});
  w.run(1);
  a.send(SetRoomProps{{{"GameStatus", std::int32_t{2}}}});
  w.run(3);
  ASSERT_TRUE(heldIn(w, actor));
  TestClient& b2 = rejoin(w, "Room1", token, b.reliableFrames);
  ASSERT_NE(b2.last<Rejoined>(), nullptr);
  auto changes = b2.all<RoomPropsChanged>();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].changed, (Table{{"ReferenceTime", 12.5f}}));
  EXPECT_EQ(changes[1].changed, (Table{{"GameStatus", std::int32_t{2}}}));
  // The old link coming back later changes nothing.
  w.net.setOffline("10.9.9.9", false);
  w.run(0.5);
  EXPECT_TRUE(seated(w, actor));
  EXPECT_FALSE(heldIn(w, actor));
}

TEST(HeldSeat, ATokenOpensOnlyItsOwnSeatInItsOwnRoomOnce) {
  struct Case {
    const char* name;
    bool otherRoom;       // the token of a seat in another room, presented for Room1
    bool otherVersion;    // asked from the lobby of another game version
    bool spent;           // the token was already used by a rejoin
    bool guessed;         // a token nobody was given
  };
  const Case cases[] = {
      {"a guessed token", false, false, false, true},
      {"a token of another room", true, false, false, false},
      {"from another game version", false, true, false, false},
      {"a spent token", false, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Room2 r;
    World& w = r.w;
    TestClient& other = w.roomClient(" O ", "Room2");
    std::string token = tokenOf(*r.b);
    std::uint32_t received = r.b->reliableFrames;
    w.net.cut(r.b->transport());
    w.net.cut(other.transport());
    w.run(0.1);
    TestClient* owner = nullptr;
    if (k.spent) {
      owner = &rejoin(w, "Room1", token, received);
      ASSERT_NE(owner->last<Rejoined>(), nullptr);
    }
    if (k.otherRoom) {
      token = tokenOf(other);
      received = other.reliableFrames;
    }
    if (k.guessed) token = std::string(kSeatTokenBytes, 'a');
    TestClient& thief = rejoin(w, "Room1", token, received, k.otherVersion ? "v9.9.9" : kVersion);
    ASSERT_NE(thief.last<JoinFailed>(), nullptr);
    EXPECT_EQ(thief.last<JoinFailed>()->code, JoinError::NoSeat);
    EXPECT_EQ(thief.count<Rejoined>(), 0u);
    EXPECT_EQ(thief.count<Joined>(), 0u);
    // The seat is untouched: still held for its owner, or still his.
    EXPECT_TRUE(seated(w, r.b->actor));
    EXPECT_EQ(heldIn(w, r.b->actor), !k.spent);
    EXPECT_EQ(w.server.room(kVersion, "Room1")->players.size(), 2u);
    EXPECT_TRUE(heldIn(w, other.actor, "Room2"));
    if (owner) {
      owner->send(SetPlayerProps{r.b->actor, {{"Ping", std::int32_t{9}}}});
      w.run(0.05);
      EXPECT_EQ(r.a->last<PlayerPropsChanged>()->changed, (Table{{"Ping", std::int32_t{9}}}));
    }
  }
}

TEST(HeldSeat, GuessingIsBoundByTheJoinBudget) {
  Room2 r;
  World& w = r.w;
  w.net.cut(r.b->transport());
  w.run(0.1);
  TestClient& g = w.lobbyClient(" G ");
  for (int i = 0; i < 20; ++i) g.send(Rejoin{"Room1", std::string(kSeatTokenBytes, static_cast<char>('a' + i)), 0});
  w.run(0.1);
  const auto refused = g.all<JoinFailed>();
  ASSERT_EQ(refused.size(), 20u);
  const auto tooOften = std::count_if(refused.begin(), refused.end(),
                                      [](const JoinFailed& f) { return f.code == JoinError::TooManyJoins; });
  EXPECT_GE(tooOften, 20 - 6);
  EXPECT_TRUE(heldIn(w, r.b->actor));
}

TEST(HeldSeat, TheSeatIsGivenUpAfterTheHoldAsANormalLeave) {
  Room2 r;
  World& w = r.w;
  const std::string token = tokenOf(*r.b);
  const std::uint32_t received = r.b->reliableFrames;
  w.net.cut(r.b->transport());
  w.run(59);
  EXPECT_TRUE(heldIn(w, r.b->actor));
  EXPECT_EQ(r.a->count<PlayerLeft>(), 0u);
  w.run(2.5);
  EXPECT_FALSE(seated(w, r.b->actor));
  ASSERT_EQ(r.a->count<PlayerLeft>(), 1u);
  EXPECT_EQ(r.a->last<PlayerLeft>()->actor, r.b->actor);
  EXPECT_EQ(r.a->count<Destroyed>(), 1u);  // his objects, as for any leave
  TestClient& late = rejoin(w, "Room1", token, received);
  ASSERT_NE(late.last<JoinFailed>(), nullptr);
  EXPECT_EQ(late.last<JoinFailed>()->code, JoinError::NoSeat);
  EXPECT_EQ(w.server.stats().seatsLost, 1u);
  const std::string metrics = renderPrometheus(w.server, {});
  EXPECT_NE(metrics.find("sitefall_seats_held_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("sitefall_seats_lost_total 1\n"), std::string::npos) << metrics;
}

TEST(HeldSeat, AGoodbyeGivesTheSeatUpAtOnce) {
  Room2 r;
  World& w = r.w;
  const std::string token = tokenOf(*r.b);
  r.b->transport().disconnect();
  w.run(0.1);
  EXPECT_EQ(r.a->count<PlayerHeld>(), 0u);
  ASSERT_EQ(r.a->count<PlayerLeft>(), 1u);
  EXPECT_FALSE(seated(w, r.b->actor));
  TestClient& back = rejoin(w, "Room1", token, 0);
  EXPECT_EQ(back.last<JoinFailed>()->code, JoinError::NoSeat);
}

TEST(HeldSeat, AHeldSeatFillsThePlaceAndTheMasterIsSomeonePresent) {
  World w;
  TestClient& a = w.roomClient(" A ", "Room1", 2);
  TestClient& b = w.roomClient(" B ", "Room1", 2);
  const std::string token = tokenOf(a);
  const std::uint32_t received = a.reliableFrames;
  w.net.cut(a.transport());
  w.run(0.1);
  ASSERT_NE(b.last<MasterChanged>(), nullptr);
  EXPECT_EQ(b.last<MasterChanged>()->actor, b.actor);
  EXPECT_EQ(w.server.room(kVersion, "Room1")->master, b.actor);
  TestClient& c = w.lobbyClient(" C ");
  c.send(JoinOrCreate{"Room1", defaultOptions(2)});
  w.run(0.05);
  ASSERT_NE(c.last<JoinFailed>(), nullptr);
  EXPECT_EQ(c.last<JoinFailed>()->code, JoinError::RoomFull);
  // Back, he is a player like the others; the master stays who it is.
  TestClient& a2 = rejoin(w, "Room1", token, received);
  ASSERT_NE(a2.last<Rejoined>(), nullptr);
  EXPECT_EQ(w.server.room(kVersion, "Room1")->master, b.actor);
  EXPECT_EQ(a2.last<MasterChanged>()->actor, b.actor);  // what he missed
  // The master kicks a held player: the seat goes at once.
  w.net.cut(a2.transport());
  w.run(0.1);
  b.send(KickPlayer{a.actor});
  w.run(0.1);
  EXPECT_FALSE(seated(w, a.actor));
  EXPECT_EQ(b.last<PlayerLeft>()->actor, a.actor);
}

}  // namespace
}  // namespace sf::service::test
