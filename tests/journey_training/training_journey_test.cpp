// The training campaign on the real match: the first-person player, its weapons, the HUD and
// the bots, on the level's own offline service, driven by keys, mouse and clicks. Each lesson
// is played as a player plays it; the campaign plays all ten from a fresh profile.

#include <gtest/gtest.h>

#include "frontend/training_goals.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "player/fps_weapon.h"
#include "player/grenade.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "shared/room_properties.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

constexpr int kSeconds = 60;

bool inLevel(sf::Device& d) {
  PlayerNetwork* me = Journey::localPlayer(d);
  return me && localWeapons(d) && localWeapons(d)->currentSelectedWeapon;
}

bool waitInLevel(Journey& j, sf::Device& d, int level) {
  if (!j.stepUntil([&] { return Journey::scene(d) == "Training" + std::to_string(level); }, 5 * kSeconds)) return false;
  return j.stepUntil([&] { return inLevel(d); }, 10 * kSeconds);
}

// From the main menu: TRAINING, the level's button, then the level until the player stands
// in it with a weapon in hand.
bool enterLevel(Journey& j, sf::Device& d, int level) {
  if (!j.clickWhenSeen(d, "TRAINING")) return false;
  if (!j.clickWhenSeen(d, "LEVEL " + std::to_string(level + 1))) return false;
  return waitInLevel(j, d, level);
}

bool cleared(Journey& j, sf::Device& d, int level, int frames = 3 * kSeconds) {
  return j.stepUntil([&] { return Journey::seesPart(d, "LEVEL " + std::to_string(level + 1) + " CLEARED"); }, frames);
}

// A click of the mouse's left button over the view fires, where the look left the pointer (a
// click elsewhere would move the mouse, and so the view, first).
void shoot(Journey& j, sf::Device& d) {
  const sf::Vec2 mouse = d.input().mousePosition();
  j.clickAt(d, {mouse.x, static_cast<float>(d.screen().height()) - mouse.y});
  j.step(20);
}

sf::Vec3 plateOf(sf::Device& d, const std::string& target) {
  sf::GameObject* o = d.find(target);
  sf::Transform* plate = o ? o->transform().find("Plate") : nullptr;
  return plate ? plate->position() : sf::Vec3{};
}

sf::Key key(sf::Device& d, int action) { return settings(d).playerKeys[static_cast<size_t>(action)]; }

sf::Vec3 where(sf::Device& d) {
  PlayerNetwork* me = Journey::localPlayer(d);
  return me ? me->transform().position() : sf::Vec3{};
}

std::string at(sf::Device& d) {
  const sf::Vec3 p = where(d);
  return "player at " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
}

// Holds the forward key for a number of frames.
void walkOn(Journey& j, sf::Device& d, int frames) {
  Journey::holdKey(d, key(d, 6), true);
  j.step(frames);
  Journey::holdKey(d, key(d, 6), false);
  j.step(2);
}

// Aims at the target's plate and fires until it falls.
bool shootDown(Journey& j, sf::Device& d, const char* target) {
  auto* targets = d.findObjectOfType<TrainingTargets>();
  if (!targets) return false;
  const int before = targets->standing();
  for (int shot = 0; shot < 12 && targets->standing() == before; ++shot) {
    if (!j.aimAt(d, [&] { return plateOf(d, target); })) return false;
    shoot(j, d);
  }
  return targets->standing() == before - 1;
}

// Fights the level's enemies: aims at the nearest enemy the device shows and fires, again and
// again (walking closer when none is in reach), until the level is cleared.
bool fightUntilCleared(Journey& j, sf::Device& d, int level, int maxBursts = 400) {
  const std::string text = "LEVEL " + std::to_string(level + 1) + " CLEARED";
  for (int burst = 0; burst < maxBursts; ++burst) {
    if (Journey::seesPart(d, text)) return true;
    PlayerNetwork* me = Journey::localPlayer(d);
    RoomController* rc = Journey::controller(d);
    PlayerNetwork* foe = nullptr;
    float best = 1e9f;
    if (me && rc)
      for (auto& p : rc->otherPlayers)
        if (p && p->playerTeam == 2 && p->gameObject().activeInHierarchy()) {
          const float dist = (p->transform().position() - me->transform().position()).magnitude();
          if (dist < best) best = dist, foe = p.get();
        }
    if (!foe) {
      j.step(10);
      continue;
    }
    const sf::Ref<PlayerNetwork> enemy(foe);
    if (j.aimAt(d, [&] { return enemy ? enemy->transform().position() + sf::Vec3{0, 1.3f, 0} : sf::Vec3{}; }, 20))
      shoot(j, d);
    else if (best > 12)
      j.walkTo(d, foe->transform().position(), 8.0f, 30);
  }
  return Journey::seesPart(d, text);
}

