// The bomb objective on devices sharing one room: planting through the HUD's flags, the planted
// copies, their beep bands, explosion, defusal, a forged call, and the dropped box.

#include <gtest/gtest.h>

#include <map>

#include "content/match/bomb_templates.h"
#include "content/match/match_template.h"
#include "content/player/player_template.h"
#include "match/bomb.h"
#include "match/grenade_spot.h"
#include "platform/physics/physics.h"
#include "match/room_controller.h"
#include "platform/net/network.h"
#include "platform/physics/collider.h"
#include "platform/runtime/services.h"
#include "player/fps_controller.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/room_harness.h"

using namespace sitefall;
using sitefall::testing::RoomHarness;

namespace {

// Team 1 spawns around x = 300, team 2 around x = 400 (bomb-mode points), on one floor.
struct BombMatch {
  RoomHarness rooms;
  std::vector<sf::Device*> devices;
  std::vector<RoomController*> rcs;

  static void addPoints(sf::Device& d, std::vector<sf::Transform*>& list, float base) {
    for (int i = 0; i < 8; ++i) {
      sf::GameObject& o = d.createObject("Point");
      o.transform().setPosition({base, 0.1f, static_cast<float>(i) * 3});
      list.push_back(&o.transform());
    }
  }
  RoomController& enter(const std::string& nick, float siteX) {
    sf::Device& d = rooms.addDevice(nick);
    devices.push_back(&d);
    sf::prefs(d).setInt("StartMoney", 1600);
    sf::prefs(d).setString("JoinPlayerName", nick);
    EXPECT_TRUE(rooms.join(d, nick, "Room", RoomHarness::gameRoom(props::ModeBomb)));
    content::registerMatchControllerTemplate(d);
    content::registerPlayerTemplate(d);
    content::registerBombTemplates(d);
    sf::GameObject& floor = d.createObject("Floor");
    floor.transform().setPosition({350, -0.5f, 0});
    floor.addComponent<sf::BoxCollider>(sf::Vec3{400, 1, 400}).setStatic(true);
    sf::GameObject& site = d.createObject("SiteA");
    site.setTag(bomb::kSiteA);
    site.transform().setPosition({siteX, 1, 60});
    site.setLayer(2);
    site.addComponent<sf::BoxCollider>(sf::Vec3{10, 6, 30}).setStatic(true);
    site.getComponent<sf::BoxCollider>()->setTrigger(true);
    auto* rc = d.instantiate(content::kMatchControllerTemplate)->getComponent<RoomController>();
    addPoints(d, rc->teamASpawnPoints, 300);
    addPoints(d, rc->teamBSpawnPoints, 400);
    addPoints(d, rc->teamANormalPoints, 300);
    addPoints(d, rc->teamBNormalPoints, 400);
    EXPECT_TRUE(rooms.harness().stepUntil([&] { return rc->doneSetup; }, 30));
    rcs.push_back(rc);
    return *rc;
  }
  sf::NetworkClient& client(size_t i) { return RoomHarness::client(*devices[i]); }
  const sf::Properties& room() { return client(0).currentRoom()->customProperties(); }
  void step(int frames = 1) { rooms.step(frames); }
  void seconds(double s) { rooms.harness().stepSeconds(s); }
  bool until(const std::function<bool()>& p, double maxSeconds) {
    return rooms.harness().stepUntil(p, static_cast<int>(maxSeconds * 60) + 1);
  }
  // A1 (master, team 1) and B1 (team 2, the carrier), both spawned.
  void start(const std::vector<int>& teams) {
    for (size_t i = 0; i < teams.size(); ++i) {
      rcs[i]->PrepareRespawn(teams[i], true);
      step(3);
    }
    for (size_t i = 0; i < teams.size(); ++i) EXPECT_TRUE(until([&] { return bool(rcs[i]->ourPlayer); }, 2)) << i;
    step(10);
  }
  // Every device makes its copy where the planter stands, as the bomb weapon's fire does.
  void plantEverywhere(sf::Vec3 at) {
    for (sf::Device* d : devices) ASSERT_TRUE(bomb::plantBomb(*d, at, sf::Quat::euler(30, 40, 50)));
    step(2);
  }
  C4* bombOn(size_t i) {
    sf::GameObject* o = devices[i]->find(bomb::kPlantedName);
    return o ? o->getComponent<C4>() : nullptr;
  }
};

sf::Vec3 pos(RoomController& rc) { return rc.ourPlayer->transform().position(); }

}  // namespace

TEST(BombBands, FiveBandsByTimeLeft) {
  const struct {
    float bombTime;
    const char* band;
  } cases[] = {{0.99f, "OnOff40"}, {0.555f, "OnOff40"}, {0.5f, "OnOff20"}, {0.315f, "OnOff20"}, {0.2f, "OnOff10"},
               {0.175f, "OnOff10"}, {0.15f, "OnOff05"}, {0.105f, "OnOff05"}, {0.05f, "OnOff0"}, {0.005f, nullptr},
               {-0.1f, nullptr}};
  for (const auto& c : cases) {
    const bomb::BeepBand* b = bomb::bandFor(c.bombTime);
    if (!c.band)
      EXPECT_EQ(b, nullptr) << c.bombTime;
    else
      EXPECT_STREQ(b ? b->name : "none", c.band) << c.bombTime;
  }
}

