// What players see, hear and buy, played from input on the shipped game: two devices in a room
// on the real room service buy, fire and throw; the other device sees and hears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "match/bomb.h"
#include "platform/canvas/canvas.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "platform/anim/animation.h"
#include "platform/physics/physics.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

// The copy, on `viewer`, of the player `owner` plays, once it has a side.
PlayerNetwork* copyOf(sf::Device& viewer, sf::Device& owner) {
  PlayerNetwork* p = Journey::copyOf(viewer, owner);
  return p && p->teamWhoSelect ? p : nullptr;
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

// Escape closes the window a keyboard player opened, and the player moves again.
TEST(PlayJourney, EscapeClosesTheBuyMenuTheScoreboardAndTheOptions) {
  TwoPlayers p;
  ASSERT_TRUE(p.start("TDM")) << Journey::why(p.a) << Journey::why(p.b);
  Journey& j = p.j;
  sf::Device& a = p.a;
  j.step(30);
  struct Window {
    const char* what;
    std::function<void()> open;
    const char* shows;
  };
  const Window windows[] = {
      {"buy menu", [&] { j.pressKey(a, sf::Key::B); }, "Buy Menu"},
      {"scoreboard", [&] { j.pressKey(a, sf::Key::Tab); }, "Leave Room"},
      {"options", [&] { j.pressKey(a, sf::Key::Tab); j.clickWhenSeen(a, "Options", 30); }, "Graphics Quality"},
  };
  for (const Window& w : windows) {
    w.open();
    ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, w.shows); }, 30)) << w.what << "\n" << Journey::describeScreen(a);
    j.pressKey(a, sf::Key::Escape);
    j.step(3);
    EXPECT_FALSE(Journey::sees(a, w.shows)) << w.what << " stayed open\n" << Journey::describeScreen(a);
    const sf::Vec3 before = Journey::localPlayer(a)->transform().position();
    Journey::holdKey(a, sf::Key::W, true);
    j.step(30);
    Journey::holdKey(a, sf::Key::W, false);
    EXPECT_GT(sf::Vec3::distance(before, Journey::localPlayer(a)->transform().position()), 0.5f)
        << "the player cannot move after closing the " << w.what;
  }
}

