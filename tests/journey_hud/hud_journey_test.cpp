// The HUD, the controls and the rounds as players meet them, played from input on the shipped
// game: several devices in a room on the real room service chat with the chat keys, switch
// weapons with the number keys, press HUD buttons without shooting, lose the service, watch a
// team mate after death and see kills in their feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "hud/multiplayer_chat.h"
#include "shared/pointer_routing.h"
#include "hud/room_ui.h"
#include "match/room_controller.h"
#include "player/fps_mouse_look.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/game_settings.h"
#include "platform/physics/physics_world.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

const FPSWeapon* inHand(sf::Device& d) {
  const PlayerNetwork* p = Journey::localPlayer(d);
  return p && p->playerWeapons ? p->playerWeapons->currentSelectedWeapon.get() : nullptr;
}
std::string held(sf::Device& d) {
  const FPSWeapon* w = inHand(d);
  return w ? w->gameObject().name() : std::string("(nothing)");
}
// The name of the weapon in a slot list of the local player's inventory.
std::string weaponIn(sf::Device& d, std::vector<WeaponSet> PlayerWeapons::*list, int PlayerWeapons::*selected) {
  const PlayerNetwork* p = Journey::localPlayer(d);
  if (!p || !p->playerWeapons) return {};
  const PlayerWeapons& w = *p->playerWeapons;
  const auto& l = w.*list;
  const int i = w.*selected;
  return i >= 0 && i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)].name : std::string();
}
// What the HUD shows as the secondary weapon's "clip / reserve".
std::string ammoShown(sf::Device& d) {
  const auto c = Journey::findNamed(d, "Gun1Ammo");
  return c ? c->text : std::string();
}

// A name drawn over a player's head (the HUD's name labels).
bool seesNameLabel(sf::Device& d, const std::string& nick) {
  for (const SeenControl& c : Journey::seen(d))
    if (c.name.rfind("NameLabel", 0) == 0 && c.text == nick) return true;
  return false;
}

// The shooter aims at the victim's body as its own screen shows it and fires until the victim
// falls (on the victim's own device); reloads when the clip is empty.
bool shootUntilDead(Journey& j, sf::Device& shooter, sf::Device& victim, int maxShots = 120) {
  return j.shootUntil(
      shooter, victim,
      [&] {
        const PlayerNetwork* me = Journey::localPlayer(victim);
        return me && me->playerKilled;
      },
      maxShots);
}

// A buy-menu row pressed: the section's button, then the row whose name label is `weapon`.
bool buy(Journey& j, sf::Device& d, const char* section, const char* weapon) {
  if (!j.clickWhenSeen(d, section, 30)) return false;
  j.step(2);
  const auto row = Journey::find(d, weapon);
  if (!row) return false;
  j.clickAt(d, row->rect.center());
  return true;
}

// Two players walk towards each other, each keeping the other in view, until they are `near`.
bool meet(Journey& j, sf::Device& a, sf::Device& b, float near, int maxFrames = 60 * 30) {
  PlayerNetwork* bSeen = Journey::copyOf(a, b);
  PlayerNetwork* aSeen = Journey::copyOf(b, a);
  if (!aSeen || !bSeen) {
    std::cerr << "meet: no copies\n";
    return false;
  }
  const auto eyeLevel = [](PlayerNetwork* p) { return p->transform().position() + sf::Vec3{0, 1.7f, 0}; };
  Journey::holdKey(a, sf::Key::W, true);
  Journey::holdKey(b, sf::Key::W, true);
  bool met = false;
  for (int i = 0; i < maxFrames && !met; i += 4) {
    j.aimAt(a, [&] { return eyeLevel(bSeen); }, 2);
    j.aimAt(b, [&] { return eyeLevel(aSeen); }, 2);
    j.step(2);
    if (!Journey::localPlayer(a) || !Journey::localPlayer(b)) {
      std::cerr << "meet: a player went; status " << Journey::controller(a)->currentGameStatus << " scores "
                << Journey::controller(a)->teamANormalScore << ":" << Journey::controller(a)->teamBNormalScore << "\n"
                << Journey::why(a);
      break;
    }
    met = sf::Vec3::distance(Journey::localPlayer(a)->transform().position(),
                             Journey::localPlayer(b)->transform().position()) < near;
  }
  Journey::holdKey(a, sf::Key::W, false);
  Journey::holdKey(b, sf::Key::W, false);
  j.step(10);
  return met;
}

