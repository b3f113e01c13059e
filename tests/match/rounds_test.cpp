// Spawning, rounds and the cash economy of the match controller, on devices sharing one room
// of the real service code with the real player template.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/match/match_template.h"
#include "content/player/player_template.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"
#include "support/room_harness.h"

using namespace sitefall;
using sitefall::testing::RoomHarness;

namespace {

struct Match {
  RoomHarness rooms;
  std::vector<sf::Device*> devices;
  std::vector<RoomController*> rcs;

  // Spawn points are laid out on x so a position tells which list and index it came from:
  // team A 100 + i, team B 200 + i, bomb-mode A 300 + i, bomb-mode B 400 + i.
  static void addPoints(sf::Device& d, std::vector<sf::Transform*>& list, float base, int count) {
    for (int i = 0; i < count; ++i) {
      sf::GameObject& o = d.createObject("Point" + std::to_string(base + static_cast<float>(i)));
      o.transform().setPosition({base + static_cast<float>(i), 0.5f, 0});
      list.push_back(&o.transform());
    }
  }

  // roundDuration 0 keeps the mode's own length.
  RoomController& enter(const std::string& nick, const std::string& mode, float roundDuration = 0) {
    sf::Device& d = rooms.addDevice(nick);
    devices.push_back(&d);
    sf::prefs(d).setInt("StartMoney", 1600);
    sf::prefs(d).setString("JoinPlayerName", nick);
    sf::RoomOptions options = RoomHarness::gameRoom(mode);
    if (roundDuration > 0) options.customRoomProperties.set(props::RoundDuration, roundDuration);
    EXPECT_TRUE(rooms.join(d, nick, "Room", options));
    content::registerMatchControllerTemplate(d);
    content::registerPlayerTemplate(d);
    auto* rc = d.instantiate(content::kMatchControllerTemplate)->getComponent<RoomController>();
    addPoints(d, rc->teamASpawnPoints, 100, 4);
    addPoints(d, rc->teamBSpawnPoints, 200, 4);
    addPoints(d, rc->teamANormalPoints, 300, 8);
    addPoints(d, rc->teamBNormalPoints, 400, 8);
    EXPECT_TRUE(rooms.harness().stepUntil([&] { return rc->doneSetup; }, 30));
    rcs.push_back(rc);
    return *rc;
  }
  sf::NetworkClient& client(size_t i) { return RoomHarness::client(*devices[i]); }
  sf::NetworkClient& master() { return client(0); }
  const sf::Properties& room() { return master().currentRoom()->customProperties(); }
  int actor(size_t i) { return client(i).localPlayer().actorNumber(); }
  void step(int frames = 1) { rooms.step(frames); }
  void seconds(double s) { rooms.harness().stepSeconds(s); }
  bool until(const std::function<bool()>& p, double maxSeconds) {
    return rooms.harness().stepUntil(p, static_cast<int>(maxSeconds * 60) + 1);
  }
  // Everybody chooses a team through the scoreboard's path; the first `spawning` of them
  // spawn right away (a room with at most one team player, or a timed mode).
  void choose(const std::vector<int>& teams, size_t spawning = 99) {
    for (size_t i = 0; i < teams.size(); ++i) {
      rcs[i]->PrepareRespawn(teams[i], true);
      step(3);
    }
    for (size_t i = 0; i < teams.size() && i < spawning; ++i)
      EXPECT_TRUE(until([&] { return bool(rcs[i]->ourPlayer); }, 2)) << i;
    step(5);
  }
  // A kill as the damage code reports it: the master writes the victim's health and the
  // killer's team score, the victim's device takes its player out.
  void kill(size_t victim, size_t killer, const char* scoreKey) {
    master().setPlayerProperties(actor(victim), {{props::PlayerHP, 0}});
    step(2);
    master().setRoomProperties({{scoreKey, room().getInt(scoreKey) + 1}});
    if (rcs[victim]->ourPlayer) rcs[victim]->ourPlayer->playerKilled = true;
    rcs[victim]->PrepareRespawn(-actor(killer), false);
    step(2);
  }
};

float px(const RoomController& rc) { return rc.ourPlayer->transform().position().x; }

}  // namespace

