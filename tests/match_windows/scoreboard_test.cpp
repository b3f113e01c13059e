// The scoreboard: the team-balance rule, the team buttons and the rows of the score table.

#include <gtest/gtest.h>

#include "match/scoreboard.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"
#include "windows.h"

using namespace sitefall;
using sitefall::testing::MatchRoom;

TEST(Scoreboard, TeamBalanceRule) {
  struct Case {
    int team, ourTeam, a, b, respawn;
    bool allowed;
  };
  const Case cases[] = {
      // 3 against 2: a team-2 player cannot move to team 1; a player without a team only to team 2.
      {1, 2, 3, 2, -1, false}, {1, 0, 3, 2, -1, false}, {2, 0, 3, 2, -1, true},
      // ...and a team-1 player may move to the smaller team 2.
      {2, 1, 3, 2, -1, true},
      // Equal teams: a player without a team may join either, a player on a team neither.
      {1, 0, 2, 2, -1, true}, {2, 0, 2, 2, -1, true}, {1, 2, 2, 2, -1, false}, {2, 1, 2, 2, -1, false},
      {1, 1, 2, 2, -1, false},
      // Mirror of the first case, and empty teams.
      {2, 1, 2, 3, -1, false}, {1, 2, 2, 3, -1, true}, {1, 0, 0, 0, -1, true},
      // A running respawn countdown blocks every join.
      {2, 0, 3, 2, 4, false}, {1, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scoreboard::CanJoin(c.team, c.ourTeam, c.a, c.b, c.respawn), c.allowed)
        << "join " << c.team << " from " << c.ourTeam << " at " << c.a << ":" << c.b << " respawn " << c.respawn;
}

namespace {

struct ScoreRoom : MatchRoom {
  RoomController *ada = nullptr, *bo = nullptr, *cy = nullptr;
  std::vector<std::pair<int, bool>> respawns;  // what Cy's scoreboard asked for

  explicit ScoreRoom(const std::string& mode) {
    ada = &enter(" Ada ", mode);
    bo = &enter(" Bo ", mode);
    cy = &enter(" Cy ", mode);
    sf::NetworkClient& master = client(*devices[0]);
    const sf::NetRoom& room = *master.currentRoom();
    int i = 0;
    const int teams[] = {1, mode == props::ModeFreeForAll ? 1 : 2, 0};
    for (sf::Device* d : devices) {
      sf::NetworkClient& c = client(*d);
      c.setPlayerProperties(c.localPlayer(), {{props::Team, teams[i]}, {props::Ping, 30 + 10 * i}});
      ++i;
    }
    rooms.step(3);
    i = 0;
    for (const sf::NetPlayer* p : room.players()) {
      sf::Properties stats{{props::Kills, 7 - i}, {props::Deaths, 2 + i}};
      if (i == 0) stats.set(props::PlayerHP, 100);  // Bo and Cy have no "PlayerHP": dead markers
      master.setPlayerProperties(*p, stats);
      ++i;
    }
    rooms.step(3);
    for (RoomController* rc : {ada, bo, cy}) rc->RefreshPlayerList();
    cy->sb->prepareRespawnSeam = [this](int team, bool switched) { respawns.emplace_back(team, switched); };
    cy->sb->ShowFirst = 1;
    cy->showScoreBoard = true;
    rooms.step(2);
  }
  sf::Device& cyDevice() { return *devices[2]; }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    if (const sf::gui::PassRecord* pass = sf::gui::GuiSystem::of(cyDevice()).repaint())
      for (const auto& w : pass->widgets) out.push_back(w.visibleText);
    return out;
  }
};

}  // namespace

TEST(Scoreboard, TeamButtonsFollowTheRuleAndCallTheRespawnWithTheirTeam) {
  ScoreRoom r(props::ModeTeam);
  sf::Device& d = r.cyDevice();
  const auto* teamA = sitefall::testing::widget(d, settings(d).teamAName);
  const auto* teamB = sitefall::testing::widget(d, settings(d).teamBName);
  ASSERT_NE(teamA, nullptr);
  ASSERT_NE(teamB, nullptr);
  EXPECT_TRUE(teamA->enabled);  // 1:1, Cy has no team
  EXPECT_TRUE(teamB->enabled);
  ASSERT_NE(r.cy->xml, nullptr);
  const auto* spectate = sitefall::testing::widget(d, r.cy->xml->button(59));
  ASSERT_NE(spectate, nullptr);
  EXPECT_FALSE(spectate->enabled);  // no team to leave

  const sf::Rect rect = teamB->rect;
  sitefall::testing::clickAt(d, rect);
  r.rooms.step(1);
  sitefall::testing::releaseAt(d, rect);
  r.rooms.step(1);
  ASSERT_EQ(r.respawns.size(), 1u);
  EXPECT_EQ(r.respawns[0], std::make_pair(2, true));

  // A running countdown disables both team buttons.
  r.cy->currentRespawnTime = 3;
  r.rooms.step(1);
  EXPECT_FALSE(sitefall::testing::widget(d, settings(d).teamAName)->enabled);
  EXPECT_FALSE(sitefall::testing::widget(d, settings(d).teamBName)->enabled);
}

