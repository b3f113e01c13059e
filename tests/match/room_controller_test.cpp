// The match controller on several devices sharing one room of the real service code.

#include <gtest/gtest.h>

#include "content/match/match_template.h"
#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "match/scoreboard.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"
#include "support/room_harness.h"

using namespace sitefall;
using sitefall::testing::RoomHarness;

namespace {

// Runs the match controller on simulated devices that share one room and checks what each device
// ends up with. Entering adds a device, joins it to the room and steps the harness until its
// controller reports doneSetup, so a test gets a controller that is ready; the first device to
// enter is the master client. The device list keeps the order of entry, and tests use it as their
// index. They then change properties, press keys or post reports, and step frames where a change
// has to reach the controllers before it is read.
struct Match {
  RoomHarness rooms;
  std::vector<sf::Device*> devices;

  // A device that joins the room and starts its match controller there.
  RoomController& enter(const std::string& nick, const std::string& mode) {
    sf::Device& d = rooms.addDevice(nick);
    devices.push_back(&d);
    // Set before the controller is created, so that its setup finds the start cash the tests count
    // on.
    sf::prefs(d).setInt("StartMoney", 1600);
    // EXPECT and not ASSERT here: a failing ASSERT macro returns without a value, which does not
    // compile in a function that returns a reference.
    EXPECT_TRUE(rooms.join(d, nick, "Room", RoomHarness::gameRoom(mode)));
    content::registerMatchControllerTemplate(d);
    sf::GameObject* o = d.instantiate(content::kMatchControllerTemplate);
    auto* rc = o->getComponent<RoomController>();
    EXPECT_TRUE(rooms.harness().stepUntil([&] { return rc->doneSetup; }, 30));
    return *rc;
  }
  static sf::NetworkClient& client(sf::Device& d) { return RoomHarness::client(d); }
  // Keeps the order of the list, which the sorting test compares; a reference that does not
  // resolve to a player is left out.
  std::vector<std::string> nicks(const RoomController& rc, const std::vector<sf::NetPlayerRef>& list) {
    std::vector<std::string> out;
    for (auto ref : list)
      if (auto* p = rc.player(ref)) out.push_back(p->nickName());
    return out;
  }
};

}  // namespace

TEST(MatchController, MasterWritesTheInitialRoomStateOthersReadIt) {
  Match m;
  RoomController& a = m.enter(" Ada ", props::ModeTeam);
  sf::Device& da = *m.devices[0];
  EXPECT_TRUE(m.client(da).isMasterClient());
  m.rooms.step(5);
  const sf::Properties& room = m.client(da).currentRoom()->customProperties();
  for (const char* key : {props::ReferenceTime, props::GameStatus, props::TeamAScore, props::TeamBScore,
                          props::TeamANormalScore, props::TeamBNormalScore, props::C4Who, props::HowPlayer})
    EXPECT_TRUE(room.has(key)) << key;
  EXPECT_EQ(props::gameStatus(room), 0);
  EXPECT_EQ(props::c4Who(room), "");  // nobody on team 2 yet
  EXPECT_EQ(settings(da).rc.get(), &a);
  EXPECT_EQ(settings(da).currentGameMode, "TDM");
  EXPECT_EQ(a.GetCash(), 1600);
  EXPECT_EQ(a.currentKillLimit, -1);  // no "KillLimit" outside free for all
  // The local player's own table.
  const sf::Properties& mine = m.client(da).localPlayer().customProperties();
  // The fallback 99 tells a missing key from a team that was really written as 0.
  EXPECT_EQ(mine.getInt(props::Team, 99), 0);
  EXPECT_EQ(mine.getInt(props::PlayerHP), -1);

  RoomController& b = m.enter(" Bo ", props::ModeTeam);
  sf::Device& db = *m.devices[1];
  EXPECT_FALSE(m.client(db).isMasterClient());
  EXPECT_FLOAT_EQ(b.referenceTime, a.referenceTime);
  EXPECT_EQ(b.currentGameStatus, 0);
  EXPECT_EQ(b.currentGameMode, "TDM");
  EXPECT_EQ(settings(db).currentGameMode, "TDM");
}