TEST(MatchRounds, TeamChoiceSpawnsAtAPointOfTheMode) {
  struct Case {
    const char* mode;
    int team;
    std::set<int> allowed;
  };
  const Case cases[] = {
      {props::ModeTeam, 1, {100, 101, 102}},  // the last point of a list is never used
      {props::ModeTeam, 2, {200, 201, 202}},
      {props::ModeBomb, 1, {301, 302, 303, 304, 305, 306}},  // point 0 was "used last" at start
      {props::ModeBomb, 2, {401, 402, 403, 404, 405, 406}},
      {props::ModeFreeForAll, 1, {100, 101, 102, 103, 200, 201, 202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " team " + std::to_string(c.team));
    Match m;
    RoomController& rc = m.enter(" Ada ", c.mode);
    rc.PrepareRespawn(c.team, true);
    ASSERT_TRUE(m.until([&] { return bool(rc.ourPlayer); }, 2));
    EXPECT_TRUE(c.allowed.count(static_cast<int>(std::lround(px(rc))))) << px(rc);
    EXPECT_EQ(rc.timeToPurchase, 15);
    EXPECT_EQ(rc.timeToShield, 6);
    EXPECT_EQ(rc.currentRespawnTime, -1);
    EXPECT_EQ(m.client(0).localPlayer().customProperties().getInt(props::Team), c.team);
    ASSERT_FALSE(rc.actionReports.empty());
    EXPECT_EQ(rc.actionReports.back().middleText, " Ada " + rc.xml->button(73));
    EXPECT_EQ(rc.actionReports.back().rightText, c.team == 1 ? "Counter" : "Terorist");
    m.seconds(3.1);
    EXPECT_EQ(rc.timeToShield, 3);
    EXPECT_EQ(rc.timeToPurchase, 12);
    // Choosing to spectate takes the player out and says so.
    rc.PrepareRespawn(0, true);
    m.step(5);
    EXPECT_FALSE(rc.ourPlayer);
    EXPECT_EQ(rc.actionReports.back().rightText, "Spectators");
  }
}

TEST(MatchRounds, BombModeTeamOneSpawnsAlternateBetweenPointZeroAndADraw) {
  Match m;
  RoomController& rc = m.enter(" Ada ", props::ModeBomb);
  int previous = -1;
  for (int i = 0; i < 6; ++i) {
    rc.SpawnPlayer(1);
    const int index = static_cast<int>(std::lround(px(rc))) - 300;
    if (previous == 0 || previous == -1)  // the record starts at 0
      EXPECT_TRUE(index >= 1 && index <= 6) << index;
    else
      EXPECT_EQ(index, 0);
    previous = index;
    m.step();
  }
}

TEST(MatchRounds, TimedModesRespawnFiveSecondsAfterADeath) {
  for (const char* mode : {props::ModeTeam, props::ModeFreeForAll}) {
    SCOPED_TRACE(mode);
    Match m;
    m.enter(" Ada ", mode);
    RoomController& b = m.enter(" Bo ", mode);
    m.choose({1, std::string(mode) == props::ModeTeam ? 2 : 1});
    const PlayerNetwork* before = b.ourPlayer.get();
    m.kill(1, 0, props::TeamAScore);
    EXPECT_EQ(b.currentRespawnTime, 5);
    m.seconds(3.5);
    EXPECT_EQ(b.currentRespawnTime, 2);
    ASSERT_TRUE(m.until([&] { return b.currentRespawnTime == -1; }, 2.5));
    ASSERT_TRUE(b.ourPlayer);
    EXPECT_NE(b.ourPlayer.get(), before);
    EXPECT_EQ(b.timeToPurchase, 15);
  }
}

TEST(MatchRounds, BombRoundEndsByEliminationAndPaysTheWinnersDeadOrAlive) {
  Match m;
  RoomController& a = m.enter(" A1 ", props::ModeBomb);
  RoomController& a2 = m.enter(" A2 ", props::ModeBomb);
  RoomController& b = m.enter(" B1 ", props::ModeBomb);
  // The third choice comes during a running round: B1 waits for the next one and counts for
  // neither side.
  m.choose({1, 1, 2}, 2);
  EXPECT_FALSE(b.ourPlayer);
  EXPECT_EQ(m.client(2).localPlayer().customProperties().getInt(props::PlayerHP), -1);
  // The master gives the bomb to team 2 when nobody carries it.
  ASSERT_TRUE(m.until([&] { return m.room().getString(props::C4Who) == " B1 "; }, 1));
  EXPECT_TRUE(m.devices[0]->log().contains("C4 Who missing, setting it again"));
  EXPECT_EQ(b.C4WHO, " B1 ");

  // In the first round nobody is out while more than 233 s are left.
  m.kill(1, 0, props::TeamAScore);
  m.seconds(3.5);
  EXPECT_EQ(props::gameStatus(m.room()), 0);
  // The dead team mate watches the living one.
  EXPECT_EQ(a2.FollowCam, (std::vector<std::string>{" A1 "}));
  EXPECT_TRUE(a2.FollowCamera);
  EXPECT_FALSE(settings(*m.devices[0]).TimeOff);

  // B1 comes into the round: later a room change finds team 2 alive, the round goes on.
  b.SpawnPlayer(2);
  ASSERT_TRUE(m.until([&] { return bool(b.ourPlayer); }, 1));
  ASSERT_TRUE(m.until([&] { return a.currentRoundTime < 233; }, 5));
  m.master().setRoomProperties({{props::TeamAScore, 2}});
  m.step(3);
  EXPECT_FALSE(settings(*m.devices[0]).TimeOff);
  EXPECT_EQ(props::gameStatus(m.room()), 0);
  // B1 falls: team 2 is out, team 1 wins 3 s later.
  m.kill(2, 0, props::TeamAScore);
  EXPECT_TRUE(settings(*m.devices[0]).TimeOff);
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 1; }, 3.2));
  EXPECT_EQ(m.room().getInt(props::TeamANormalScore), 1);
  m.step(3);
  for (RoomController* rc : m.rcs) EXPECT_FALSE(rc->ourPlayer);  // everybody out
  EXPECT_EQ(a.GetCash(), 1850);
  EXPECT_EQ(a2.GetCash(), 1850);  // dead, still paid
  EXPECT_EQ(b.GetCash(), 1600);

  // 4.75 s after the result the master writes status 0 and everyone with a team spawns.
  m.seconds(4.6);
  EXPECT_EQ(props::gameStatus(m.room()), 1);
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 0; }, 0.3));
  m.step(5);
  for (RoomController* rc : m.rcs) EXPECT_TRUE(rc->ourPlayer);
  EXPECT_FALSE(settings(*m.devices[0]).TimeOff);
  EXPECT_EQ(settings(*m.devices[1]).WinTeam, "");
  EXPECT_FALSE(a2.CashOn);
  EXPECT_EQ(b.teamANormalScore, 1);
}

