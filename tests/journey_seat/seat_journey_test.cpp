// The held seat as players meet it, played from input on the shipped game: a player whose
// network goes away in a match (a phone out of coverage) is shown as reconnecting to the others
// and comes back to his seat with his team, cash, kills and deaths inside the time; after the
// time the seat is gone and he starts again like any newcomer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "match/room_controller.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

constexpr int kSeconds = 60;  // frames

std::string cashShown(sf::Device& d) {
  const auto c = Journey::findNamed(d, "CashText");
  return c ? c->text : std::string();
}

// bob's row as alice's scoreboard draws it: his name and, at its height, the mark.
bool marksReconnecting(sf::Device& viewer, const std::string& nick) {
  std::optional<SeenControl> name, mark;
  for (const SeenControl& c : Journey::seen(viewer)) {
    if (c.text == nick) name = c;
    if (c.text == "reconnecting") mark = c;
  }
  return name && mark && std::abs(name->rect.center().y - mark->rect.center().y) < name->rect.height;
}

const sf::NetPlayer* seenBy(sf::Device& viewer, int actor) {
  const sf::NetRoom* room = Journey::client(viewer).currentRoom();
  return room ? room->player(actor) : nullptr;
}

// alice (master, Counter) and bob (Terorist) in one TDM room, both spawned and past the shields.
struct Pair {
  Journey j;
  sf::Device& a;
  sf::Device& b;
  Pair() : a(j.addReturningPlayer({.name = "alice"})), b(j.addReturningPlayer({.name = "bob"})) {}
  bool enter() {
    if (!j.createRoomFromMenu(a, "TDM") || !j.quickJoinFromMenu(b)) return false;
    if (!j.chooseTeam(a, 1) || !j.chooseTeam(b, 2)) return false;
    j.stepSeconds(6);
    return true;
  }
  std::string bobNick() { return Journey::client(b).localPlayer().nickName(); }
};

TEST(SeatJourney, HeldSeatADroppedPlayerComesBackToHisSeatWithTeamCashAndKills) {
  Pair p;
  Journey& j = p.j;
  // Bomb mode: alice opens the match; bob, on the other side, comes into a round with her.
  ASSERT_TRUE(j.meetInABombRound(p.a, p.b)) << Journey::why(p.a) << Journey::describeScreen(p.b);
  j.pressKey(p.a, sf::Key::Alpha2);
  j.pressKey(p.b, sf::Key::Alpha2);
  j.step(70);
  const std::string startCash = cashShown(p.b);
  ASSERT_TRUE(j.shootUntil(p.b, p.a, [&] {
    const PlayerNetwork* alice = Journey::localPlayer(p.a);
    return alice && alice->playerKilled;
  })) << "bob never brought alice down\n" << Journey::why(p.b);
  const int bob = Journey::client(p.b).localPlayer().actorNumber();
  ASSERT_TRUE(j.stepUntil([&] { return seenBy(p.a, bob) && props::kills(seenBy(p.a, bob)->customProperties()) == 1; },
                          5 * kSeconds));
  ASSERT_TRUE(j.stepUntil([&] { return cashShown(p.b) != startCash; }, 3 * kSeconds)) << cashShown(p.b);
  const std::string cash = cashShown(p.b);
  const std::string nick = p.bobNick();

  // bob's phone loses its network mid-match.
  j.setOffline(p.b, true);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(p.b, "Connection lost. Reconnecting..."); }, 6 * kSeconds))
      << Journey::why(p.b);
  EXPECT_TRUE(Journey::inMatch(p.b)) << "the match stays on screen while reconnecting";
  // alice opens the scoreboard: bob is still listed, marked as reconnecting.
  j.pressKey(p.a, settings(p.a).playerKeys[GameSettings::kScoreboardKey]);
  ASSERT_TRUE(j.stepUntil([&] { return marksReconnecting(p.a, nick); }, 6 * kSeconds))
      << Journey::describeScreen(p.a);
  ASSERT_NE(seenBy(p.a, bob), nullptr);
  j.stepSeconds(20);
  EXPECT_TRUE(marksReconnecting(p.a, nick)) << Journey::describeScreen(p.a);

  // The network comes back 30 s after it went: bob is in his seat again.
  j.setOffline(p.b, false);
  ASSERT_TRUE(j.stepUntil([&] { return !Journey::client(p.b).isReconnecting(); }, 10 * kSeconds))
      << Journey::why(p.b);
  j.step(30);
  EXPECT_FALSE(Journey::sees(p.b, "Connection lost. Reconnecting...")) << Journey::describeScreen(p.b);
  EXPECT_TRUE(Journey::inMatch(p.b)) << Journey::why(p.b);
  EXPECT_EQ(Journey::client(p.b).localPlayer().actorNumber(), bob);
  EXPECT_NE(Journey::localPlayer(p.b), nullptr);
  EXPECT_EQ(cashShown(p.b), cash);
  const sf::NetPlayer* back = seenBy(p.a, bob);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(props::team(back->customProperties()), 2);
  EXPECT_EQ(props::kills(back->customProperties()), 1);
  EXPECT_EQ(props::deaths(seenBy(p.a, Journey::client(p.a).localPlayer().actorNumber())->customProperties()), 1);
  EXPECT_TRUE(j.stepUntil([&] { return !marksReconnecting(p.a, nick) && Journey::sees(p.a, nick); }, 2 * kSeconds))
      << Journey::describeScreen(p.a);
  EXPECT_EQ(Journey::client(p.a).currentRoom()->playerCount(), 2);
  // He plays on: alice's copy of him follows where he goes (once the round lets him move).
  PlayerNetwork* seen = Journey::copyOf(p.a, p.b);
  ASSERT_NE(seen, nullptr);
  const sf::Vec3 from = seen->transform().position();
  j.holdKey(p.b, settings(p.b).playerKeys[6], true);
  EXPECT_TRUE(j.stepUntil(
      [&] {
        const PlayerNetwork* copy = Journey::copyOf(p.a, p.b);
        const PlayerNetwork* me = Journey::localPlayer(p.b);
        return copy && me && sf::Vec3::distance(copy->transform().position(), from) > 1.0f &&
               sf::Vec3::distance(copy->transform().position(), me->transform().position()) < 1.0f;
      },
      25 * kSeconds))
      << Journey::why(p.a);
  j.holdKey(p.b, settings(p.b).playerKeys[6], false);
}