TEST(Bomb, PlantsOnlyInsideASite) {
  for (bool inSite : {true, false}) {
    SCOPED_TRACE(inSite ? "in site A" : "outside");
    BombMatch m;
    RoomController& a = m.enter(" A1 ", inSite ? 400.0f : 100.0f);
    RoomController& b = m.enter(" B1 ", inSite ? 400.0f : 100.0f);
    m.start({1, 2});
    ASSERT_TRUE(m.until([&] { return settings(*m.devices[1]).C4Who == " B1 "; }, 2));
    // The carrier walks to where site A is (or not).
    b.ourPlayer->transform().setPosition({400, 0.1f, 60});
    m.step(5);
    EXPECT_EQ(b.C4Tag, inSite);
    GameSettings& gs = settings(*m.devices[1]);
    // What the bomb button does on press, then held: the HUD advances the progress.
    if (b.C4Tag) gs.C4CreateUI = true;
    m.seconds(3.3);
    EXPECT_EQ(gs.C4Fire, inSite);
    if (!inSite) {
      EXPECT_FALSE(m.devices[0]->find(bomb::kPlantedName));
      continue;
    }
    m.plantEverywhere(pos(b));
    for (size_t i = 0; i < 2; ++i) {
      C4* c4 = m.bombOn(i);
      ASSERT_TRUE(c4) << i;
      EXPECT_TRUE(settings(*m.devices[i]).C4on);
      EXPECT_EQ(settings(*m.devices[i]).C4Who, "");
      EXPECT_NEAR(c4->transform().eulerAngles().x, 0, 0.01f);
      EXPECT_NEAR(c4->transform().eulerAngles().z, 0, 0.01f);
    }
    // The round clock stands still while the bomb ticks; the first band beeps.
    const float clock = a.currentRoundTime;
    m.seconds(2.1);
    EXPECT_EQ(a.currentRoundTime, clock);
    EXPECT_EQ(m.bombOn(0)->currentBand, "OnOff40");
    ASSERT_TRUE(m.bombOn(0)->c4point);
    EXPECT_FLOAT_EQ(m.bombOn(0)->c4point->range, bomb::kLightOn);
  }
}

TEST(Bomb, ExplodesAfterFortyFiveSecondsForTeamTwoAndHurtsPlayersInRange) {
  BombMatch m;
  m.enter(" A1 ", 400);
  RoomController& b = m.enter(" B1 ", 400);
  m.start({1, 2});
  m.plantEverywhere(pos(b) + sf::Vec3{10, 0, 0});
  std::map<std::string, int> hits;  // object name -> near * 10 + far
  for (size_t i = 0; i < 2; ++i)
    m.bombOn(i)->applyBombDamage = [&hits, i](PlayerNetwork& player, C4::BombRange r) {
      if (i == 0) hits[player.MeName] += r == C4::BombRange::Near ? 10 : 1;
    };
  m.seconds(25);
  EXPECT_EQ(m.bombOn(1)->currentBand.empty() ? "OnOff20" : m.bombOn(1)->currentBand, "OnOff20");
  m.seconds(19.5);
  EXPECT_EQ(props::gameStatus(m.room()), 0);
  // The master writes the result 3 s after the explosion.
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 2; }, 4.5))
      << "WinTeam '" << settings(*m.devices[0]).WinTeam << "' C4on " << settings(*m.devices[0]).C4on
      << " bomb " << bool(m.bombOn(0));
  EXPECT_EQ(settings(*m.devices[1]).WinTeam, "Terorist");
  EXPECT_FALSE(settings(*m.devices[1]).C4on);
  // B1 stands 10 units away: near and far damage; A1 is 100 units away.
  EXPECT_EQ(hits[" B1 "], 11);
  EXPECT_EQ(hits.count(" A1 "), 0u);
  const sf::NetRoom& r = *m.client(0).currentRoom();
  EXPECT_LE(r.player(m.client(1).localPlayer().actorNumber())->customProperties().getInt(props::PlayerHP, 100), 0);
  EXPECT_EQ(r.player(m.client(0).localPlayer().actorNumber())->customProperties().getInt(props::PlayerHP, 100), 100);
  m.seconds(3);
  EXPECT_FALSE(m.bombOn(0));
}