TEST(MatchRounds, TwelfthRoundWinStartsANewMatchWithoutBonus) {
  Match m;
  RoomController& a = m.enter(" A1 ", props::ModeBomb);
  RoomController& b = m.enter(" B1 ", props::ModeBomb);
  m.choose({1, 2});  // with at most one team player the newcomer spawns at once
  m.master().setPlayerProperties(m.actor(0), {{props::Kills, 5}});
  m.master().setRoomProperties({{props::TeamANormalScore, 11}});
  m.step(3);
  // Past the first round an elimination counts at once.
  m.kill(1, 0, props::TeamAScore);
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 1; }, 3.5));
  EXPECT_EQ(m.room().getInt(props::TeamANormalScore), 12);
  m.step(5);
  EXPECT_EQ(a.GetCash(), 1600);
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 0; }, 5));
  m.step(10);
  for (const char* key : {props::TeamANormalScore, props::TeamBNormalScore, props::TeamAScore, props::TeamBScore})
    EXPECT_EQ(m.room().getInt(key, -1), 0) << key;
  EXPECT_EQ(m.client(0).localPlayer().customProperties().getInt(props::Kills, -1), 0);
  EXPECT_TRUE(a.ourPlayer);
  EXPECT_TRUE(b.ourPlayer);
}