// ---- The lessons, each from the player standing in the level to the win panel ----------------

// 1: walk into the green marker.
void moveAndLook(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "Walk into the green marker")) << Journey::why(d);
  EXPECT_TRUE(Journey::seesPart(d, "W A S D")) << "the player's own keys are named\n" << Journey::why(d);
  EXPECT_TRUE(Journey::seesPart(d, "TRAINING 1 / 10"));
  // The marker stands off to the right: turned towards it, the player sees it.
  ASSERT_TRUE(j.aimAt(d, [] { return sf::Vec3{-10, 1.5f, -20}; })) << Journey::why(d);
  EXPECT_TRUE(Journey::drewMesh(d, "LevelExitMarker")) << "the marker is in view";
  ASSERT_TRUE(j.walkTo(d, {-10, 0, -20}, 0.5f)) << at(d) << Journey::why(d);
}

// 2: three targets, each aimed at and shot down.
void shootTargets(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "three targets")) << Journey::why(d);
  for (const char* target : {"Target1", "Target2", "Target3"}) {
    EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
    ASSERT_TRUE(shootDown(j, d, target)) << target << "\n" << Journey::why(d);
  }
}

// 3: shots before the drill do not count; after a reload and a switch the target falls.
void reloadAndSwitch(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "reload with R")) << Journey::why(d);
  auto* targets = d.findObjectOfType<TrainingTargets>();
  ASSERT_NE(targets, nullptr);
  j.stepSeconds(2.5);  // the spawn shield and the draw
  for (int shot = 0; shot < 4; ++shot) {
    ASSERT_TRUE(j.aimAt(d, [&] { return plateOf(d, "Target1"); })) << Journey::why(d);
    shoot(j, d);
  }
  EXPECT_EQ(targets->standing(), 1) << "hits before the reload and the switch do not count";
  j.pressKey(d, key(d, 5));
  j.stepSeconds(3);
  EXPECT_TRUE(targets->reloaded());
  j.pressKey(d, key(d, 4));
  j.stepSeconds(1.5);
  j.pressKey(d, key(d, 3));
  j.stepSeconds(1.5);
  EXPECT_TRUE(targets->switched());
  ASSERT_TRUE(shootDown(j, d, "Target1")) << Journey::why(d);
}

// 4: the lane to the catwalk: the hurdle needs a jump, the beam a crouch, then the ladder.
void jumpCrouchClimb(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "climb the ladder")) << Journey::why(d);
  j.stepSeconds(1);
  ASSERT_TRUE(j.walkTo(d, {17, 0, 13.6f}, 0.3f)) << at(d) << Journey::why(d);
  walkOn(j, d, 40);
  EXPECT_LT(where(d).z, 14.3f) << "the hurdle is too high to step over";
  Journey::holdKey(d, key(d, 6), true);
  j.pressKey(d, key(d, 12));
  j.step(40);
  Journey::holdKey(d, key(d, 6), false);
  j.step(20);
  EXPECT_GT(where(d).z, 14.8f) << "over the hurdle";
  ASSERT_TRUE(j.walkTo(d, {17, 0, 16.6f}, 0.3f)) << at(d) << Journey::why(d);
  walkOn(j, d, 40);
  EXPECT_LT(where(d).z, 17.3f) << "the beam stops a standing player";
  j.pressKey(d, key(d, 10));
  walkOn(j, d, 90);
  EXPECT_GT(where(d).z, 18.5f) << "under the beam, crouched";
  // On into the ladder, forward held until the catwalk.
  Journey::holdKey(d, key(d, 6), true);
  j.stepUntil([&] { return where(d).y > 3.3f; }, 8 * kSeconds);
  j.step(30);
  Journey::holdKey(d, key(d, 6), false);
  EXPECT_GT(where(d).y, 3.3f) << "on the catwalk";
  ASSERT_TRUE(j.walkTo(d, {11, 0, 23.5f}, 0.4f)) << at(d) << Journey::why(d);
}