// The buy time is 15 s from the spawn: a menu left open closes then, and does not open again.
TEST(PlayJourney, TheBuyMenuClosesWhenTheBuyTimeEnds) {
  TwoPlayers p;
  ASSERT_TRUE(p.start("TDM")) << Journey::why(p.a) << Journey::why(p.b);
  Journey& j = p.j;
  sf::Device& a = p.a;
  j.step(30);
  j.pressKey(a, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Buy Menu"); }, 30)) << Journey::describeScreen(a);
  EXPECT_TRUE(j.stepUntil([&] { return !Journey::sees(a, "Buy Menu"); }, 60 * 16)) << "the menu outlived the buy time";
  j.pressKey(a, sf::Key::B);
  j.step(10);
  EXPECT_FALSE(Journey::sees(a, "Buy Menu"));
  EXPECT_EQ(Journey::controller(a)->GetCash(), 1600);
}

TEST(PlayJourney, BuyAnSmgAGrenadeAndAFlashbangFireAndThrowWhileTheOtherDeviceWatches) {
  TwoPlayers p(/*touchA=*/true);
  ASSERT_TRUE(p.start("TDM")) << Journey::why(p.a) << Journey::why(p.b);
  Journey& j = p.j;
  sf::Device& a = p.a;
  sf::Device& b = p.b;
  j.step(30);
  const int cash = Journey::controller(a)->GetCash();
  ASSERT_EQ(cash, 1600);

  // The buy key opens the menu in the buy time; an SMG is bought and taken out.
  j.pressKey(a, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Buy Menu"); }, 30)) << Journey::describeScreen(a);
  ASSERT_TRUE(buy(j, a, "SMGs", "Rattler MP")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(a)) == "Rattler MP"; }, 60)) << held(Journey::localPlayer(a));
  EXPECT_EQ(Journey::controller(a)->GetCash(), cash - 1050);
  EXPECT_FALSE(Journey::sees(a, "Buy Menu"));  // a primary closes the menu
  EXPECT_TRUE(Journey::heardAny(a, "cash_register"));
  EXPECT_TRUE(Journey::heardAny(a, "take_in"));
  // Its name shows on the switch; the other device's copy of alice holds it too.
  EXPECT_TRUE(Journey::sees(a, "Rattler MP")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(copyOf(b, a)) == "Rattler MP"; }, 120)) << held(copyOf(b, a));

  // A grenade and a flashbang: the menu stays open after each.
  j.pressKey(a, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Buy Menu"); }, 30));
  ASSERT_TRUE(buy(j, a, "Equipment", "HE Grenade")) << Journey::describeScreen(a);
  j.step(5);
  EXPECT_EQ(Journey::controller(a)->GetCash(), cash - 1350);
  EXPECT_TRUE(Journey::sees(a, "Buy Menu"));
  ASSERT_TRUE(buy(j, a, "Equipment", "Flashbang")) << Journey::describeScreen(a);
  j.step(5);
  EXPECT_EQ(Journey::controller(a)->GetCash(), cash - 1550);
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

  // The flashbang: it flies visibly, bursts in front of the thrower, who is blinded (the view
  // whites out) and hears the bang.
  j.step(60);
  ASSERT_TRUE(j.tap(a, "FlashButton background")) << Journey::describeScreen(a);
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(a)) == "Flashbang"; }, 60));
  j.step(70);
  j.touchDown(a, firePoint);
  j.step(5);
  j.touchUp(a, firePoint);
  flying = false;
  for (int i = 0; i < 60 && !flying; ++i) {
    j.step();
    flying = Journey::drewMesh(a, "FlashBangThrown");
  }
  EXPECT_TRUE(flying) << "the thrown flashbang was never drawn";
  bool burst = false;
  for (int i = 0; i < 60 * 4 && !burst; ++i) {
    j.step();
    burst = Journey::drewMesh(a, "FlashEffect");
  }
  EXPECT_TRUE(burst) << "no flash drawn";
  EXPECT_TRUE(j.stepUntil([&] { return Journey::lastRender(a).whiteOut > 0.5f; }, 30));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(a, "flashbang"); }, 30));

  // On the desktop: bob buys a grenade, takes it out with 4, looks some 35 degrees up with the
  // mouse and throws with the fire button; it leaves along the view, not level.
  j.pressKey(b, sf::Key::B);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(b, "Buy Menu"); }, 30)) << Journey::describeScreen(b);
  ASSERT_TRUE(buy(j, b, "Equipment", "HE Grenade")) << Journey::describeScreen(b);
  j.pressKey(b, sf::Key::B);
  j.step(5);
  j.pressKey(b, sf::Key::Alpha4);
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(b)) == "HE Grenade"; }, 60)) << held(Journey::localPlayer(b));
  j.step(70);
  const sf::Transform& eye = *Journey::localPlayer(b)->playerWeapons->playerCamera;
  float dy = 8;
  for (int i = 0; i < 60 && eye.forward().y < 0.55f; ++i) {
    const float before = eye.forward().y;
    Journey::moveMouse(b, {0, dy});
    j.step();
    if (eye.forward().y < before) dy = -dy;  // whichever way the mouse's y looks up
  }
  ASSERT_GT(eye.forward().y, 0.5f);
  // A click over the view is the fire button: the pin comes out on the press, the grenade
  // leaves on the release.
  const sf::Vec2 mouse = b.input().mousePosition();  // where the look left it (no turn on the click)
  j.clickAt(b, {mouse.x, static_cast<float>(b.screen().height()) - mouse.y});
  float rise = -1;
  for (int i = 0; i < 60 && rise < 0; ++i) {
    j.step();
    if (sf::GameObject* g = b.find("Grenade2(Clone)"))
      if (auto* rb = g->getComponent<sf::Rigidbody>()) rise = rb->velocity().normalized().y;
  }
  EXPECT_GT(rise, 0.6f) << "thrown level, not along the view";
}

bool walkPath(Journey& j, sf::Device& d, std::initializer_list<sf::Vec3> points, float lastReach = 0.6f) {
  size_t i = 0;
  for (const sf::Vec3& p : points)
    if (!j.walkTo(d, p, ++i == points.size() ? lastReach : 1.0f)) return false;
  return true;
}