// Picks a side on the scoreboard's joining window by its caption; in bomb mode the player then
// waits for the next round instead of spawning at once.
bool pickSide(Journey& j, sf::Device& d, int team) {
  return j.clickWhenSeen(d, team == 1 ? "Counter" : "Terorist", 60 * 10);
}

// Three players in one room: alice and carol on Counter, bob on Terorist.
struct Three {
  Journey j;
  sf::Device& a;
  sf::Device& b;
  sf::Device& c;
  explicit Three(bool touchCarol = false)
      : a(j.addReturningPlayer({.name = "alice"})),
        b(j.addReturningPlayer({.name = "bob"})),
        c(j.addReturningPlayer({.name = "carol", .touch = touchCarol})) {}
  bool enter(const char* mode) {
    return j.createRoomFromMenu(a, mode) && j.quickJoinFromMenu(b) && j.quickJoinFromMenu(c);
  }
};

TEST(HudJourney, ChatWithTheAllAndTeamChatKeysAndTheChatButton) {
  Three p(/*touchCarol=*/true);
  ASSERT_TRUE(p.enter("TDM")) << Journey::why(p.a) << Journey::why(p.b) << Journey::why(p.c);
  Journey& j = p.j;
  // The team choice runs the online check (its outcome is only logged).
  const size_t checks = p.a.log().count("reklamı gösterme") + p.a.log().count("reklam gösteriliyor sorun yok.");
  ASSERT_TRUE(j.chooseTeam(p.a, 1)) << Journey::why(p.a);
  ASSERT_TRUE(j.chooseTeam(p.b, 2)) << Journey::why(p.b);
  ASSERT_TRUE(j.chooseTeam(p.c, 1)) << Journey::why(p.c);
  j.step(30);
  EXPECT_EQ(p.a.log().count("antiterorist seçildi reklam çıkar."), 1u);
  EXPECT_EQ(p.a.log().count("reklamı gösterme") + p.a.log().count("reklam gösteriliyor sorun yok."), checks + 1);

  // All Chat (T): a keyboard types the key's letter in the same frame; it is not part of the
  // line. Return sends the line to everyone.
  Journey::holdKey(p.a, sf::Key::T, true);
  p.a.input().queueText("t");
  j.step(2);
  Journey::holdKey(p.a, sf::Key::T, false);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(p.a, "Send").has_value(); }, 10)) << Journey::describeScreen(p.a);
  j.type(p.a, "hello all");
  j.pressKey(p.a, sf::Key::Return);
  for (sf::Device* d : {&p.a, &p.b, &p.c})
    EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(*d, ": hello all"); }, 60)) << Journey::describeScreen(*d);
  EXPECT_FALSE(Journey::seesPart(p.b, "thello"));
  EXPECT_FALSE(Journey::find(p.a, "Send").has_value()) << "the input stays open after Return";

  // Team Chat (Y): carol, alice's team mate, sees the line marked [T]; bob does not.
  j.pressKey(p.a, sf::Key::Y);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(p.a, "Send").has_value(); }, 10));
  j.type(p.a, "rush B");
  j.pressKey(p.a, sf::Key::Return);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(p.c, ": rush B"); }, 60)) << Journey::describeScreen(p.c);
  EXPECT_TRUE(Journey::seesPart(p.c, "[T]"));
  EXPECT_TRUE(Journey::seesPart(p.a, ": rush B"));
  j.step(60);
  EXPECT_FALSE(Journey::seesPart(p.b, "rush B")) << Journey::describeScreen(p.b);

  // On the phone the chat button opens the input and, pressed again, sends what was typed.
  ASSERT_TRUE(j.tap(p.c, "Chats")) << Journey::describeScreen(p.c);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::find(p.c, "Send").has_value(); }, 10)) << Journey::describeScreen(p.c);
  j.type(p.c, "on my way");
  ASSERT_TRUE(j.tap(p.c, "Chats"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::seesPart(p.b, ": on my way"); }, 60)) << Journey::describeScreen(p.b);
  EXPECT_FALSE(Journey::find(p.c, "Send").has_value());
}