// 5: the grenade from the crate (the spot hands it over), taken with 4 and thrown into the ring.
void throwGrenade(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "into the red ring")) << Journey::why(d);
  j.stepSeconds(1);
  ASSERT_TRUE(j.walkTo(d, {0, 0, -19}, 0.5f)) << at(d) << Journey::why(d);
  j.step(10);
  ASSERT_EQ(localWeapons(d)->selectedGrenade, 1) << "the crate gave a grenade";
  j.pressKey(d, sf::Key::Alpha4);
  j.stepSeconds(1.5);
  ASSERT_TRUE(j.aimAt(d, [] { return sf::Vec3{12, 1, -19}; })) << Journey::why(d);
  EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
  shoot(j, d);
}

// 6: B opens the buy menu; the SMG section and a gun the starting cash covers.
void buyWeapon(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "buy a submachine gun")) << Journey::why(d);
  j.stepSeconds(20);  // a new player reads and looks around longer than a match's buy time
  j.pressKey(d, key(d, 13));
  j.step(5);
  ASSERT_TRUE(j.click(d, "SMGs")) << Journey::why(d);
  j.step(3);
  EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
  ASSERT_TRUE(j.click(d, "Kestrel SMG")) << Journey::why(d);
  j.step(3);
}

// 7: the bomb carried to site B and planted with the Use key held.
void plantBomb(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "site B")) << Journey::why(d);
  j.stepSeconds(4.5);  // the round's start freeze
  ASSERT_TRUE(j.walkTo(d, {19, 0, 18}, 0.5f)) << at(d) << Journey::why(d);
  Journey::holdKey(d, key(d, 14), true);
  cleared(j, d, 6, 6 * kSeconds);
  Journey::holdKey(d, key(d, 14), false);
}

// 8: the bomb lies planted in site A as the round starts, with nobody to shoot; the player
// walks to it and holds Use on it.
void defuseBomb(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "site A")) << Journey::why(d);
  EXPECT_TRUE(Journey::seesPart(d, "defused")) << Journey::why(d);
  sf::GameObject* bomb = nullptr;
  ASSERT_TRUE(j.stepUntil([&] { return (bomb = d.find("C4n(Clone)")) != nullptr; }, 2 * kSeconds)) << Journey::why(d);
  EXPECT_EQ(Journey::client(d).currentRoom()->playerCount(), 1) << "no bot to shoot before it plants";
  const sf::Vec3 spot = bomb->transform().position();
  ASSERT_TRUE(j.walkTo(d, spot, 0.8f)) << at(d) << Journey::why(d);
  Journey::holdKey(d, key(d, 14), true);
  cleared(j, d, 7, 10 * kSeconds);
  Journey::holdKey(d, key(d, 14), false);
}

// 9: the bot joins the level's room on the other side; shot down, the duel is won.
void duel(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "Duel")) << Journey::why(d);
  EXPECT_FALSE(Journey::seesPart(d, "CLEARED")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::client(d).currentRoom()->playerCount() == 2; }, 15 * kSeconds))
      << Journey::why(d);
  EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
  ASSERT_TRUE(fightUntilCleared(j, d, 8)) << Journey::why(d);
}

// 10: the player and a bot against two bots.
void teamFight(Journey& j, sf::Device& d) {
  EXPECT_TRUE(Journey::seesPart(d, "Team fight")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::client(d).currentRoom()->playerCount() == 4; }, 15 * kSeconds))
      << Journey::why(d);
  ASSERT_TRUE(fightUntilCleared(j, d, 9)) << Journey::why(d);
}

// The foe's body on the player's device (the level's first bot of team 2), or nullptr.
PlayerNetwork* foeOf(sf::Device& d) {
  RoomController* rc = Journey::controller(d);
  if (rc)
    for (auto& p : rc->otherPlayers)
      if (p && p->playerTeam == 2 && !p->playerKilled && p->gameObject().activeInHierarchy()) return p.get();
  return nullptr;
}

using Lesson = void (*)(Journey&, sf::Device&);
constexpr Lesson kLessons[10] = {moveAndLook, shootTargets,   reloadAndSwitch, jumpCrouchClimb, throwGrenade,
                                 buyWeapon,   plantBomb,      defuseBomb,      duel,            teamFight};

}  // namespace

// Each level from the menu's button: the instruction, the lesson played by input, the win
// panel; nothing of it reaches the online service.
TEST(TrainingJourney, EachLevelIsWonByDoingItsLesson) {
  for (int level = 0; level < 10; ++level) {
    SCOPED_TRACE("level " + std::to_string(level + 1));
    Journey j;
    sf::Device& d = j.addReturningPlayer();
    ASSERT_TRUE(enterLevel(j, d, level)) << Journey::why(d);
    EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
    kLessons[level](j, d);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(cleared(j, d, level)) << Journey::why(d);
    EXPECT_EQ(j.server().roomCount(), 0u) << "the level's match ran on the device's own service";
  }
}