TEST(Scoreboard, RowsListPingKillsAndDeathsPerTeam) {
  ScoreRoom r(props::ModeTeam);
  const std::vector<std::string> t = r.texts();
  auto rowAfter = [&](const std::string& nick) {
    auto it = std::find(t.begin(), t.end(), nick);
    EXPECT_NE(it, t.end()) << nick;
    return it == t.end() ? std::vector<std::string>{} : std::vector<std::string>(it, std::min(it + 4, t.end()));
  };
  EXPECT_EQ(rowAfter(" Ada "), (std::vector<std::string>{" Ada ", "Ping: 30", "7", "2"}));
  EXPECT_EQ(rowAfter(" Bo "), (std::vector<std::string>{" Bo ", "Ping: 40", "6", "3"}));
  // Bo's "PlayerHP" is missing: the dead marker comes right before the name.
  auto bo = std::find(t.begin(), t.end(), " Bo ");
  ASSERT_NE(bo, t.begin());
  EXPECT_EQ(*(bo - 1), "*");
  auto ada = std::find(t.begin(), t.end(), " Ada ");
  EXPECT_NE(*(ada - 1), "*");
  // Ada's list (team 1) is left of Bo's (team 2); the spectator line names Cy.
  sf::Device& d = r.cyDevice();
  EXPECT_LT(sitefall::testing::widget(d, " Ada ")->rect.x + 200, sitefall::testing::widget(d, " Bo ")->rect.x);
  EXPECT_NE(std::find(t.begin(), t.end(), " Cy "), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), settings(d).teamAName + " Score: 0"), t.end());
}

TEST(Scoreboard, FreeForAllShowsTheKillLimitAndOneWideList) {
  ScoreRoom r(props::ModeFreeForAll);
  sf::Device& d = r.cyDevice();
  ASSERT_NE(r.cy->xml, nullptr);
  const std::string limit = r.cy->xml->button(62) + std::to_string(r.cy->currentKillLimit) + r.cy->xml->button(63);
  const std::vector<std::string> t = r.texts();
  EXPECT_NE(std::find(t.begin(), t.end(), limit), t.end());
  EXPECT_EQ(sitefall::testing::widget(d, settings(d).teamAName), nullptr);  // no team buttons
  const auto* join = sitefall::testing::widget(d, r.cy->xml->button(58));
  ASSERT_NE(join, nullptr);
  EXPECT_TRUE(join->enabled);
  // Both players share one list: same column.
  EXPECT_NEAR(sitefall::testing::widget(d, " Ada ")->rect.x, sitefall::testing::widget(d, " Bo ")->rect.x, 30);
}

TEST(Scoreboard, JoiningWindowChoosesTheTeamOnce) {
  MatchRoom m;
  RoomController& rc = m.enter(" Ada ", props::ModeBomb);
  sf::Device& d = *m.devices[0];
  m.rooms.step(2);
  ASSERT_TRUE(rc.showScoreBoard);
  const auto* counter = sitefall::testing::widget(d, settings(d).teamAName);
  ASSERT_NE(counter, nullptr);
  const sf::Rect rect = counter->rect;
  EXPECT_FLOAT_EQ(rect.width, 253);
  sitefall::testing::clickAt(d, rect);
  m.rooms.step(1);
  sitefall::testing::releaseAt(d, rect);
  m.rooms.step(1);
  // The controller's PrepareRespawn(1, true) put the player on team 1.
  m.rooms.step(3);
  EXPECT_EQ(props::team(m.client(d).localPlayer().customProperties()), 1);
  EXPECT_EQ(rc.sb->ShowFirst, 1);
  EXPECT_FALSE(rc.showScoreBoard);
  EXPECT_TRUE(d.log().contains("antiterorist seçildi reklam çıkar."));
}

TEST(Scoreboard, LeaveButtonLeavesTheRoomAndShowsTheLeavingScreen) {
  ScoreRoom r(props::ModeTeam);
  sf::Device& d = r.cyDevice();
  r.cy->sb->LeaveRoom();
  EXPECT_TRUE(r.cy->leavingRoom);
  EXPECT_TRUE(d.log().contains("reklam burada çıkabilir."));
  r.rooms.step(3);
  EXPECT_FALSE(r.client(d).inRoom());
  r.cy->showScoreBoard = true;
  r.cy->sb->setEnabled(true);
  r.rooms.step(1);
  EXPECT_NE(sitefall::testing::widget(d, r.cy->xml->button(79)), nullptr);
}