TEST(HudJourney, NumberKeysSwitchWeaponsAndHudButtonsTakeTheirOwnClicks) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  sf::Device& b = j.addReturningPlayer({.name = "bob"});
  ASSERT_TRUE(j.createRoomFromMenu(a, "TDM") && j.quickJoinFromMenu(b)) << Journey::why(a) << Journey::why(b);
  ASSERT_TRUE(j.chooseTeam(a, 1) && j.chooseTeam(b, 2)) << Journey::why(a) << Journey::why(b);
  j.step(70);  // the first weapon is taken out

  // A desktop shows no touch pad or action buttons; the weapon slots stay as displays.
  EXPECT_FALSE(Journey::findNamed(a, "Fire button background").has_value()) << Journey::describeScreen(a);
  EXPECT_FALSE(Journey::findNamed(a, "Moviment Circle").has_value());
  EXPECT_TRUE(Journey::findNamed(a, "Gun1 Weapon Background").has_value());

  // Without a primary, "Special Weapon" (1) takes the knife and "Secondary Weapon" (2) the pistol.
  const std::string knife = weaponIn(a, &PlayerWeapons::specialWeapons, &PlayerWeapons::selectedSpecial);
  const std::string pistol = weaponIn(a, &PlayerWeapons::secondaryWeapons, &PlayerWeapons::selectedSecondary);
  ASSERT_FALSE(knife.empty());
  ASSERT_FALSE(pistol.empty());
  j.pressKey(a, sf::Key::Alpha1);
  EXPECT_TRUE(j.stepUntil([&] { return held(a) == knife; }, 30)) << held(a);
  j.pressKey(a, sf::Key::Alpha2);
  EXPECT_TRUE(j.stepUntil([&] { return held(a) == pistol; }, 30)) << held(a);
  j.pressKey(a, sf::Key::Alpha1);
  EXPECT_TRUE(j.stepUntil([&] { return held(a) == knife; }, 30)) << held(a);
  j.pressKey(a, sf::Key::Alpha2);
  ASSERT_TRUE(j.stepUntil([&] { return held(a) == pistol; }, 30)) << held(a);
  j.step(70);

  // A click on the pause button opens the scoreboard and fires nothing.
  const std::string fireSound = inHand(a)->wSettings->fireSound;
  ASSERT_FALSE(fireSound.empty());
  const std::string full = ammoShown(a);
  ASSERT_FALSE(full.empty()) << Journey::describeScreen(a);
  const float W = static_cast<float>(a.screen().width());
  j.clickAt(a, {std::floor(W / 2) * 1.9f + 15, 22});
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(a, "Leave Room"); }, 10)) << Journey::describeScreen(a);
  j.step(20);
  EXPECT_EQ(ammoShown(a), full);
  EXPECT_FALSE(Journey::heardAny(a, fireSound));

  // Closed again, a click in the view is a shot.
  j.pressKey(a, sf::Key::Tab);
  ASSERT_TRUE(j.stepUntil([&] { return !Journey::sees(a, "Leave Room"); }, 10));
  j.step(5);
  j.clickAt(a, {W / 2, static_cast<float>(a.screen().height()) / 2});
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heardAny(a, fireSound); }, 20));
  j.step(10);
  EXPECT_NE(ammoShown(a), full);

  // With the mouse as a finger (--touch), a click on the jump button jumps and does not shoot.
  b.input().setMouseActsAsTouch(true);
  j.step(3);
  const auto jump = Journey::findNamed(b, "Jump button background");
  ASSERT_TRUE(jump) << Journey::describeScreen(b);
  const std::string bobsSound = inHand(b)->wSettings->fireSound;
  const size_t shotsHeard = Journey::heard(b, bobsSound).size();  // alice's shot is among them
  const std::string bobsAmmo = ammoShown(b);
  ASSERT_FALSE(bobsAmmo.empty());
  j.clickAt(b, jump->rect.center());
  j.step(20);
  EXPECT_EQ(Journey::heard(b, bobsSound).size(), shotsHeard);
  EXPECT_EQ(ammoShown(b), bobsAmmo);
}