TEST(Bomb, DefusingSixSecondsWinsForTeamOneAndForgedCallsChangeNothing) {
  BombMatch m;
  RoomController& a = m.enter(" A1 ", 400);
  m.enter(" B1 ", 400);
  m.start({1, 2});
  m.plantEverywhere(pos(a));
  ASSERT_TRUE(m.until([&] { return a.DiffuseTag; }, 1));

  // B1 is not the master: its Explode and Difuse2 are dropped everywhere.
  auto* nv = m.devices[1]->find(bomb::kPlantedName)->getComponent<sf::NetworkView>();
  nv->rpc("Explode", sf::RpcTarget::All);
  nv->rpc("Difuse2", sf::RpcTarget::All);
  m.step(5);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(settings(*m.devices[i]).C4on) << i;
    EXPECT_EQ(settings(*m.devices[i]).WinTeam, "") << i;
  }

  // Held 5.8 s and released: nothing; then 6 s of holding defuses.
  a.DiffuseCreateUI = true;
  m.seconds(5.8);
  EXPECT_FALSE(settings(*m.devices[0]).C4Diffuse);
  EXPECT_TRUE(m.bombOn(0));
  a.DiffuseCreateUI = true;
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 1; }, 7.5));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(settings(*m.devices[i]).WinTeam, "Counter") << i;
    EXPECT_FALSE(settings(*m.devices[i]).C4Diffuse) << i;
  }
  m.step(30);
  EXPECT_FALSE(m.bombOn(1));
}

TEST(Bomb, DroppedBoxIsPickedUpByATeamTwoPlayer) {
  BombMatch m;
  RoomController& a = m.enter(" A1 ", 100);
  RoomController& b = m.enter(" B1 ", 100);
  m.start({1, 2});
  ASSERT_TRUE(m.until([&] { return settings(*m.devices[1]).C4Who == " B1 "; }, 2));
  // A team-1 player walks over a box: it stays.
  ASSERT_TRUE(m.devices[0]->instantiate(bomb::kBoxTemplate, pos(a) + sf::Vec3{0, 1, 0}));
  m.step(10);
  EXPECT_FALSE(a.C4XTag);
  EXPECT_TRUE(m.devices[0]->find(bomb::kBoxName));
  // B1 standing in for a team mate of a dead carrier (the designated carrier never picks up).
  sf::Device& d = *m.devices[1];
  settings(d).C4Who = " Dead ";
  ASSERT_TRUE(d.instantiate(bomb::kBoxTemplate, pos(b) + sf::Vec3{0, 1, 0}));
  ASSERT_TRUE(m.until([&] { return b.C4XTag; }, 1));
  EXPECT_FALSE(d.find(bomb::kBoxName));
}

namespace sitefall {
namespace {

TEST(Bomb, ADroppedBoxIsThrownFromTheDeadCarrierAndLandsWithItsModel) {
  BombMatch m;
  m.enter(" A1 ", 100);
  m.enter(" B1 ", 100);
  m.start({1, 2});
  ASSERT_EQ(m.rcs[0]->otherPlayers.size(), 1u);
  PlayerNetwork& carrierCopy = *m.rcs[0]->otherPlayers[0];
  const sf::Vec3 from = carrierCopy.ThrowPoint->position();
  carrierCopy.DropBombBox();
  m.step(1);
  sf::GameObject* box = m.devices[0]->find(bomb::kBoxName);
  ASSERT_TRUE(box);
  auto* body = box->getComponent<sf::Rigidbody>();
  ASSERT_TRUE(body);
  ASSERT_TRUE(box->transform().find("C4Dropped"));
  m.seconds(3);
  // It flew forward off the carrier and came to rest on the floor.
  const sf::Vec3 at = box->transform().position();
  EXPECT_GT(sf::Vec3::distance({at.x, 0, at.z}, {from.x, 0, from.z}), 0.5f);
  EXPECT_LT(at.y, 0.3f);
  EXPECT_LT(body->velocity().magnitude(), 0.2f);
}

TEST(GrenadeSpots, HandOneGrenadeToAPlayerWithoutOneAndHideTheirModelUntilTheyRefill) {
  BombMatch m;
  RoomController& a = m.enter(" A1 ", 100);
  m.start({1});
  PlayerWeapons& weapons = *a.ourPlayer->playerWeapons;
  ASSERT_EQ(weapons.selectedGrenade, 0);
  sf::GameObject& spotObject = m.devices[0]->createObject("Spot");
  spotObject.transform().setPosition(pos(a) + sf::Vec3{1, 0, 0});
  auto& spot = spotObject.addComponent<GrenadeSpot>();
  spot.rc = &a;
  m.step(3);
  // Within 2 units: the grenade is handed over, the spot's model goes.
  EXPECT_TRUE(a.eneteredGrenadeSpot);
  EXPECT_EQ(weapons.selectedGrenade, 1);
  EXPECT_EQ(weapons.Grenade[1].bulletsPerClip, 1);
  ASSERT_TRUE(spot.sgr);
  EXPECT_FALSE(spot.sgr->activeSelf());
  EXPECT_FALSE(spot.go->upGrenade);
  // A second spot does not give a player who has one another; it stays available.
  sf::GameObject& other = m.devices[0]->createObject("Spot2");
  other.transform().setPosition(pos(a) + sf::Vec3{0, 0, 1});
  auto& spot2 = other.addComponent<GrenadeSpot>();
  spot2.rc = &a;
  m.step(3);
  EXPECT_TRUE(spot2.go->upGrenade);
  EXPECT_TRUE(spot2.sgr->activeSelf());
  // 120 s later the first spot shows its grenade again.
  m.seconds(121);
  EXPECT_TRUE(spot.go->upGrenade);
  EXPECT_TRUE(spot.sgr->activeSelf());
}

}  // namespace
}  // namespace sitefall