TEST(PlayJourney, TheCarrierPlantsWithTheUseKeyALateJoinerSeesTheBombAndTheDefuserDefusesIt) {
  Journey j;
  sf::Device& t = j.addReturningPlayer({.name = "tara"});
  sf::Device& ct = j.addReturningPlayer({.name = "colin"});
  ASSERT_TRUE(j.createRoomFromMenu(t, "NORMAL", nullptr, "Foundry")) << Journey::why(t);
  ASSERT_TRUE(j.quickJoinFromMenu(ct)) << Journey::why(ct);
  ASSERT_TRUE(j.chooseTeam(t, 2)) << Journey::why(t);
  ASSERT_TRUE(j.chooseTeam(ct, 1)) << Journey::why(ct);
  PlayerNetwork* carrier = Journey::localPlayer(t);
  // The only attacker carries the bomb: every device shows it on his back, his hand takes it.
  ASSERT_TRUE(j.stepUntil([&] { return settings(t).C4Who == carrier->MeName; }, 60 * 10));
  ASSERT_TRUE(j.stepUntil([&] { return held(Journey::localPlayer(t)).find("C4") != std::string::npos ||
                                       Journey::localPlayer(t)->playerWeapons->currentSelectedWeapon->fireType() ==
                                           FireType::C4; },
                          60 * 3))
      << held(Journey::localPlayer(t));
  ASSERT_TRUE(j.stepUntil([&] { return copyOf(ct, t) && copyOf(ct, t)->C4Box->activeSelf(); }, 120));
  j.stepSeconds(4.5);  // the start freeze

  // To site B along the east wall, then the Use key held for the plant time.
  ASSERT_TRUE(j.walkTo(t, {23, 0, 16})) << Journey::localPlayer(t)->transform().position().z;
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(t)->C4Tag; }, 30)) << "not in the site";
  const sf::Key use = settings(t).playerKeys[14];
  Journey::holdKey(t, use, true);
  // Meanwhile (before the plant completes at 3.1 s) the defender's device shows the carrier planting.
  const SoldierAnimation& planter = *copyOf(ct, t)->soldierAnimation;
  bool planting = false;
  for (int i = 0; i < 210; ++i) {
    j.step();
    if (i < 150) planting = planting || planter.soldierAnimationComponent->isPlaying(planter.C4Set.fire);
  }
  Journey::holdKey(t, use, false);
  EXPECT_TRUE(planting) << "the copy never played the planting clip";
  ASSERT_TRUE(j.stepUntil([&] { return t.find(bomb::kPlantedName) && ct.find(bomb::kPlantedName); }, 120))
      << Journey::why(t);
  EXPECT_TRUE(settings(t).C4on);
  EXPECT_TRUE(settings(ct).C4on);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(ct, "bomb_planted"); }, 10));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(ct, "bomb_beep"); }, 60 * 3));
  const sf::Vec3 bombAt = t.find(bomb::kPlantedName)->transform().position();
  // The planted model is what the planter looks down at.
  bool drawn = false;
  for (int i = 0; i < 120 && !drawn; ++i) {
    Journey::moveMouse(t, {0, -20});
    j.step();
    drawn = Journey::drewMesh(t, "C4Planted");
  }
  EXPECT_TRUE(drawn) << "the planted bomb was never drawn";

  // A player who joins now gets the planted bomb, counting down where the others' is.
  sf::Device& late = j.addReturningPlayer({.name = "lena"});
  ASSERT_TRUE(j.quickJoinFromMenu(late)) << Journey::why(late);
  ASSERT_TRUE(j.stepUntil([&] { return late.find(bomb::kPlantedName) != nullptr; }, 120)) << "no bomb for the joiner";
  EXPECT_TRUE(settings(late).C4on);
  const C4* joinersBomb = late.find(bomb::kPlantedName)->getComponent<C4>();
  const C4* plantersBomb = t.find(bomb::kPlantedName)->getComponent<C4>();
  EXPECT_NEAR(joinersBomb->bombTime, plantersBomb->bombTime, 0.02f);
  EXPECT_LT(sf::Vec3::distance(late.find(bomb::kPlantedName)->transform().position(), bombAt), 0.01f);

  // The defender walks round by the south side and holds the Use key at the bomb.
  ASSERT_TRUE(walkPath(j, ct, {{-20, 0, -7}, {22, 0, -7}, {23, 0, 12}, {bombAt.x, 0, bombAt.z}}, 0.8f))
      << Journey::localPlayer(ct)->transform().position().x;
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(ct)->DiffuseTag; }, 30)) << "not at the bomb";
  Journey::holdKey(ct, use, true);
  j.stepSeconds(6.5);
  Journey::holdKey(ct, use, false);
  for (sf::Device* d : {&t, &ct, &late})
    EXPECT_TRUE(j.stepUntil([&] { return settings(*d).WinTeam == "Counter"; }, 60)) << settings(*d).WinTeam;
  EXPECT_TRUE(Journey::heardAny(ct, "DiffuseTake"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(t, "Diffuse"); }, 60 * 3));
  EXPECT_TRUE(j.stepUntil([&] { return late.find(bomb::kPlantedName) == nullptr; }, 60));
}