TEST(HudJourney, TheServiceStopsMidMatchAndThePlayersAreToldAndSentToTheMenu) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  sf::Device& b = j.addReturningPlayer({.name = "bob"});
  ASSERT_TRUE(j.createRoomFromMenu(a, "TDM") && j.quickJoinFromMenu(b)) << Journey::why(a) << Journey::why(b);
  ASSERT_TRUE(j.chooseTeam(a, 1) && j.chooseTeam(b, 2)) << Journey::why(a) << Journey::why(b);
  j.step(30);
  ASSERT_TRUE(Journey::seesPart(a, "$ ")) << Journey::describeScreen(a);

  j.stopService();
  // The game cannot tell a service that is gone from a network that is: it tries to take its
  // seat back for the time the service would hold it, then gives up.
  for (sf::Device* d : {&a, &b})
    EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(*d, "Connection lost. Reconnecting..."); }, 60 * 6))
        << Journey::describeScreen(*d);
  for (sf::Device* d : {&a, &b}) {
    EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(*d, "Connection to the server lost."); }, 60 * 70))
        << Journey::describeScreen(*d);
    // The match is over for this device: no HUD, no clock running on.
    EXPECT_FALSE(Journey::seesPart(*d, "$ ")) << Journey::describeScreen(*d);
  }
  for (sf::Device* d : {&a, &b})
    EXPECT_TRUE(j.stepUntil([&] { return Journey::scene(*d) == "MainMenu"; }, 60 * 20)) << Journey::scene(*d);
}

// Bomb mode: the first round ends when the late sides are counted out, then everyone spawns.
// bob shoots alice; the kill shows in every device's kill feed with the weapon's picture, and
// alice, out until the next round, watches her living team mate carol.
TEST(HudJourney, AKillShowsInEveryFeedAndTheDeadWatchATeamMate) {
  Three p;
  ASSERT_TRUE(p.enter("NORMAL")) << Journey::why(p.a) << Journey::why(p.b) << Journey::why(p.c);
  Journey& j = p.j;
  // Before any side is chosen the overview camera shows the map, not black.
  const sf::CameraView* welcome = Journey::viewOf(p.a);
  ASSERT_NE(welcome, nullptr) << "nothing rendered before the team choice";
  EXPECT_EQ(welcome->objectName, "WelcomeCamera");
  EXPECT_FALSE(welcome->meshes.empty());

  ASSERT_TRUE(j.chooseTeam(p.a, 1)) << Journey::why(p.a);
  j.stepSeconds(8);  // past the first seconds of the match, when nobody can be counted out
  // bob and carol arrive: the round alice had alone ends without a winner, the next is theirs.
  ASSERT_TRUE(pickSide(j, p.b, 2) && pickSide(j, p.c, 1));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(p.a)->currentGameStatus == 3; }, 60 * 5));
  ASSERT_TRUE(j.stepUntil(
      [&] {
        return Journey::localPlayer(p.a) && Journey::localPlayer(p.b) && Journey::localPlayer(p.c) &&
               Journey::controller(p.a)->currentGameStatus == 0;
      },
      60 * 20))
      << Journey::describeScreen(p.b);
  EXPECT_EQ(Journey::controller(p.a)->teamANormalScore + Journey::controller(p.a)->teamBNormalScore, 0);
  // Team mates see each other's names over their heads; the other side's stay hidden.
  j.stepSeconds(6);  // the spawn shield is over
  PlayerNetwork* carolSeen = Journey::copyOf(p.a, p.c);
  ASSERT_NE(carolSeen, nullptr);
  j.aimAt(p.a, [&] { return carolSeen->transform().position() + sf::Vec3{0, 1.2f, 0}; });
  j.step(2);
  EXPECT_TRUE(seesNameLabel(p.a, Journey::localPlayer(p.c)->MeName)) << Journey::describeScreen(p.a);
  EXPECT_FALSE(seesNameLabel(p.a, Journey::localPlayer(p.b)->MeName));
  EXPECT_FALSE(seesNameLabel(p.b, Journey::localPlayer(p.a)->MeName));

  // bob carries the bomb; "Secondary Weapon" (2) takes his pistol out. Its slot shows the
  // pistol's own picture, the one the buy menu shows for it.
  j.pressKey(p.b, sf::Key::Alpha2);
  j.step(70);
  const PlayerWeapons* bobsWeapons = Journey::localPlayer(p.b)->playerWeapons.get();
  ASSERT_NE(bobsWeapons, nullptr);
  const WeaponSet& pistol = bobsWeapons->secondaryWeapons.at(static_cast<size_t>(bobsWeapons->selectedSecondary));
  ASSERT_NE(pistol.gunPreview, nullptr);
  const std::string pistolPicture = pistol.gunPreview->name;
  // (The switch banner above the slots shows the same picture for a moment.)
  const float slotRow = static_cast<float>(p.b.screen().height()) - 130;
  const auto drawn = Journey::picturesDrawn(p.b, pistolPicture);
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const sf::Rect& r) { return r.y > slotRow; }))
      << "the pistol's slot shows another picture";

  const std::string victimName = Journey::localPlayer(p.a)->MeName;
  ASSERT_TRUE(shootUntilDead(j, p.b, p.a)) << "bob never brought alice down";
  const std::string weapon = inHand(p.b) ? inHand(p.b)->weaponName : std::string();
  for (sf::Device* d : {&p.a, &p.b, &p.c}) {
    // The row: killer, the weapon's picture, victim.
    EXPECT_TRUE(j.stepUntil(
        [&] {
          const auto& rows = Journey::controller(*d)->actionWeaponsReports;
          return !rows.empty() && rows.back().rightText == victimName;
        },
        60))
        << d->config().name;
    j.step(2);
    EXPECT_TRUE(Journey::seesPart(*d, Journey::localPlayer(p.b)->MeName)) << Journey::describeScreen(*d);
    const auto* pass = sf::gui::GuiSystem::of(*d).repaint();
    ASSERT_NE(pass, nullptr);
    bool picture = false;
    for (const auto& w : pass->widgets)
      picture = picture || (w.kind == sf::gui::WidgetKind::Texture && w.image && w.image->name == pistolPicture &&
                            w.rect.y < 200 && w.rect.x > static_cast<float>(d->screen().width()) / 2);
    EXPECT_TRUE(picture) << "no picture of the pistol in the feed of " << d->config().name;
  }

  // alice watches carol: her view is the overview camera close to carol, drawing the map.
  ASSERT_TRUE(j.stepUntil(
      [&] {
        const sf::CameraView* v = Journey::viewOf(p.a);
        const PlayerNetwork* carol = Journey::copyOf(p.a, p.c);
        return v && carol && v->objectName == "WelcomeCamera" &&
               sf::Vec3::distance(v->position, carol->transform().position()) < 8;
      },
      60 * 3))
      << (Journey::viewOf(p.a) ? Journey::viewOf(p.a)->objectName : std::string("no view"));
  EXPECT_FALSE(Journey::viewOf(p.a)->meshes.empty());
}

