// Damage, death and kill credit across three devices with the real service: Alice (the master,
// team 1), Bob (team 2, or team 1 in free-for-all) and Carol (team 1), each with a match
// controller and its own player.

#include <gtest/gtest.h>

#include <algorithm>

#include "content/match/match_template.h"
#include "content/player/player_template.h"
#include "content/player/throwables.h"
#include "content/weapons/catalogue.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/physics/physics.h"
#include "platform/runtime/services.h"
#include "player/damage.h"
#include "player/flashbang.h"
#include "player/grenade.h"
#include "player/hit_box.h"
#include "player/judge.h"
#include "player/lightning_script.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/room_harness.h"

namespace sitefall {
namespace {

using testing::RoomHarness;

bool logHas(sf::Device& d, const std::string& part) {
  for (const auto& l : d.log().lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

struct Match {
  RoomHarness rh;
  std::vector<sf::Device*> dev;
  std::vector<RoomController*> rc;
  std::vector<int> actor;

  explicit Match(const std::string& mode) {
    const std::string nicks[] = {" Alice ", " Bob ", " Carol "};
    const int teams[] = {1, mode == props::ModeFreeForAll ? 1 : 2, 1};
    for (int i = 0; i < 3; ++i) {
      sf::Device& d = rh.addDevice(nicks[i]);
      dev.push_back(&d);
      sf::prefs(d).setInt("StartMoney", 1600);
      sf::prefs(d).setString("JoinPlayerName", nicks[i]);
      EXPECT_TRUE(rh.join(d, nicks[i], "Room", RoomHarness::gameRoom(mode)));
      content::registerMatchControllerTemplate(d);
      content::registerPlayerTemplate(d);
      content::registerThrowableTemplates(d);
      sf::GameObject& floor = d.createObject("Floor");
      floor.transform().setPosition({0, -0.5f, 0});
      floor.addComponent<sf::BoxCollider>(sf::Vec3{200, 1, 200}).setStatic(true);
      auto* c = d.instantiate(content::kMatchControllerTemplate)->getComponent<RoomController>();
      EXPECT_TRUE(rh.harness().stepUntil([&] { return c->doneSetup; }, 30));
      rc.push_back(c);
      actor.push_back(client(i).localPlayer().actorNumber());
      client(i).setPlayerProperties(client(i).localPlayer(), {{props::Team, teams[i]}});
      settings(d).ourTeam = teams[i];
    }
    for (int i = 0; i < 3; ++i)
      client(i).instantiate(content::kPlayerTemplate, {static_cast<float>(i) * 20.0f, 0, 0}, {});
    EXPECT_TRUE(rh.harness().stepUntil(
        [&] {
          for (int d = 0; d < 3; ++d)
            for (int p = 0; p < 3; ++p)
              if (!player(d, p) || !player(d, p)->teamWhoSelect) return false;
          return true;
        },
        200));
    // Hits count once the spawn shield is down on every device.
    rh.harness().stepSeconds(4.5);
  }
  // The own player of device d holds entry `index` of its combined list (streamed to the others).
  void hold(int d, int index) {
    player(d, d)->playerWeapons->globalWeaponIndex = index;
    step(10);
  }
  sf::NetworkClient& client(int i) { return RoomHarness::client(*dev[i]); }
  // Player p as device d knows it (its own player or a copy).
  PlayerNetwork* player(int d, int p) {
    for (PlayerNetwork* pn : dev[d]->findObjectsOfType<PlayerNetwork>())
      if (pn->view() && pn->view()->ownerActorNumber() == actor[p]) return pn;
    return nullptr;
  }
  const sf::Properties& propsOf(int d, int p) { return client(d).currentRoom()->player(actor[p])->customProperties(); }
  int hp(int d, int p) { return propsOf(d, p).getInt(props::PlayerHP, -999); }
  void step(int n = 20) { rh.step(n); }
  // Every device simulates its own throwable (and gets the same walls).
  void throwAt(const char* templ, sf::Vec3 at, int killer) {
    for (sf::Device* d : dev) {
      sf::GameObject* g = d->instantiate(templ, at, {});
      ASSERT_NE(g, nullptr);
      if (auto* gr = g->getComponent<Grenade>()) {
        gr->kilrID = killer;
        gr->timeLeft = 0.3f;
      }
      if (auto* fb = g->getComponent<FlashBang>()) fb->timeLeft = 0.3f;
    }
  }
  void wall(sf::Vec3 at, sf::Vec3 size) {
    for (sf::Device* d : dev) {
      sf::GameObject& w = d->createObject("Wall");
      w.transform().setPosition(at);
      w.addComponent<sf::BoxCollider>(size).setStatic(true);
    }
  }
};

// The first real gun of a team's combined list, with its index.
std::pair<int, content::WeaponSpec> firstWeapon(int team = 1) {
  content::WeaponCatalogue cat;
  std::string error;
  EXPECT_TRUE(content::loadCatalogue(content::defaultCataloguePath(), cat, error)) << error;
  int i = 0;
  for (const auto& list : cat.team(team).lists)
    for (const auto& w : list) {
      if (!w.placeholder && w.fireType != content::FireType::Shotgun) return {i, w};
      ++i;
    }
  return {-1, {}};
}

TEST(DamageRules, DirectionAndDamageTable) {
  struct Dir {
    float x, z;
    int want;
  };
  for (Dir c : {Dir{0, 1, 1}, Dir{0.1f, -1, 2}, Dir{-0.5f, 0, 3}, Dir{0.5f, 0, 4}, Dir{0.14f, 1, 0}, Dir{-0.14f, 1, 0}})
    EXPECT_EQ(hitDirection(c.x, c.z, 0), c.want) << c.x << " " << c.z;
  const std::vector<WeaponDamage> list{{"Rifle", 30, 15, 10, false}, {"Pump", 90, 60, 30, true}};
  EXPECT_EQ(damageOf(list, 0, 0), 30);
  EXPECT_EQ(damageOf(list, 0, 7), 10);
  EXPECT_EQ(damageOf(list, 1, 1), 10);  // a pellet deals a sixth
  EXPECT_EQ(damageOf(list, 2, 0), 2);   // outside the list: its absolute value
  EXPECT_EQ(damageOf(list, -36, -35), 36);
}

TEST(Damage, BodyPartHitsLowerHealthByTheCatalogueDamage) {
  Match m(props::ModeTeam);
  auto [index, weapon] = firstWeapon(2);
  ASSERT_GE(index, 0);
  m.hold(1, index);
  // Bob (device 1) shoots Carol's copy on his device: head, torso, limbs.
  PlayerNetwork* carol = m.player(1, 2);
  int expected = 100;
  const int parts[3][2] = {{0, weapon.headDamage}, {1, weapon.torsoDamage}, {2, weapon.limbsDamage}};
  for (const auto& [part, dmg] : parts) {
    carol->ApplyDamage({index, part, 1});
    m.step();
    expected = std::max(0, expected - dmg);  // a kill writes 0, never below (-1 means waiting)
    for (int d = 0; d < 3; ++d) EXPECT_EQ(m.hp(d, 2), expected) << "part " << part << " device " << d;
  }
  // The victim's device lit the front marker and slowed the player down.
  EXPECT_GT(m.rc[2]->hitTopFade, 0.0f);
  EXPECT_LT(m.player(2, 2)->fpsController->fallSlowDown, 1.0f);
}

// Hits judged before the master's last health write came back from the service (two in one
// frame, a third a frame later) each count.
TEST(Damage, HitsBeforeTheHealthComesBackAllCount) {
  Match m(props::ModeTeam);
  auto [index, weapon] = firstWeapon(2);
  ASSERT_GE(index, 0);
  m.hold(1, index);
  PlayerNetwork* carol = m.player(1, 2);
  carol->ApplyDamage({index, 2, 1});
  carol->ApplyDamage({index, 2, 1});
  m.step(1);
  carol->ApplyDamage({index, 2, 1});
  m.step();
  const int expected = std::max(0, 100 - 3 * weapon.limbsDamage);
  ASSERT_GT(expected, weapon.limbsDamage) << "the case needs a gun that takes more hits";
  for (int d = 0; d < 3; ++d) EXPECT_EQ(m.hp(d, 2), expected) << "device " << d;
  // Once the writes are back, the next hit counts from the property again.
  carol->ApplyDamage({index, 2, 1});
  m.step();
  for (int d = 0; d < 3; ++d) EXPECT_EQ(m.hp(d, 2), std::max(0, expected - weapon.limbsDamage)) << "device " << d;
}

TEST(Damage, KillCountsCreditsAndReportsOnEveryDevice) {
  Match m(props::ModeTeam);
  const int cash = m.rc[1]->GetCash();
  const auto [index, weapon] = firstWeapon(2);
  m.hold(1, index);
  for (int hp = 100; hp > 0; hp -= weapon.headDamage) {
    m.player(1, 2)->ApplyDamage({index, 0, 1});  // Bob's head shots on Carol
    m.step(5);
  }
  m.step(60);
  for (int d = 0; d < 3; ++d) {
    EXPECT_TRUE(m.player(d, 2)->playerKilled) << d;
    EXPECT_EQ(m.propsOf(d, 2).getInt(props::Deaths, 0), 1);
    EXPECT_EQ(m.propsOf(d, 1).getInt(props::Kills, 0), 1);
    EXPECT_EQ(m.client(d).currentRoom()->customProperties().getInt(props::TeamBScore, 0), 1);
    ASSERT_EQ(m.rc[d]->actionWeaponsReports.size(), 1u) << d;
    // The master names the weapon it judged the hits by.
    EXPECT_EQ(m.rc[d]->actionWeaponsReports[0].middleText, "               [" + weapon.name + "]Hd");
  }
  EXPECT_EQ(m.rc[1]->GetCash(), cash + 250);
  EXPECT_EQ(m.rc[2]->GetCash(), cash);
  // Further hits on the dead player change nothing.
  m.player(1, 2)->ApplyDamage({index, 1, 1});
  m.step();
  EXPECT_EQ(m.propsOf(0, 1).getInt(props::Kills, 0), 1);
}

TEST(Damage, FriendlyFireOnlyInFreeForAll) {
  for (const char* mode : {props::ModeTeam, props::ModeFreeForAll}) {
    Match m(mode);
    const auto [index, weapon] = firstWeapon();
    m.hold(0, index);
    m.player(0, 2)->ApplyDamage({index, 1, 1});  // Alice (team 1) shoots Carol (team 1)
    m.step();
    EXPECT_EQ(m.hp(1, 2), std::string(mode) == props::ModeTeam ? 100 : 100 - weapon.torsoDamage) << mode;
  }
}

TEST(Damage, ForgedCallsChangeNothing) {
  Match m(props::ModeTeam);
  // Bob names Alice as the killer; then claims a death without being the master.
  m.player(1, 2)->view()->rpc("DamageRemote", sf::RpcTarget::All, {std::vector<int>{-50, 1, 1}, m.actor[0]});
  m.player(1, 2)->view()->rpc("KillPlayer", sf::RpcTarget::All, {m.actor[1]});
  m.player(1, 2)->view()->rpc("DamageRemote", sf::RpcTarget::All, {std::string("junk")});
  // A fixed damage is a fall, which only the victim's own device may report.
  m.player(1, 2)->view()->rpc("DamageRemote", sf::RpcTarget::All, {std::vector<int>{-500, -35, 1}, m.actor[1]});
  m.step();
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(m.hp(d, 2), 100);
    EXPECT_FALSE(m.player(d, 2)->playerKilled);
  }
  EXPECT_TRUE(logHas(*m.dev[0], "Ignored DamageRemote"));
  EXPECT_TRUE(logHas(*m.dev[0], "Ignored malformed DamageRemote"));
  EXPECT_TRUE(logHas(*m.dev[0], "Refused DamageRemote from actor " + std::to_string(m.actor[1]) +
                                    ": fixed damage from another device"));
}

// The judge on every device: Bob (team 2, at x = 20) shoots Carol (team 1, at x = 40). Walls
// go up on every device between them; a bullet passes one surface, not two.
TEST(Damage, EveryDeviceJudgesTheHitBeforeItShowsIt) {
  struct Case {
    const char* what;
    int walls;
    bool knife;   // the knife from 20 units
    bool other;   // an index Bob has not held
    bool hit;
  };
  const Case cases[] = {
      {"in the open", 0, false, false, true},
      {"through one wall", 1, false, false, true},
      {"through two walls", 2, false, false, false},
      {"a knife from afar", 0, true, false, false},
      {"a gun never held", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Match m(props::ModeTeam);
    const sf::Vec3 bob = m.player(1, 1)->transform().position(), carol = m.player(2, 2)->transform().position();
    for (int w = 0; w < c.walls; ++w) m.wall(sf::Vec3::lerp(bob, carol, 0.3f + 0.4f * static_cast<float>(w)) + sf::Vec3{0, 1.5f, 0}, {0.4f, 6, 6});
    PlayerWeapons& inv = *m.player(1, 1)->playerWeapons;
    int gun = -1, knife = -1, other = -1;
    for (size_t i = 0; i < inv.totalWeapons.size(); ++i) {
      const WeaponSet* w = inv.totalWeapons[i];
      if (!w || w->placeholder) continue;
      if (w->fireType == FireType::Knife) knife = static_cast<int>(i);
      else if (w->fireType == FireType::MachineGun && gun < 0) gun = static_cast<int>(i);
      else if (w->fireType == FireType::MachineGun && other < 0) other = static_cast<int>(i);
    }
    ASSERT_GE(gun, 0);
    m.hold(1, c.knife ? knife : gun);
    m.step(20);
    const int index = c.knife ? knife : c.other ? other : gun;
    m.player(1, 2)->ApplyDamage({index, 1, 1});
    m.step(10);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(m.hp(d, 2) < 100, c.hit) << "device " << d;
    // The victim's own device showed the hit only when it was accepted.
    EXPECT_EQ(m.rc[2]->redScreenFade > 0.01f, c.hit);
    EXPECT_EQ(judge(*m.dev[0]).refusedFrom(m.actor[1]) > 0, !c.hit);
  }
}

TEST(Damage, FallsHurtAndAFallDeathIsASelfKillWithoutCash) {
  Match m(props::ModeTeam);
  PlayerNetwork* carol = m.player(2, 2);
  const int cash = m.rc[2]->GetCash();
  carol->fpsController->FallingDamageAlert(12.0f);  // 36
  m.step();
  EXPECT_EQ(m.hp(0, 2), 64);
  carol->fpsController->FallingDamageAlert(30.0f);  // 90
  m.step(60);
  for (int d = 0; d < 3; ++d) {
    EXPECT_TRUE(m.player(d, 2)->playerKilled);
    ASSERT_EQ(m.rc[d]->actionWeaponsReports.size(), 1u);
    EXPECT_EQ(m.rc[d]->actionWeaponsReports[0].middleText, "                      [SK]");
    EXPECT_EQ(m.propsOf(d, 2).getInt(props::Deaths, 0), 1);
    EXPECT_EQ(m.propsOf(d, 2).getInt(props::Kills, 0), 0);
  }
  EXPECT_EQ(m.rc[2]->GetCash(), cash);
  EXPECT_EQ(m.client(0).currentRoom()->customProperties().getInt(props::HowPlayer, 0), 3);
}

TEST(Damage, BombDeathIsItsOwnKillerAndCreditsNobody) {
  Match m(props::ModeTeam);
  for (int d = 0; d < 3; ++d) m.player(d, 2)->C4Dmg();
  m.step(40);
  for (int d = 0; d < 3; ++d) {
    EXPECT_TRUE(m.player(d, 2)->playerKilled);
    EXPECT_EQ(m.propsOf(d, 2).getInt(props::Deaths, 0), 1);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(m.propsOf(d, p).getInt(props::Kills, 0), 0);
    ASSERT_EQ(m.rc[d]->actionWeaponsReports.size(), 1u);
    EXPECT_EQ(m.rc[d]->actionWeaponsReports[0].middleText, "               [C4]");
    EXPECT_EQ(m.rc[d]->actionWeaponsReports[0].rightText, "  ");
  }
}

TEST(Throwables, GrenadeDamageByDistanceAndBehindWalls) {
  struct Case {
    float dx;
    bool wall;
    int hp;  // Carol's health afterwards; <= 0 dead
  };
  for (Case c : {Case{4, false, -1}, Case{9, false, 67}, Case{4, true, 100}, Case{15, false, 100}}) {
    Match m(props::ModeTeam);
    const sf::Vec3 carol = m.player(2, 2)->transform().position();  // as its owner placed it
    if (c.wall) m.wall(carol + sf::Vec3{2, 1.5f, 0}, {0.4f, 3, 4});
    // Bob (team 2) throws; his team's grenade hurts team 1.
    m.throwAt(content::kGrenadeTemplateTeamB, carol + sf::Vec3{c.dx, 0.3f, 0}, m.actor[1]);
    m.step(40);
    for (int d = 0; d < 3; ++d) {
      if (c.hp <= 0) {
        EXPECT_TRUE(m.player(d, 2)->playerKilled) << c.dx;
      } else {
        EXPECT_EQ(m.propsOf(d, 2).getInt(props::PlayerHP, 100), c.hp) << c.dx << " wall " << c.wall;
      }
    }
    if (c.hp <= 0) {
      EXPECT_EQ(m.propsOf(0, 1).getInt(props::Kills, 0), 1);
      ASSERT_EQ(m.rc[0]->actionWeaponsReports.size(), 1u);
      EXPECT_EQ(m.rc[0]->actionWeaponsReports[0].middleText, "               [GRENADE]");
    }
  }
}

TEST(Throwables, TeamGrenadeSparesItsTeam) {
  Match m(props::ModeTeam);
  const sf::Vec3 carol = m.player(2, 2)->transform().position();  // as its owner placed it
  m.throwAt(content::kGrenadeTemplateTeamA, carol + sf::Vec3{3, 0.3f, 0}, m.actor[2]);
  m.step(40);
  EXPECT_FALSE(m.player(0, 2)->playerKilled);
  EXPECT_EQ(m.hp(0, 2), 100);
}

TEST(Throwables, FlashbangBlindsOnlyAPlayerWhoSeesIt) {
  struct Case {
    float dz;
    bool wall;
    bool blinded;
  };
  // Players face +z.
  for (Case c : {Case{5, false, true}, Case{-5, false, false}, Case{5, true, false}}) {
    Match m(props::ModeTeam);
    const sf::Vec3 carol = m.player(2, 2)->transform().position();
    if (c.wall) m.wall(carol + sf::Vec3{0, 2, 2.5f}, {6, 4, 0.4f});
    m.throwAt(content::kFlashBangTemplate, carol + sf::Vec3{0, 0.3f, c.dz}, 0);
    m.step(40);
    auto* fx = m.player(2, 2)->getComponent<FlashbangEffectScript>();
    EXPECT_EQ(fx && fx->imageAlphaValue > 0.5f, c.blinded) << c.dz << " wall " << c.wall;
    if (c.blinded) EXPECT_GT(m.player(2, 2)->playerWeapons->playerCamera->gameObject().getComponent<sf::Camera>()->whiteOut, 0.5f);
    if (c.wall) EXPECT_TRUE(logHas(*m.dev[2], "Blocked"));
    // Alice is out of reach.
    auto* far = m.player(0, 0)->getComponent<FlashbangEffectScript>();
    EXPECT_TRUE(!far || !far->isBlinded);
  }
}

TEST(Lightning, StrikesOnlyWhileTheLocalFirstPersonCameraExists) {
  RoomHarness rh;
  sf::Device& d = rh.addDevice("solo");
  sf::prefs(d).setString("JoinPlayerName", " Solo ");
  sf::GameObject& storm = d.createObject("Storm");
  auto& light = storm.addComponent<sf::Light>();
  auto& ls = storm.addComponent<LightningScript>();
  ls.lightObject = &light;
  ls.minDelay = ls.maxDelay = 0.2f;
  rh.step(30);
  EXPECT_EQ(ls.strikes, 0);
  EXPECT_FALSE(light.enabled());
  sf::GameObject& root = d.createObject(" Solo ");
  sf::GameObject& fpv = d.createObject("FirstPersonView", &root.transform());
  d.createObject("Camera", &fpv.transform()).addComponent<sf::Camera>();
  rh.step(200);
  EXPECT_GE(ls.strikes, 4);
}

}  // namespace
}  // namespace sitefall
