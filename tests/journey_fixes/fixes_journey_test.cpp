// Faults players met, each played the way they met it: a team chosen with the mouse, the bomb
// button pressed with a gun in hand, a late joiner in a bomb round.
#include <gtest/gtest.h>

#include <cmath>

#include "match/room_controller.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"
#include "support/journey.h"
#include "content/weapons/catalogue.h"

namespace sitefall::testing {
namespace {

[[maybe_unused]] RoomController& controller(sf::Device& d) { return *settings(d).rc.get(); }

[[maybe_unused]] const FPSWeapon* inHand(sf::Device& d) {
  const PlayerNetwork* p = Journey::localPlayer(d);
  return p && p->playerWeapons ? p->playerWeapons->currentSelectedWeapon.get() : nullptr;
}
bool firing(sf::Device& d) {
  const PlayerNetwork* p = Journey::localPlayer(d);
  return p && p->playerWeapons && p->playerWeapons->isFiring;
}
std::string ammoShown(sf::Device& d) {
  const auto c = Journey::findNamed(d, "Gun1Ammo");
  return c ? c->text : std::string();
}


// TDM: alice, alone in the room, is firing when she opens the scoreboard, lets the button go there and switches
// side with a click on it. Back in the map her gun is quiet and its clip stays full.
TEST(FixesJourney, ChoosingATeamWithTheMouseDoesNotLeaveTheGunFiring) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  ASSERT_TRUE(j.createRoomFromMenu(a, "TDM")) << Journey::why(a);
  ASSERT_TRUE(j.chooseTeam(a, 1)) << Journey::why(a);
  j.step(60);
  const sf::Vec2 centre{static_cast<float>(a.screen().width()) / 2, static_cast<float>(a.screen().height()) / 2};
  a.input().queueMouseButton(0, true, centre);
  ASSERT_TRUE(j.stepUntil([&] { return firing(a); }, 30)) << "alice's gun never fired";
  j.pressKey(a, sf::Key::Tab);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(a, "Terorist").has_value(); }, 30)) << Journey::describeScreen(a);
  a.input().queueMouseButton(0, false, centre);
  j.step(2);
  ASSERT_TRUE(j.click(a, "Terorist"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::localPlayer(a) && controller(a).ourTeam == 2; }, 60 * 10))
      << Journey::why(a);
  j.step(60);
  const std::string clip = ammoShown(a);
  bool fired = false;
  for (int i = 0; i < 120; ++i) {
    j.step();
    fired = fired || firing(a) || settings(a).mobileFiring;
  }
  EXPECT_FALSE(fired);
  EXPECT_EQ(ammoShown(a), clip);
}