TEST(MatchController, ReportsForPlayersEnteringAndLeaving) {
  Match m;
  RoomController& a = m.enter(" Ada ", props::ModeTeam);
  ASSERT_NE(a.xml, nullptr);
  // The wording comes from the loaded texts, so the test does not repeat it. The check for an
  // empty string keeps the comparisons below from passing on the nickname alone.
  const std::string entered = a.xml->button(65), left = a.xml->button(66);
  ASSERT_FALSE(entered.empty());
  EXPECT_EQ(a.actionReports.back().middleText, " Ada " + entered);
  m.enter(" Bo ", props::ModeTeam);
  m.rooms.step(5);
  EXPECT_EQ(a.actionReports.back().middleText, " Bo " + entered);
  m.client(*m.devices[1]).leaveRoom();
  m.rooms.step(10);
  EXPECT_EQ(a.actionReports.back().middleText, " Bo " + left);
  EXPECT_TRUE(settings(*m.devices[0]).updateActionReports);
  // The leaver's own controller goes back to the loader.
  EXPECT_TRUE(m.devices[1]->log().contains("Scene with build index 1 couldn't be loaded: it is not registered."));
  // Reports expire after 15 s.
  m.rooms.harness().stepSeconds(15.5);
  EXPECT_TRUE(a.actionReports.empty());
}

TEST(MatchController, TeamListsAndSpectatorsFollowTheTeamProperty) {
  Match m;
  // The team is a NetValue so that one player can carry the string "1" instead of the number. The
  // type counts: that player is expected among the spectators, like teams 0 and 3, and not in team
  // A.
  const struct { const char* nick; sf::NetValue team; } players[] = {
      {" A1 ", 1}, {" B1 ", 2}, {" S0 ", 0}, {" S3 ", 3}, {" A2 ", 1}, {" Sx ", std::string("1")}};
  std::vector<RoomController*> rcs;
  for (const auto& p : players) rcs.push_back(&m.enter(p.nick, props::ModeBomb));
  for (size_t i = 0; i < m.devices.size(); ++i)
    m.client(*m.devices[i]).setPlayerProperties(m.client(*m.devices[i]).localPlayer(), {{props::Team, players[i].team}});
  m.rooms.step(10);
  for (RoomController* rc : rcs) {
    rc->RefreshPlayerList();
    EXPECT_EQ(m.nicks(*rc, rc->teamAPlayers), (std::vector<std::string>{" A1 ", " A2 "}));
    EXPECT_EQ(m.nicks(*rc, rc->teamBPlayers), (std::vector<std::string>{" B1 "}));
    // The names carry a space on each side and are joined with a comma and a space, which is why
    // two spaces follow each comma.
    EXPECT_EQ(rc->spectatorNames, " S0 ,  S3 ,  Sx ");
  }
  EXPECT_EQ(rcs[1]->ourTeam, 2);
  EXPECT_EQ(settings(*m.devices[1]).ourTeam, 2);
}