TEST(MatchRounds, BombRoundTimeOutGoesToTeamOneAfterASecond) {
  Match m;
  m.enter(" A1 ", props::ModeBomb, 8);
  RoomController& b = m.enter(" B1 ", props::ModeBomb, 8);
  m.choose({1, 2});
  ASSERT_TRUE(m.until([&] { return settings(*m.devices[0]).TimeOff; }, 10));
  EXPECT_EQ(props::gameStatus(m.room()), 0);
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 1; }, 1.2));
  const double resultAt = m.rooms.harness().now();
  ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 0; }, 5.5));
  EXPECT_NEAR(m.rooms.harness().now() - resultAt, 4.75, 0.1);
  m.step(5);
  EXPECT_TRUE(b.ourPlayer);
  // The new round's clock counts from the result.
  EXPECT_NEAR(b.currentRoundTime, 8 - 4.75f, 0.2f);

  // A lost reference time is repaired by the master.
  m.master().setRoomProperties({{props::ReferenceTime, 0.0f}});
  m.step(5);
  EXPECT_TRUE(m.devices[0]->log().contains("Reference time missing, setting it again"));
  EXPECT_GT(props::referenceTime(m.room()), 1);
}

TEST(MatchRounds, TeamModeTimeOutShowsTheResultThenStartsANewMatch) {
  const struct {
    int a, b, status;
  } cases[] = {{2, 1, 1}, {0, 3, 2}, {1, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Match m;
    RoomController& a = m.enter(" Ada ", props::ModeTeam, 4);
    RoomController& b = m.enter(" Bo ", props::ModeTeam, 4);
    m.choose({1, 2});
    m.master().setPlayerProperties(m.actor(0), {{props::Kills, 4}, {props::Deaths, 2}});
    m.master().setRoomProperties({{props::TeamAScore, c.a}, {props::TeamBScore, c.b}});
    ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == c.status; }, 6));
    m.step(3);
    EXPECT_FALSE(b.ourPlayer);
    // The clock counts the pause down instead of going blank.
    EXPECT_TRUE(a.roundTimeString == "00:05" || a.roundTimeString == "00:04") << a.roundTimeString;
    EXPECT_FALSE(m.room().has(props::WinningPlayer));
    // The pause: a little over 4 s, then scores, kills and deaths start again from 0.
    m.seconds(3.8);
    EXPECT_EQ(props::gameStatus(m.room()), c.status);
    ASSERT_TRUE(m.until([&] { return props::gameStatus(m.room()) == 0; }, 0.5));
    m.step(10);
    EXPECT_EQ(m.room().getInt(props::TeamAScore, -1), 0);
    EXPECT_EQ(m.room().getInt(props::TeamBScore, -1), 0);
    EXPECT_EQ(m.client(0).localPlayer().customProperties().getInt(props::Kills, -1), 0);
    EXPECT_TRUE(a.ourPlayer);
    EXPECT_TRUE(b.ourPlayer);
    EXPECT_EQ(a.GetCash(), 1600);  // nobody gets the winner's cash in team mode
  }
}

TEST(MatchRounds, FreeForAllKillLimitCountsOnlyAfterFifteenSecondsAndPaysTheWinner) {
  Match m;
  RoomController& a = m.enter(" Ada ", props::ModeFreeForAll);
  RoomController& b = m.enter(" Bo ", props::ModeFreeForAll);
  m.choose({1, 1});
  EXPECT_EQ(a.currentKillLimit, 30);
  m.master().setPlayerProperties(m.actor(1), {{props::Kills, 30}});
  m.step(5);
  EXPECT_EQ(props::gameStatus(m.room()), 0);  // too early in the match
  ASSERT_TRUE(m.until([&] { return a.serviceClock() - a.referenceTime > 15.1f; }, 17));
  m.master().setPlayerProperties(m.actor(0), {{props::Deaths, 1}});
  ASSERT_TRUE(m.until([&] { return b.currentGameStatus == 3; }, 0.5));
  EXPECT_EQ(m.room().getPlayer(props::WinningPlayer).actorNumber, m.actor(1));
  m.seconds(0.3);
  EXPECT_EQ(b.GetCash(), 1600);
  m.seconds(0.1);
  EXPECT_EQ(b.GetCash(), 2100);
  EXPECT_EQ(b.scoreToAddTmp, "500");
  EXPECT_EQ(a.GetCash(), 1600);
}