// Turns the local player (yaw only) to face `target`.
void faceTowards(Journey& j, sf::Device& d, sf::Vec3 target, int frames = 30) {
  for (int i = 0; i < frames; ++i) {
    PlayerNetwork* me = Journey::localPlayer(d);
    if (!me) return;
    const sf::Vec3 p = me->transform().position();
    float err = std::atan2(target.x - p.x, target.z - p.z) * 57.29578f - me->transform().eulerAngles().y;
    while (err > 180) err -= 360;
    while (err < -180) err += 360;
    Journey::moveMouse(d, {0.7f * err / (0.1f * settings(d).mouseSensitivity), 0});
    j.step();
  }
}

// Shots this device's own weapon sounded (not the copies of other players).
size_t ownShots(sf::Device& d, const std::string& clip) {
  size_t n = 0;
  for (const sf::AudioEvent& e : Journey::heard(d, clip)) n += e.source == "FirstPersonWeapons" ? 1 : 0;
  return n;
}

sf::Color crosshair(sf::Device& d) {
  sf::GameObject* bar = d.find("Crosshair 0");
  const auto* image = bar ? bar->getComponent<sf::canvas::Image>() : nullptr;
  return image ? image->color : sf::Color::black();
}

TEST(PlayJourney, AnEnemyUnderTheCrosshairTurnsItRedAndFiresUnlessAutoFireIsOffInTheOptions) {
  Journey j;
  sf::Device& t = j.addReturningPlayer({.name = "tara"});
  sf::Device& on = j.addReturningPlayer({.name = "colin"});
  sf::Device& off = j.addReturningPlayer({.name = "oscar"});
  // One defender switches auto-fire off in the options window at the main menu.
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(off, "OPTIONS"); }, 600)) << Journey::describeScreen(off);
  ASSERT_TRUE(j.click(off, "OPTIONS"));
  ASSERT_TRUE(j.clickWhenSeen(off, "AUTO-FIRE", 60)) << Journey::describeScreen(off);
  j.step(2);
  EXPECT_EQ(sf::prefs(off).getInt(prefkeys::AutoFire, 1), 0);
  EXPECT_EQ(sf::prefs(on).getInt(prefkeys::AutoFire, prefkeys::kDefaultAutoFire), 1);  // the default
  ASSERT_TRUE(j.click(off, "Save"));
  j.step(5);
  ASSERT_FALSE(Journey::sees(off, "AUTO-FIRE")) << Journey::describeScreen(off);

  ASSERT_TRUE(j.createRoomFromMenu(t, "NORMAL", nullptr, "Foundry")) << Journey::why(t);
  ASSERT_TRUE(j.quickJoinFromMenu(on)) << Journey::why(on);
  ASSERT_TRUE(j.quickJoinFromMenu(off)) << Journey::why(off);
  ASSERT_TRUE(j.chooseTeam(t, 2));
  ASSERT_TRUE(j.chooseTeam(on, 1));
  ASSERT_TRUE(j.chooseTeam(off, 1));
  j.stepSeconds(4.5);  // the start freeze
  // The attacker stands at the east end of the south lane, the defenders at its west end.
  ASSERT_TRUE(j.walkTo(t, {18, 0, -7}));
  ASSERT_TRUE(j.walkTo(on, {-18, 0, -6.3f}));
  ASSERT_TRUE(j.walkTo(off, {-18, 0, -8.7f}));
  const sf::Vec3 target = Journey::localPlayer(t)->transform().position();
  const std::string shot = Journey::localPlayer(on)->playerWeapons->currentSelectedWeapon->wSettings->fireSound;
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(crosshair(on), sf::Color::yellow());

  // Auto-fire off: the crosshair turns red on the enemy, and nothing fires. The carrier's
  // bomb shows on his back.
  const size_t offBefore = ownShots(off, shot);
  faceTowards(j, off, target, 60);
  EXPECT_EQ(crosshair(off), sf::Color::red());
  EXPECT_EQ(ownShots(off, shot), offBefore);
  EXPECT_TRUE(Journey::drewMesh(off, "C4Carried"));

  // Auto-fire on (the default): red, and the weapon fires by itself (until the enemy falls).
  const size_t onBefore = ownShots(on, shot);
  bool redWhenFiring = false;
  for (int i = 0; i < 60 && ownShots(on, shot) == onBefore; ++i) {
    faceTowards(j, on, target, 1);
    redWhenFiring = crosshair(on) == sf::Color::red();
  }
  EXPECT_GT(ownShots(on, shot), onBefore) << "auto-fire never fired";
  EXPECT_TRUE(redWhenFiring);
  // Its bullets reach the body: the hit marker shows at the crosshair, blood at the hit.
  bool marker = false, blood = false;
  for (int i = 0; i < 90 && !(marker && blood); ++i) {
    faceTowards(j, on, target, 1);
    marker = marker || Journey::sees(on, "\xC3\x97");
    blood = blood || Journey::drewMesh(on, "BloodImpact");
  }
  EXPECT_TRUE(marker) << "no hit marker";
  EXPECT_TRUE(blood) << "no blood drawn";
  // Looking away gives the yellow crosshair back.
  faceTowards(j, on, {-18, 0, 20}, 30);
  EXPECT_EQ(crosshair(on), sf::Color::yellow());
}