TEST(SeatJourney, HeldSeatIsLostAfterSixtySecondsAndTheReturnIsAFreshJoin) {
  Pair p;
  Journey& j = p.j;
  ASSERT_TRUE(p.enter()) << Journey::why(p.a) << Journey::why(p.b);
  const int bob = Journey::client(p.b).localPlayer().actorNumber();
  const std::string nick = p.bobNick();

  j.setOffline(p.b, true);
  j.stepSeconds(45);
  EXPECT_TRUE(Journey::sees(p.b, "Connection lost. Reconnecting...")) << Journey::describeScreen(p.b);
  ASSERT_NE(seenBy(p.a, bob), nullptr);
  EXPECT_TRUE(seenBy(p.a, bob)->isReconnecting());
  // After the hold bob's game gives up, and the room lets him go like any leaver.
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(p.b, "Connection to the server lost."); }, 20 * kSeconds))
      << Journey::describeScreen(p.b);
  ASSERT_TRUE(j.stepUntil([&] { return seenBy(p.a, bob) == nullptr; }, 10 * kSeconds));
  EXPECT_EQ(Journey::client(p.a).currentRoom()->playerCount(), 1);
  j.pressKey(p.a, settings(p.a).playerKeys[GameSettings::kScoreboardKey]);
  j.step(3);
  EXPECT_FALSE(Journey::sees(p.a, nick)) << Journey::describeScreen(p.a);
  j.pressKey(p.a, settings(p.a).playerKeys[GameSettings::kScoreboardKey]);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(p.b) == "MainMenu"; }, 30 * kSeconds)) << Journey::why(p.b);

  // Back on the network, he joins again from the menu: a new seat, no team yet.
  j.setOffline(p.b, false);
  j.stepSeconds(2);
  if (Journey::find(p.b, "OK")) j.click(p.b, "OK");
  ASSERT_TRUE(j.quickJoinFromMenu(p.b)) << Journey::why(p.b);
  const int again = Journey::client(p.b).localPlayer().actorNumber();
  EXPECT_NE(again, bob);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::find(p.b, "Terorist").has_value(); }, 5 * kSeconds))
      << "the team choice opens again\n" << Journey::describeScreen(p.b);
  ASSERT_TRUE(j.stepUntil([&] { return seenBy(p.a, again) != nullptr; }, 2 * kSeconds));
  EXPECT_EQ(props::team(seenBy(p.a, again)->customProperties()), 0);
  EXPECT_EQ(props::kills(seenBy(p.a, again)->customProperties()), 0);
}

}  // namespace
}  // namespace sitefall::testing