TEST(MatchRounds, KillIncomeAndStreakWords) {
  Match m;
  RoomController& rc = m.enter(" Ada ", props::ModeTeam);
  rc.PrepareRespawn(1, true);
  ASSERT_TRUE(m.until([&] { return bool(rc.ourPlayer); }, 2));
  const struct {
    int bodyPart;
    const char* word;
    int income;
  } kills[] = {{0, "HeadShoot", 250}, {1, "DoubleKill", 200}, {0, "Hattrick", 250},   {2, "Unstoppable", 200},
               {1, "MonsterKill", 200}, {1, "MegaKill", 200}, {1, "UltraKill", 200}, {1, "GodLike", 200},
               {0, "GodLike", 250}};
  int cash = rc.GetCash();
  for (const auto& k : kills) {
    SCOPED_TRACE(k.word);
    rc.AddKillCash(k.bodyPart);
    cash += k.income;
    EXPECT_EQ(rc.KilledAddTmp, k.word);
    EXPECT_EQ(rc.scoreToAddTmp, std::to_string(k.income));
    EXPECT_EQ(rc.GetCash(), cash);
  }
  EXPECT_TRUE(rc.addingKillCash);
  EXPECT_EQ(rc.currentTotalCashColor, rc.addingColor);
  // The first kill after a new spawn is a spree again.
  rc.SpawnPlayer(1);
  rc.AddKillCash(1);
  EXPECT_EQ(rc.KilledAddTmp, "KillingSpree");
  // Out-of-range body parts and unpriced purchase types change nothing.
  cash = rc.GetCash();
  rc.AddKillCash(-35);
  rc.SubstractCash(3);
  EXPECT_EQ(rc.GetCash(), cash);
  EXPECT_EQ(rc.scoreToAddTmp, "");
  EXPECT_EQ(rc.currentTotalCashColor, rc.substractingColor);
  // The fade returns the cash to the HUD colour.
  m.seconds(12);
  EXPECT_FALSE(rc.addingKillCash);
  EXPECT_EQ(rc.currentTotalCashColor, settings(*m.devices[0]).HUDColor);
}

TEST(MatchRounds, KillReportAndHitIndicators) {
  Match m;
  RoomController& a = m.enter(" Ada ", props::ModeTeam);
  RoomController& b = m.enter(" Bo ", props::ModeTeam);
  m.choose({1, 2});
  a.ReportKill(" Bo ", "AK47", 2);
  m.step(5);
  for (RoomController* rc : {&a, &b}) {
    ASSERT_FALSE(rc->actionWeaponsReports.empty());
    const ActionReport& r = rc->actionWeaponsReports.back();
    EXPECT_EQ(r.leftText, " Ada ");
    EXPECT_EQ(r.middleText, "AK47");
    EXPECT_EQ(r.rightText, " Bo ");
    EXPECT_EQ(r.leftTextColor, settings(*m.devices[0]).teamAColor);
    EXPECT_EQ(r.rightTextColor, settings(*m.devices[0]).teamBColor);
  }
  b.DoHitDetector(3);  // the fade takes its first step at once
  EXPECT_GT(b.hitLeftFade, 0.9f);
  EXPECT_EQ(b.hitTopFade, 0);
  EXPECT_GT(b.redScreenFade, 0.9f);
  b.DoHitDetector(7);
  EXPECT_EQ(b.hitTopFade, 1);
  EXPECT_EQ(b.hitRightFade, 1);
  m.step(10);
  EXPECT_TRUE(b.doingHitDetector);
  EXPECT_LT(b.redScreenFade, 1);
  m.seconds(2);
  EXPECT_FALSE(b.doingHitDetector);
  EXPECT_EQ(b.redScreenFade, 0);
  EXPECT_EQ(b.hitLeftFade, 0);
}