// Bomb mode: the last Counter and the last Terorist throw their grenades at each other's feet
// in the same moment and both fall. The round ends without a winner, every device says so,
// and the next round brings both back.
TEST(HudJourney, BothSidesFallingAtOnceIsADrawAndEveryoneRespawns) {
  Journey j;
  sf::Device& a = j.addReturningPlayer({.name = "alice"});
  sf::Device& b = j.addReturningPlayer({.name = "bob"});
  // Both have switched auto-fire off in their options: they walk up to each other unharmed.
  for (sf::Device* d : {&a, &b}) sf::prefs(*d).setInt(prefkeys::AutoFire, 0);
  ASSERT_TRUE(j.createRoomFromMenu(a, "NORMAL") && j.quickJoinFromMenu(b)) << Journey::why(a) << Journey::why(b);
  ASSERT_TRUE(j.chooseTeam(a, 1)) << Journey::why(a);
  j.stepSeconds(8);
  ASSERT_TRUE(pickSide(j, b, 2));
  // bob's arrival ends the round alice had alone, without a winner; both play the next one.
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(a)->currentGameStatus == 3; }, 60 * 5));
  for (sf::Device* d : {&a, &b})
    EXPECT_TRUE(j.stepUntil(
        [&] { return Journey::sees(*d, "Both sides have players now: the match begins with the next round."); }, 30))
        << Journey::describeScreen(*d);
  ASSERT_TRUE(j.stepUntil(
      [&] { return Journey::localPlayer(a) && Journey::localPlayer(b) && Journey::controller(a)->currentGameStatus == 0; },
      60 * 20));
  EXPECT_EQ(Journey::controller(a)->teamANormalScore + Journey::controller(a)->teamBNormalScore, 0);
  j.step(30);

  for (sf::Device* d : {&a, &b}) {
    j.pressKey(*d, sf::Key::B);
    ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(*d, "Buy Menu"); }, 30)) << Journey::describeScreen(*d);
    ASSERT_TRUE(buy(j, *d, "Equipment", "HE Grenade")) << Journey::describeScreen(*d);
    j.pressKey(*d, sf::Key::B);
  }
  j.stepSeconds(5);  // spawn shields over

  // bob carries the bomb: the Use key (F) away from the sites takes it out and tells him where
  // to plant it, as the bomb button does.
  ASSERT_TRUE(j.stepUntil([&] { return !Journey::sees(b, "You have the bomb!"); }, 60 * 10));
  j.pressKey(b, sf::Key::F, 2);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(b, "Plant the bomb at site A or B!"); }, 10))
      << Journey::describeScreen(b);
  EXPECT_TRUE(j.stepUntil([&] { return inHand(b) && inHand(b)->fireType() == FireType::C4; }, 30)) << held(b);
  EXPECT_FALSE(Journey::sees(a, "Plant the bomb at site A or B!"));

  ASSERT_TRUE(meet(j, a, b, 4.0f)) << "the two never met";
  const int roundsA = Journey::controller(a)->teamANormalScore, roundsB = Journey::controller(a)->teamBNormalScore;

  // Grenades out (4), aimed at the other's feet, thrown in the same frame.
  j.pressKey(a, sf::Key::Alpha4);
  j.pressKey(b, sf::Key::Alpha4);
  j.stepSeconds(1.5);
  ASSERT_EQ(inHand(a) ? inHand(a)->fireType() : FireType::Knife, FireType::GRENADE_LAUNCHER) << held(a);
  ASSERT_EQ(inHand(b) ? inHand(b)->fireType() : FireType::Knife, FireType::GRENADE_LAUNCHER) << held(b);
  PlayerNetwork* bSeen = Journey::copyOf(a, b);
  PlayerNetwork* aSeen = Journey::copyOf(b, a);
  for (int i = 0; i < 30; ++i) {
    j.aimAt(a, [&] { return bSeen->transform().position(); }, 1);
    j.aimAt(b, [&] { return aSeen->transform().position(); }, 1);
  }
  // bob calls the throw in the chat; the frames his line takes to reach alice (the master) are
  // the head start his grenade needs so that alice's own, thrown as his reaches her, leaves in
  // the same moment on the master's clock.
  j.pressKey(b, sf::Key::T);
  j.type(b, "now");
  b.input().queueKey(sf::Key::Return, true);
  int lag = 0;
  while (lag < 60 && !Journey::seesPart(a, ": now")) {
    j.step();
    ++lag;
  }
  b.input().queueKey(sf::Key::Return, false);
  ASSERT_LT(lag, 60) << "bob's line never arrived";
  j.step(10);
  const auto centre = [](sf::Device& d) {
    return sf::Vec2{static_cast<float>(d.screen().width()) / 2, static_cast<float>(d.screen().height()) / 2};
  };
  for (sf::Device* d : {&a, &b}) d->input().queueMouseButton(0, true, centre(*d));
  j.step(5);
  b.input().queueMouseButton(0, false, centre(b));
  j.step(lag - 1);
  a.input().queueMouseButton(0, false, centre(a));
  EXPECT_TRUE(j.stepUntil([&] { return a.find("Grenade1(Clone)") && a.find("Grenade2(Clone)"); }, 60))
      << "the two grenades are not both in the air";
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(a)->currentGameStatus == 3; }, 60 * 10))
      << "no draw; status " << Journey::controller(a)->currentGameStatus << ", alice "
      << (Journey::localPlayer(a) && Journey::localPlayer(a)->playerKilled) << ", bob "
      << (Journey::localPlayer(b) && Journey::localPlayer(b)->playerKilled);
  for (sf::Device* d : {&a, &b}) {
    EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(*d, "Both teams fell: nobody wins the round."); }, 30))
        << Journey::describeScreen(*d);
    EXPECT_EQ(Journey::controller(*d)->teamANormalScore, roundsA);
    EXPECT_EQ(Journey::controller(*d)->teamBNormalScore, roundsB);
  }
  // The next round: both are back, alive, and the clock runs again.
  for (sf::Device* d : {&a, &b})
    EXPECT_TRUE(j.stepUntil(
        [&] {
          return Journey::controller(*d)->currentGameStatus == 0 && Journey::localPlayer(*d) && !Journey::localPlayer(*d)->playerKilled;
        },
        60 * 10))
        << d->config().name;
  const std::string clock = Journey::controller(a)->roundTimeString;
  j.stepSeconds(2);
  EXPECT_NE(Journey::controller(a)->roundTimeString, clock);
}

}  // namespace
}  // namespace sitefall::testing