// The bomb carrier in a site with his pistol out presses the Use key (F) or taps the bomb
// button: the pistol does not fire while the bomb comes into his hand.
TEST(FixesJourney, TheBombButtonWithAGunInHandDoesNotFireTheGun) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "bomb button" : "Use key");
    Journey j;
    sf::Device& t = j.addReturningPlayer({.name = "tara", .touch = touch});
    sf::Device& ct = j.addReturningPlayer({.name = "colin"});
    ASSERT_TRUE(j.createRoomFromMenu(t, "NORMAL", nullptr, "Foundry")) << Journey::why(t);
    ASSERT_TRUE(j.quickJoinFromMenu(ct)) << Journey::why(ct);
    ASSERT_TRUE(j.chooseTeam(t, 2)) << Journey::why(t);
    ASSERT_TRUE(j.chooseTeam(ct, 1)) << Journey::why(ct);
    ASSERT_TRUE(j.stepUntil([&] { return inHand(t) && inHand(t)->fireType() == FireType::C4; }, 60 * 4));
    j.stepSeconds(4.5);  // the start freeze
    ASSERT_TRUE(j.walkTo(t, {23, 0, 16})) << Journey::localPlayer(t)->transform().position().z;
    ASSERT_TRUE(j.stepUntil([&] { return controller(t).C4Tag; }, 30)) << "not in the site";
    j.pressKey(t, sf::Key::Alpha2);
    ASSERT_TRUE(j.stepUntil([&] { return inHand(t) && inHand(t)->fireType() != FireType::C4 && !ammoShown(t).empty(); }, 60))
        << Journey::describeScreen(t);
    j.step(60);  // taken out
    const std::string clip = ammoShown(t);
    // Shots are heard: the player's own and the copy other devices show.
    const std::string shot = inHand(t)->wSettings->fireSound;
    const auto shots = [&] { return Journey::heard(t, shot).size() + Journey::heard(ct, shot).size(); };
    const size_t before = shots();
    std::optional<SeenControl> bomb;
    if (touch) {
      bomb = Journey::findNamed(t, "C4 button background");
      ASSERT_TRUE(bomb.has_value()) << Journey::describeScreen(t);
      j.touchDown(t, bomb->rect.center());
    } else {
      Journey::holdKey(t, settings(t).playerKeys[14], true);
    }
    bool fired = false;
    for (int i = 0; i < 60; ++i) {  // the first second of the plant
      j.step();
      fired = fired || (inHand(t) && inHand(t)->fireType() != FireType::C4 && firing(t));
    }
    EXPECT_TRUE(inHand(t) && inHand(t)->fireType() == FireType::C4);
    EXPECT_EQ(shots(), before) << "the gun fired";
    if (touch) j.touchUp(t, bomb->rect.center());
    else Journey::holdKey(t, settings(t).playerKeys[14], false);
    j.step(3);
    EXPECT_FALSE(fired);
    j.pressKey(t, sf::Key::Alpha2);
    j.step(60);
    EXPECT_EQ(ammoShown(t), clip);
  }
}

// Bomb mode. bob picks Terorist while alice holds the Counter side alone: her round ends
// without a winner and the next is played by both. carol picks Counter when that round has
// run a while: she watches until the next one, and the round goes on without her.
TEST(FixesJourney, ALateJoinerWaitsForTheNextRoundWithoutEndingThisOne) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  sf::Device& b = j.addReturningPlayer({.name = "bob"});
  sf::Device& c = j.addReturningPlayer({.name = "carol"});
  ASSERT_TRUE(j.createRoomFromMenu(a, "NORMAL") && j.quickJoinFromMenu(b) && j.quickJoinFromMenu(c))
      << Journey::why(a) << Journey::why(b) << Journey::why(c);
  ASSERT_TRUE(j.chooseTeam(a, 1)) << Journey::why(a);
  j.stepSeconds(8);  // past the first seconds of the match, when nobody can be counted out
  ASSERT_TRUE(j.clickWhenSeen(b, "Terorist", 60 * 10)) << Journey::why(b);
  ASSERT_TRUE(j.stepUntil([&] { return controller(a).currentGameStatus == 3; }, 60 * 5));
  ASSERT_TRUE(j.stepUntil(
      [&] { return Journey::localPlayer(a) && Journey::localPlayer(b) && controller(a).currentGameStatus == 0; },
      60 * 10));
  EXPECT_EQ(controller(a).teamANormalScore + controller(a).teamBNormalScore, 0) << "a win for an empty side";
  j.stepSeconds(9);
  // After a round's end the team choice is on the scoreboard (Tab).
  if (!Journey::find(c, "Counter")) j.pressKey(c, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(c, "Counter", 60)) << Journey::why(c);
  for (int i = 0; i < 60 * 5; ++i) {
    j.step();
    ASSERT_EQ(controller(a).currentGameStatus, 0) << "the round ended at carol's choice";
  }
  EXPECT_EQ(controller(a).teamANormalScore + controller(a).teamBNormalScore, 0);
  EXPECT_EQ(Journey::localPlayer(c), nullptr) << "carol walks in the running round";
  for (sf::Device* d : {&a, &b}) EXPECT_TRUE(Journey::localPlayer(*d) && !Journey::localPlayer(*d)->playerKilled);
  ASSERT_FALSE(Journey::lastRender(c).cameras.empty());
  EXPECT_EQ(Journey::lastRender(c).cameras.front().objectName, "WelcomeCamera");
}

}  // namespace
}  // namespace sitefall::testing