// Once the duel is won the win panel shows and the bot stops: it comes back to life as the team
// match respawns it, but it neither walks nor shoots while the player reads the panel.
TEST(TrainingJourney, TheWinPanelStopsTheLevelsBots) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(enterLevel(j, d, 8)) << Journey::why(d);
  duel(j, d);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(cleared(j, d, 8)) << Journey::why(d);
  auto health = [&] { return Journey::client(d).localPlayer().customProperties().getInt(props::PlayerHP, 100); };
  auto deaths = [&] { return Journey::client(d).localPlayer().customProperties().getInt(props::Deaths, 0); };
  const int hp = health(), died = deaths();
  ASSERT_TRUE(j.stepUntil([&] { return foeOf(d) != nullptr; }, 15 * kSeconds)) << "the bot respawns\n" << Journey::why(d);
  j.stepSeconds(1);
  ASSERT_TRUE(foeOf(d));
  const sf::Vec3 from = foeOf(d)->transform().position();
  j.stepSeconds(20);
  ASSERT_TRUE(foeOf(d)) << Journey::why(d);
  EXPECT_LT((foeOf(d)->transform().position() - from).magnitude(), 0.3f) << "the bot stands where it was";
  EXPECT_EQ(health(), hp) << "nobody shoots the player behind the panel";
  EXPECT_EQ(deaths(), died);
  EXPECT_TRUE(Journey::seesPart(d, "LEVEL 9 CLEARED")) << Journey::why(d);
}

// The defusing lesson's bomb goes off if the player does not defuse it: the round ends, and the
// next one starts with the bomb planted again, so the lesson can still be done.
TEST(TrainingJourney, TheDefuseLessonPlantsAgainAfterTheBombGoesOff) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(enterLevel(j, d, 7)) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return d.find("C4n(Clone)") != nullptr; }, 2 * kSeconds)) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return d.find("C4n(Clone)") == nullptr; }, 60 * kSeconds)) << "the bomb goes off";
  EXPECT_FALSE(Journey::seesPart(d, "CLEARED"));
  ASSERT_TRUE(j.stepUntil([&] { return d.find("C4n(Clone)") != nullptr && inLevel(d); }, 20 * kSeconds))
      << "planted again in the next round\n" << Journey::why(d);
  defuseBomb(j, d);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(cleared(j, d, 7)) << Journey::why(d);
}

// A new player: online is locked; level 1 from the menu, the marker, NEXT unlocks and opens
// level 2, and so on through the ten levels; the last one has no NEXT, and online play opens.
TEST(TrainingJourney, AFreshProfilePlaysTheCampaignAndUnlocksOnline) {
  Journey j;
  sf::Device& d = j.addPlayer();
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  ASSERT_TRUE(j.click(d, "ONLINE")) << Journey::why(d);
  j.step(kSeconds);
  EXPECT_TRUE(Journey::seesPart(d, "Finish the training")) << Journey::why(d);
  EXPECT_FALSE(Journey::sees(d, "PLAY ONLINE"));

  ASSERT_TRUE(enterLevel(j, d, 0)) << Journey::why(d);
  for (int level = 0; level < 10; ++level) {
    SCOPED_TRACE("level " + std::to_string(level + 1));
    if (level > 0) ASSERT_TRUE(waitInLevel(j, d, level)) << Journey::why(d);
    EXPECT_EQ(sf::prefs(d).getInt(prefkeys::EgitimLevel), level) << "this level is unlocked, the next is not";
    kLessons[level](j, d);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(cleared(j, d, level)) << Journey::why(d);
    j.step(2);
    if (level < 9) ASSERT_TRUE(j.click(d, "NEXT")) << Journey::why(d);
  }
  EXPECT_FALSE(Journey::sees(d, "NEXT")) << "the campaign ends at the last level";
  ASSERT_TRUE(j.click(d, "MENU")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  EXPECT_TRUE(Journey::sees(d, "100%")) << Journey::why(d);
  ASSERT_TRUE(j.click(d, "ONLINE"));
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(d, "PLAY ONLINE"); }, 4 * kSeconds)) << Journey::why(d);
  // Online play reaches the online service again, not the training's: a room created there.
  EXPECT_EQ(j.server().clientCount(), 0u) << "the training never reached the online service";
  ASSERT_TRUE(j.click(d, "BACK")) << Journey::why(d);
  j.stepSeconds(3);
  ASSERT_TRUE(j.createRoomFromMenu(d, "TDM")) << Journey::why(d);
  EXPECT_EQ(j.server().roomCount(), 1u);
}