TEST(MatchController, TeamListsSortByKillsOutsideBombMode) {
  const struct { const char* mode; std::vector<std::string> order; } cases[] = {
      {props::ModeTeam, {" P3 ", " P1 ", " P2 "}},
      {props::ModeFreeForAll, {" P3 ", " P1 ", " P2 "}},
      {props::ModeBomb, {" P1 ", " P2 ", " P3 "}},  // room order in bomb mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Match m;
    std::vector<RoomController*> rcs;
    for (const char* nick : {" P1 ", " P2 ", " P3 "}) rcs.push_back(&m.enter(nick, c.mode));
    for (sf::Device* d : m.devices) m.client(*d).setPlayerProperties(m.client(*d).localPlayer(), {{props::Team, 1}});
    m.rooms.step(5);
    // Only the master writes kills.
    sf::NetworkClient& master = m.client(*m.devices[0]);
    // Sorted by kills, 7, 3 and 1 give P3, P1, P2. This differs from the room order, so an
    // unsorted list fails in the first two modes.
    const int kills[] = {3, 1, 7};
    for (int i = 0; i < 3; ++i)
      master.setPlayerProperties(m.client(*m.devices[static_cast<size_t>(i)]).localPlayer().actorNumber(),
                                 {{props::Kills, kills[i]}});
    m.rooms.step(5);
    // RefreshPlayerList is not called here: the frames above must be enough for each controller to
    // update its lists by itself.
    for (RoomController* rc : rcs) EXPECT_EQ(m.nicks(*rc, rc->teamAPlayers), c.order);
  }
}

TEST(MatchController, TabAndBuyKeysToggleTheWindows) {
  Match m;
  RoomController& rc = m.enter(" Ada ", props::ModeTeam);
  sf::Device& d = *m.devices[0];
  sf::Harness& h = m.rooms.harness();
  h.step();
  // The scoreboard opens first, and input waits for it.
  EXPECT_TRUE(rc.showScoreBoard);
  EXPECT_TRUE(rc.sb->enabled());
  EXPECT_TRUE(settings(d).menuOpened);
  h.tapKey(d, sf::Key::Tab);
  h.step(2);
  EXPECT_FALSE(rc.showScoreBoard);
  EXPECT_FALSE(rc.sb->enabled());
  EXPECT_FALSE(settings(d).menuOpened);
  // Without a player object the buy menu always opens, at the pistols.
  rc.bm->section = 3;
  h.tapKey(d, settings(d).playerKeys[13]);
  h.step(2);
  EXPECT_TRUE(rc.showBuyMenu);
  EXPECT_TRUE(rc.bm->enabled());
  // The section was 3 before the key press, so 1 shows that opening resets it.
  EXPECT_EQ(rc.bm->section, 1);
  // Tab while buying closes the buy menu and opens the scoreboard.
  h.tapKey(d, sf::Key::Tab);
  h.step(2);
  EXPECT_FALSE(rc.showBuyMenu);
  EXPECT_TRUE(rc.showScoreBoard);
  EXPECT_TRUE(settings(d).menuOpened);
}

TEST(MatchController, PingRefreshAndReportLimits) {
  Match m;
  RoomController& rc = m.enter(" Ada ", props::ModeTeam);
  sf::Device& d = *m.devices[0];
  m.rooms.harness().stepSeconds(4.0);
  EXPECT_TRUE(m.client(d).localPlayer().customProperties().has(props::Ping));
  // A missing ping would read as -5 and fail, so the check accepts 0 only as a written value.
  EXPECT_GE(m.client(d).localPlayer().customProperties().getInt(props::Ping, -5), 0);
  // The list keeps three reports and drops the oldest: after r0 to r4 it starts at r2. The 1 is
  // the left side's team, which gives that text team A's colour.
  for (int i = 0; i < 5; ++i) rc.PostActivityRemote("", "r" + std::to_string(i), "", 1, 2);
  ASSERT_EQ(rc.actionReports.size(), 3u);
  EXPECT_EQ(rc.actionReports.front().middleText, "r2");
  EXPECT_EQ(rc.actionReports.front().leftTextColor, settings(d).teamAColor);
  // Here the limit is five, so posting 0 to 6 leaves 2 to 6. Team 9 is neither side, and its text
  // falls back to the HUD colour.
  for (int i = 0; i < 7; ++i) rc.PostActivityRemoteWeapons("k", std::to_string(i), "v", 0, 9);
  ASSERT_EQ(rc.actionWeaponsReports.size(), 5u);
  EXPECT_EQ(rc.actionWeaponsReports.front().middleText, "2");
  EXPECT_EQ(rc.actionWeaponsReports.front().rightTextColor, settings(d).HUDColor);
}
