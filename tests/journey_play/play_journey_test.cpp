// What players see, hear and buy, played from input on the shipped game: two devices in a room
// on the real room service buy, fire and throw; the other device sees and hears it.
#include <gtest/gtest.h>

#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "platform/anim/animation.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

RoomController& controller(sf::Device& d) { return *settings(d).rc.get(); }

// The copy, on `viewer`, of the player `owner` plays.
PlayerNetwork* copyOf(sf::Device& viewer, sf::Device& owner) {
  PlayerNetwork* me = Journey::localPlayer(owner);
  RoomController* rc = settings(viewer).rc.get();
  if (!me || !rc) return nullptr;
  for (const auto& p : rc->otherPlayers)
    if (p && p->MeName == me->MeName && p->teamWhoSelect) return p.get();
  return nullptr;
}

std::string held(const PlayerNetwork* p) {
  const FPSWeapon* w = p && p->playerWeapons ? p->playerWeapons->currentSelectedWeapon.get() : nullptr;
  return w ? w->gameObject().name() : std::string("(nothing)");
}

// Two players in a team-mode room, each spawned on a side.
struct TwoPlayers {
  Journey j;
  sf::Device& a;
  sf::Device& b;
  explicit TwoPlayers(bool touchA = false)
      : a(j.addReturningPlayer({.name = "alice", .touch = touchA})), b(j.addReturningPlayer({.name = "bob"})) {}
  bool start(const char* mode) {
    return j.createRoomFromMenu(a, mode) && j.quickJoinFromMenu(b) && j.chooseTeam(a, 1) && j.chooseTeam(b, 2);
  }
};

// The buy menu row of a weapon: the name label lies on the row's button.
bool buy(Journey& j, sf::Device& d, const char* section, const char* weapon) {
  if (!j.clickWhenSeen(d, section, 30)) return false;
  j.step(2);
  const auto row = Journey::find(d, weapon);
  if (!row) return false;
  j.clickAt(d, {row->rect.x + row->rect.width / 2, row->rect.y + row->rect.height / 2});
  return true;
}

TEST(PlayJourney, BuyAnSmgAndAGrenadeFireAndThrowWhileTheOtherDeviceWatches) {
  TwoPlayers p(/*touchA=*/true);
  ASSERT_TRUE(p.start("TDM")) << Journey::why(p.a) << Journey::why(p.b);
  Journey& j = p.j;
  sf::Device& a = p.a;
  sf::Device& b = p.b;
  j.step(30);
  const int cash = controller(a).GetCash();
  ASSERT_EQ(cash, 1600);

  // The buy key opens the menu in the buy time; an SMG is bought and taken out.
  j.pressKey(a, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Buy Menu"); }, 30)) << Journey::describeScreen(a);
  ASSERT_TRUE(buy(j, a, "SMGs", "Sparrow 45")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(a)) == "Sparrow 45"; }, 60)) << held(Journey::localPlayer(a));
  EXPECT_EQ(controller(a).GetCash(), cash - 1200);
  EXPECT_FALSE(Journey::sees(a, "Buy Menu"));  // a primary closes the menu
  EXPECT_TRUE(Journey::heardAny(a, "cash_register"));
  EXPECT_TRUE(Journey::heardAny(a, "take_in"));
  // Its name shows on the switch; the other device's copy of alice holds it too.
  EXPECT_TRUE(Journey::sees(a, "Sparrow 45")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(copyOf(b, a)) == "Sparrow 45"; }, 120)) << held(copyOf(b, a));

  // A grenade: the menu stays open after it.
  j.pressKey(a, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Buy Menu"); }, 30));
  ASSERT_TRUE(buy(j, a, "Equipment", "HE Grenade")) << Journey::describeScreen(a);
  j.step(5);
  EXPECT_EQ(controller(a).GetCash(), cash - 1500);
  EXPECT_TRUE(Journey::sees(a, "Buy Menu"));
  j.pressKey(a, sf::Key::B);
  j.step(5);
  ASSERT_FALSE(Journey::sees(a, "Buy Menu"));
  j.step(60);

  // Fire: the shot sounds here and on the other device, whose copy of alice plays its fire
  // clip; the muzzle flash and the tracer are drawn.
  const auto fire = Journey::findNamed(a, "Fire button background");
  ASSERT_TRUE(fire) << Journey::describeScreen(a);
  const sf::Vec2 firePoint{fire->rect.x + fire->rect.width / 2, fire->rect.y + fire->rect.height / 2};
  PlayerNetwork* seen = copyOf(b, a);
  ASSERT_TRUE(seen && seen->soldierAnimation && seen->soldierAnimation->soldierAnimationComponent);
  const SoldierAnimation& body = *seen->soldierAnimation;
  j.touchDown(a, firePoint);
  bool flash = false, tracer = false, bodyFires = false;
  for (int i = 0; i < 40; ++i) {
    j.step();
    flash = flash || Journey::drewMesh(a, "MuzzleFlash");
    tracer = tracer || Journey::drewMesh(a, "Tracer");
    bodyFires = bodyFires || (body.currentWeaponAnimationSet &&
                              body.soldierAnimationComponent->isPlaying(body.currentWeaponAnimationSet->fire));
  }
  j.touchUp(a, firePoint);
  j.step(30);
  const std::string shot = Journey::localPlayer(a)->playerWeapons->currentSelectedWeapon->wSettings->fireSound;
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(Journey::heardAny(a, shot)) << shot;
  EXPECT_TRUE(flash);
  EXPECT_TRUE(tracer);
  EXPECT_TRUE(Journey::heardAny(b, shot)) << shot;
  EXPECT_TRUE(bodyFires) << "the copy never played its fire clip";

  // Throw: the grenade button takes it out, a press and release of fire throws it. It flies
  // visibly on both devices and explodes with its sound.
  ASSERT_TRUE(j.tap(a, "Grenadebutton background")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(a)) == "HE Grenade"; }, 60));
  j.step(70);  // taken out
  j.touchDown(a, firePoint);
  j.step(5);
  j.touchUp(a, firePoint);
  bool flying = false;
  for (int i = 0; i < 60 && !flying; ++i) {
    j.step();
    flying = Journey::drewMesh(a, "GrenadeThrown");
  }
  EXPECT_TRUE(flying) << "the thrown grenade was never drawn";
  EXPECT_TRUE(j.stepUntil([&] { return b.find("Grenade1(Clone)") != nullptr; }, 60)) << "the copy threw nothing";
  bool blast = false;
  for (int i = 0; i < 60 * 4 && !blast; ++i) {
    j.step();
    blast = Journey::drewMesh(a, "GrenadeExplosion");
  }
  EXPECT_TRUE(blast) << "no explosion drawn";
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(a, "grenade_explode"); }, 10));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(b, "grenade_explode"); }, 120));
}

}  // namespace
}  // namespace sitefall::testing