// After a level won, MENU shows the campaign's progress: the next level is open, the rest locked.
TEST(TrainingJourney, AWonLevelUnlocksTheNextInTheMenu) {
  Journey j;
  sf::Device& d = j.addPlayer();
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  ASSERT_TRUE(enterLevel(j, d, 0)) << Journey::why(d);
  moveAndLook(j, d);
  ASSERT_TRUE(cleared(j, d, 0)) << Journey::why(d);
  ASSERT_TRUE(j.click(d, "NEXT")) << Journey::why(d);
  ASSERT_TRUE(waitInLevel(j, d, 1)) << Journey::why(d);
  // Back to the menu from the next level's win panel after its lesson.
  shootTargets(j, d);
  ASSERT_TRUE(cleared(j, d, 1)) << Journey::why(d);
  ASSERT_TRUE(j.click(d, "MENU")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  EXPECT_EQ(sf::prefs(d).getInt(prefkeys::EgitimLevel), 1);
  EXPECT_TRUE(Journey::sees(d, "20%")) << Journey::why(d);
  // Level 2 starts from the menu, level 3 is still locked.
  ASSERT_TRUE(j.clickWhenSeen(d, "TRAINING")) << Journey::why(d);
  ASSERT_TRUE(j.clickWhenSeen(d, "LEVEL 3")) << Journey::why(d);
  j.step(10);
  EXPECT_TRUE(d.log().contains("Level Kilitli"));
  EXPECT_EQ(Journey::scene(d), "MainMenu");
  ASSERT_TRUE(j.click(d, "LEVEL 2")) << Journey::why(d);
  EXPECT_TRUE(waitInLevel(j, d, 1)) << Journey::why(d);
}

// A player who was in the online lobby goes back to the training: the level leaves the online
// service and plays on the device's own; back in the menu, online play connects again.
TEST(TrainingJourney, ALevelLeavesTheOnlineLobbyAndOnlinePlayComesBack) {
  Journey j;
  sf::Device& d = j.addReturningPlayer();
  ASSERT_TRUE(j.clickWhenSeen(d, "ONLINE")) << Journey::why(d);
  ASSERT_TRUE(j.clickWhenSeen(d, "QUICK PLAY")) << Journey::why(d);
  ASSERT_TRUE(j.clickWhenSeen(d, "Room List")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::client(d).inLobby(); }, 10 * kSeconds)) << Journey::why(d);
  EXPECT_EQ(j.server().clientCount(), 1u);
  // Out of the room list and the play panel (the back key closes the top one), to the main buttons.
  for (int i = 0; i < 4 && (Journey::seesPart(d, "Room List") || !Journey::sees(d, "TRAINING")); ++i) {
    j.pressKey(d, sf::Key::Escape);
    j.stepSeconds(3);
  }
  ASSERT_TRUE(enterLevel(j, d, 0)) << Journey::why(d);
  EXPECT_TRUE(j.stepUntil([&] { return j.server().clientCount() == 0; }, 5 * kSeconds)) << "off the online service";
  moveAndLook(j, d);
  ASSERT_TRUE(cleared(j, d, 0)) << Journey::why(d);
  ASSERT_TRUE(j.click(d, "MENU")) << Journey::why(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  ASSERT_TRUE(j.createRoomFromMenu(d, "TDM")) << Journey::why(d);
  EXPECT_EQ(j.server().roomCount(), 1u) << "the room is on the online service";
}

// The instruction is in the language the player chose (stored by the profile).
TEST(TrainingJourney, TheInstructionIsInThePlayersLanguage) {
  const char* words[] = {"green marker", "Yeşil", "grüne", "зелёного", "repère vert", "gröna", "الخضراء"};
  for (int language = 0; language < 7; ++language) {
    SCOPED_TRACE(language);
    Journey j;
    sf::Device& d = j.addPlayer({.start = false});
    sf::prefs(d).setInt("SelectedLanguages", language);
    d.loadScene(0);
    ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
    j.step(5);
    ASSERT_TRUE(j.clickNamed(d, "EgitimBtn")) << Journey::why(d);
    j.step(kSeconds);
    ASSERT_TRUE(j.clickNamed(d, "Level0")) << Journey::why(d);
    ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "Training0"; }, 5 * kSeconds)) << Journey::why(d);
    j.step(5);
    EXPECT_TRUE(Journey::seesPart(d, words[language])) << Journey::why(d);
  }
}

}  // namespace sitefall::testing