// The other device sees a player run: its copy follows the owner's path, a little behind,
// without jumps, and stands where the owner stopped (the stream is quantised and sent as
// keyframes and deltas; docs/protocol.md "State streams").
TEST(PlayJourney, ARunningPlayerIsSeenToRunSmoothlyOnTheOtherDeviceAndStopsWhereHeStopped) {
  TwoPlayers p;
  ASSERT_TRUE(p.start("TDM")) << Journey::why(p.a) << Journey::why(p.b);
  Journey& j = p.j;
  j.stepSeconds(5);  // the start-of-life freeze is over
  PlayerNetwork* me = Journey::localPlayer(p.a);
  PlayerNetwork* seen = copyOf(p.b, p.a);
  ASSERT_TRUE(me && seen);
  ASSERT_LT(sf::Vec3::distance(seen->transform().position(), me->transform().position()), 0.02f);

  std::vector<sf::Vec3> path{me->transform().position()};
  std::vector<sf::Vec3> copy{seen->transform().position()};
  const sf::Key forward = settings(p.a).playerKeys[6];
  Journey::holdKey(p.a, forward, true);
  for (int i = 0; i < 150; ++i) {
    j.step();
    if (i == 90) Journey::holdKey(p.a, forward, false);
    path.push_back(me->transform().position());
    copy.push_back(seen->transform().position());
  }
  j.stepSeconds(1);
  const sf::Vec3 stopped = me->transform().position();
  ASSERT_GT(sf::Vec3::distance(path.front(), stopped), 2.0f) << "the player did not run";

  // Every place the copy took lies on the owner's path (within 2 cm: the wire keeps 4 mm), and
  // no frame moves it further than the owner's fastest frame (and a little).
  float fastest = 0;
  for (std::size_t i = 1; i < path.size(); ++i) fastest = std::max(fastest, sf::Vec3::distance(path[i], path[i - 1]));
  for (std::size_t i = 0; i < copy.size(); ++i) {
    float nearest = 1e9f;
    for (std::size_t k = 1; k < path.size(); ++k) {
      const sf::Vec3 a = path[k - 1], ab = path[k] - path[k - 1];
      const float len2 = sf::Vec3::dot(ab, ab);
      const float t = len2 > 0 ? std::clamp(sf::Vec3::dot(copy[i] - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
      nearest = std::min(nearest, sf::Vec3::distance(copy[i], a + ab * t));
    }
    EXPECT_LT(nearest, 0.02f) << "frame " << i;
    if (i > 0) EXPECT_LT(sf::Vec3::distance(copy[i], copy[i - 1]), fastest * 1.5f + 0.01f) << "frame " << i;
  }
  EXPECT_GT(sf::Vec3::distance(copy.front(), copy.back()), 1.5f) << "the copy did not run";
  EXPECT_LT(sf::Vec3::distance(seen->transform().position(), stopped), 0.02f);
}

}  // namespace
}  // namespace sitefall::testing
