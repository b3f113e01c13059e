// Playing with bots from the shipped menus: a practice match started from the main menu, and
// an online room whose master fills its empty seats with bots, which give them up to people.
// The devices that ask for bots get a BotHost as the executable gives its device one; the bots'
// devices come from the journey's harness and reach the room through their own menus.

#include <gtest/gtest.h>

#include <cstdio>

#include "bots/practice.h"
#include "frontend/main_menu.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "shared/room_properties.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

constexpr int kSeconds = 60;

// What the executable does for its device (bots::PracticeBots), on the journey's harness.
std::shared_ptr<bots::BotSeats> giveBotHost(Journey& j, sf::Device& owner) {
  bots::SeatDevices devices;
  devices.make = [&j](const std::string& name, std::uint64_t) -> sf::Device& {
    PlayerDeviceOptions o;
    o.name = name;
    o.start = false;
    return j.addPlayer(o);
  };
  devices.drop = [&j](sf::Device& d) { j.harness().removeDevice(d); };
  auto seats = std::make_shared<bots::BotSeats>(devices, 17);
  bots::BotSeats::install(owner, seats);
  std::weak_ptr<bots::BotSeats> weak = seats;
  j.harness().addStepHook([weak](double now) {
    if (auto s = weak.lock()) s->apply(now);
  });
  return seats;
}

const sf::NetRoom* roomOf(sf::Device& d) { return Journey::client(d).currentRoom(); }

// Players in the room the device is in: (people, bots as the room marks them).
std::pair<int, int> headcount(sf::Device& d) {
  int people = 0, botCount = 0;
  if (const sf::NetRoom* r = roomOf(d))
    for (const sf::NetPlayer* p : r->players())
      if (p) (props::isBot(p->customProperties()) ? botCount : people) += 1;
  return {people, botCount};
}

// The other players' bodies this device shows in its map.
int copiesShown(sf::Device& d) {
  int n = 0;
  for (PlayerNetwork* pn : d.findObjectsOfType<PlayerNetwork>())
    if (!pn->isMine()) ++n;
  return n;
}

int botTags(sf::Device& d) {
  int n = 0;
  for (const SeenControl& c : Journey::seen(d)) n += c.text == "BOT" ? 1 : 0;
  return n;
}

// A player with no network at all (and the campaign not played) opens PRACTICE, picks team
// mode, two easy bots, START: the game makes a private room on its own service, the two bots
// join it and play; the scoreboard marks them, and their bodies walk the map.
TEST(Practice, FromTheMainMenuAgainstBotsWithoutTheInternet) {
  Journey j;
  sf::Device& me = j.addPlayer({.name = "player", .start = false, .reachability = sf::Reachability::NotReachable});
  // The executable runs the room service inside itself; the journey's service stands for it.
  me.addSystem<EmbeddedService>().running = true;
  auto seats = giveBotHost(j, me);
  me.loadScene(0);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(me) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(me);
  ASSERT_TRUE(j.clickWhenSeen(me, "PRACTICE")) << Journey::why(me);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(me, "START"); }, kSeconds)) << Journey::why(me);
  j.step(2);
  EXPECT_TRUE(Journey::sees(me, "BOMB MODE")) << Journey::why(me);
  ASSERT_TRUE(j.clickNamed(me, "PracticeModeA"));  // bomb -> team mode
  ASSERT_TRUE(j.clickNamed(me, "PracticeBotsE"));  // 3 -> 2 bots
  ASSERT_TRUE(j.clickNamed(me, "PracticeSkillE")); // normal -> easy
  j.step(2);
  EXPECT_TRUE(Journey::sees(me, "TEAM MODE")) << Journey::why(me);
  EXPECT_TRUE(Journey::sees(me, "2")) << Journey::why(me);
  EXPECT_TRUE(Journey::sees(me, "EASY")) << Journey::why(me);
  ASSERT_TRUE(j.click(me, "START"));
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(me); }, 20 * kSeconds)) << Journey::why(me);

  const sf::NetRoom* room = roomOf(me);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->customProperties().getString(props::GameMode), "TDM");
  EXPECT_EQ(room->customProperties().getString(props::SpecMode), props::PrivateRoom);
  EXPECT_EQ(room->maxPlayers(), 4) << "two bots, the player and a free seat";

  ASSERT_TRUE(j.chooseTeam(me, 1)) << Journey::why(me);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(me) == std::make_pair(1, 2); }, 40 * kSeconds))
      << Journey::why(me) << "bots: " << seats->size();
  for (size_t i = 0; i < seats->size(); ++i) EXPECT_EQ(seats->bot(i).options().skill, bots::Skill::Easy);
  // Their players come into the map and move in it.
  ASSERT_TRUE(j.stepUntil([&] { return copiesShown(me) == 2; }, 20 * kSeconds)) << Journey::why(me);

  j.pressKey(me, sf::Key::Tab);
  EXPECT_EQ(botTags(me), 2) << Journey::describeScreen(me);
  EXPECT_TRUE(Journey::sees(me, "BOTS: ON")) << "the master's switch shows the room's bots";
  // Two easy bots and a player who stands still: somebody is killed before long.
  j.pressKey(me, sf::Key::Tab);
  auto kills = [&] {
    int n = 0;
    if (const sf::NetRoom* r = roomOf(me))
      for (const sf::NetPlayer* p : r->players()) n += p ? props::kills(p->customProperties()) : 0;
    return n;
  };
  EXPECT_TRUE(j.stepUntil([&] { return kills() > 0; }, 90 * kSeconds)) << "nobody was killed in 90 s";
}

// With the panel's first choices (bomb mode, three normal bots) every bot gets into a team,
// including those who came while the round that their arrival opened was ending (its end
// closes the scoreboard of a player without a team, who opens it again).
TEST(Practice, EveryBotOfABombMatchTakesATeam) {
  Journey j;
  sf::Device& me = j.addPlayer({.name = "player"});
  auto seats = giveBotHost(j, me);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(me) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(me);
  ASSERT_TRUE(j.clickWhenSeen(me, "PRACTICE")) << Journey::why(me);
  ASSERT_TRUE(j.clickWhenSeen(me, "START")) << Journey::why(me);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(me); }, 20 * kSeconds)) << Journey::why(me);
  EXPECT_EQ(roomOf(me)->customProperties().getString(props::GameMode), "NORMAL");
  ASSERT_TRUE(j.chooseTeam(me, 1)) << Journey::why(me);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(me) == std::make_pair(1, 3); }, 40 * kSeconds)) << Journey::why(me);
  auto teamed = [&] {
    int n = 0;
    for (const sf::NetPlayer* p : roomOf(me)->players()) n += p && props::team(p->customProperties()) != 0 ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(j.stepUntil([&] { return teamed() == 4; }, 30 * kSeconds))
      << teamed() << " of 4 in a team; bots doing: " << seats->bot(0).activity() << ", " << seats->bot(1).activity()
      << ", " << seats->bot(2).activity();
}

// The master of a public room turns BOTS on in the scoreboard: bots take every seat but one.
// A person quick-joins into that seat; a bot gives its seat up, so one is free again.
TEST(Practice, MasterFillsSeatsWithBotsThatMakeWayForPeople) {
  Journey j;
  sf::Device& host = j.addReturningPlayer({.name = "host", .start = false});
  // A room of four seats, as the host created the last time.
  sf::prefs(host).setInt(prefkeys::SelectedPlayerLimit, 1);
  auto seats = giveBotHost(j, host);
  host.loadScene(0);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(host) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(host);
  j.step(5);
  ASSERT_TRUE(j.createRoomFromMenu(host, "TDM")) << Journey::why(host);
  const int seatsInRoom = roomOf(host)->maxPlayers();
  ASSERT_EQ(seatsInRoom, 4);
  ASSERT_TRUE(j.chooseTeam(host, 1)) << Journey::why(host);
  j.step(10);
  EXPECT_EQ(headcount(host), std::make_pair(1, 0)) << "no bots before the switch";

  j.pressKey(host, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(host, "BOTS: OFF", kSeconds)) << Journey::why(host);
  const int fill = seatsInRoom - 2;  // every seat but the host's and a free one
  ASSERT_TRUE(j.stepUntil([&] { return headcount(host) == std::make_pair(1, fill); }, 60 * kSeconds))
      << Journey::why(host) << "bots: " << seats->size();
  EXPECT_EQ(roomOf(host)->playerCount(), seatsInRoom - 1) << "one seat stays free";

  sf::Device& guest = j.addReturningPlayer({.name = "guest"});
  ASSERT_TRUE(j.quickJoinFromMenu(guest)) << Journey::why(guest);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(host) == std::make_pair(2, fill - 1); }, 10 * kSeconds))
      << Journey::why(host);
  EXPECT_EQ(roomOf(guest)->playerCount(), seatsInRoom - 1) << "a bot left: a seat is free again";
  EXPECT_EQ(seats->size(), static_cast<size_t>(fill - 1));
  // The guest's scoreboard marks the bots too.
  ASSERT_TRUE(j.chooseTeam(guest, 2)) << Journey::why(guest);
  j.step(kSeconds);
  j.pressKey(guest, sf::Key::Tab);
  EXPECT_EQ(botTags(guest), fill - 1) << Journey::describeScreen(guest);
  EXPECT_FALSE(Journey::seesPart(guest, "BOTS: ")) << "only the master has the switch";
  // A changed client of the guest's cannot switch them off either: the room's keys are the master's.
  Journey::client(guest).setRoomProperties({{props::BotSeats, 0}});
  j.stepSeconds(2);
  EXPECT_EQ(props::botSeats(roomOf(host)->customProperties()), seatsInRoom);
  EXPECT_EQ(headcount(host), std::make_pair(2, fill - 1));

  // The master picks their skill beside the switch: the room stores it, and bots of that skill
  // take the seats of the others.
  j.pressKey(host, sf::Key::Tab);
  j.step(2);
  if (!Journey::sees(host, "BOTS: ON")) j.pressKey(host, sf::Key::Tab);
  ASSERT_TRUE(j.clickBeside(host, "NORMAL", ">")) << Journey::describeScreen(host);
  j.step(2);
  EXPECT_TRUE(Journey::sees(host, "HARD")) << Journey::describeScreen(host);
  EXPECT_EQ(props::botSkill(roomOf(host)->customProperties()), "hard");
  auto allHard = [&] {
    if (seats->size() != static_cast<size_t>(fill - 1)) return false;
    for (size_t i = 0; i < seats->size(); ++i)
      if (seats->bot(i).options().skill != bots::Skill::Hard) return false;
    return headcount(host) == std::make_pair(2, fill - 1);
  };
  EXPECT_TRUE(j.stepUntil(allHard, 5 * kSeconds)) << Journey::why(host) << "bots: " << seats->size();
  // A changed client of the guest's cannot change their skill.
  Journey::client(guest).setRoomProperties({{props::BotSkill, std::string("easy")}});
  j.stepSeconds(1);
  EXPECT_EQ(props::botSkill(roomOf(host)->customProperties()), "hard");

  // Switched off, the bots leave.
  j.pressKey(host, sf::Key::Tab);
  j.step(2);
  if (!Journey::sees(host, "BOTS: ON")) j.pressKey(host, sf::Key::Tab);
  ASSERT_TRUE(j.click(host, "BOTS: ON")) << Journey::why(host);
  EXPECT_TRUE(j.stepUntil([&] { return headcount(host) == std::make_pair(2, 0); }, 10 * kSeconds))
      << Journey::why(host);
}

// Both create paths offer the same bots: the create window (QUICK PLAY, Create Room) and the
// canvas panel (CREATE ROOM, a mode) each have the BOTS switch and, while it is on, the bots'
// skill; the room they make stores both and fills with bots of that skill from the start.
TEST(Practice, ARoomCreatedWithBotsFillsItsSeatsWithTheChosenSkill) {
  struct Case {
    bool canvas;
    const char* arrow;  // from NORMAL
    const char* skill;  // the room's "BotSkill"
    bots::Skill bots;
  };
  for (Case c : {Case{false, "<", "easy", bots::Skill::Easy}, Case{true, ">", "hard", bots::Skill::Hard}}) {
    SCOPED_TRACE(c.canvas ? "canvas panel" : "create window");
    Journey j;
    sf::Device& host = j.addReturningPlayer({.name = "host", .start = false});
    sf::prefs(host).setInt(prefkeys::SelectedPlayerLimit, 1);  // four seats
    sf::prefs(host).setInt(prefkeys::SelectedGameMode, 1);     // team mode: its row shows "TDM"
    auto seats = giveBotHost(j, host);
    host.loadScene(0);
    ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(host) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(host);
    j.step(5);
    if (c.canvas) {
      ASSERT_TRUE(j.clickWhenSeen(host, "ONLINE") && j.clickWhenSeen(host, "CREATE ROOM") &&
                  j.clickWhenSeen(host, "TEAM MODE"))
          << Journey::why(host);
      ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(host, "CREATE"); }, 4 * kSeconds)) << Journey::why(host);
      j.step(2 * kSeconds);  // the fade back
    } else {
      ASSERT_TRUE(j.clickWhenSeen(host, "ONLINE") && j.clickWhenSeen(host, "QUICK PLAY") &&
                  j.clickWhenSeen(host, "Create Room"))
          << Journey::why(host);
    }
    EXPECT_FALSE(Journey::sees(host, "NORMAL")) << "no skill while the bots are off\n" << Journey::describeScreen(host);
    ASSERT_TRUE(j.clickWhenSeen(host, "BOTS: OFF", kSeconds)) << Journey::why(host);
    j.step(2);
    ASSERT_TRUE(Journey::sees(host, "BOTS: ON")) << Journey::why(host);
    ASSERT_TRUE(j.clickBeside(host, "NORMAL", c.arrow)) << Journey::describeScreen(host);
    j.step(2);
    EXPECT_TRUE(Journey::sees(host, c.bots == bots::Skill::Easy ? "EASY" : "HARD")) << Journey::describeScreen(host);
    ASSERT_TRUE(j.click(host, c.canvas ? "CREATE" : "Create"));
    ASSERT_TRUE(j.stepUntil([&] { return Journey::inMatch(host); }, 20 * kSeconds)) << Journey::why(host);
    EXPECT_EQ(props::botSeats(roomOf(host)->customProperties()), 4);
    EXPECT_EQ(roomOf(host)->customProperties().getString(props::BotSkill), c.skill);
    ASSERT_TRUE(j.chooseTeam(host, 2)) << Journey::why(host);
    EXPECT_TRUE(j.stepUntil([&] { return headcount(host) == std::make_pair(1, 2); }, 60 * kSeconds))
        << Journey::why(host) << "bots: " << seats->size();
    for (size_t i = 0; i < seats->size(); ++i) EXPECT_EQ(seats->bot(i).options().skill, c.bots);
  }
}

// The master's bots go with it: the master leaves, its bots leave after it, the service makes
// the person left the master, and that person's game starts bots of its own for the same seats.
TEST(Practice, TheNextMasterRunsTheBotsWhenTheMasterLeaves) {
  Journey j;
  sf::Device& host = j.addReturningPlayer({.name = "host", .start = false});
  sf::prefs(host).setInt(prefkeys::SelectedPlayerLimit, 1);  // four seats
  auto hostBots = giveBotHost(j, host);
  host.loadScene(0);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(host) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(host);
  j.step(5);
  ASSERT_TRUE(j.createRoomFromMenu(host, "TDM")) << Journey::why(host);
  ASSERT_TRUE(j.chooseTeam(host, 1)) << Journey::why(host);
  j.pressKey(host, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(host, "BOTS: OFF", kSeconds)) << Journey::why(host);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(host) == std::make_pair(1, 2); }, 60 * kSeconds)) << Journey::why(host);

  sf::Device& guest = j.addReturningPlayer({.name = "guest"});
  auto guestBots = giveBotHost(j, guest);
  ASSERT_TRUE(j.quickJoinFromMenu(guest)) << Journey::why(guest);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(guest) == std::make_pair(2, 1); }, 10 * kSeconds)) << Journey::why(guest);
  EXPECT_EQ(guestBots->size(), 0u) << "only the master runs bots";

  if (!Journey::sees(host, "Leave Room")) j.pressKey(host, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(host, "Leave Room", kSeconds)) << Journey::why(host);
  ASSERT_TRUE(j.stepUntil([&] { return headcount(guest).first == 1; }, 10 * kSeconds)) << Journey::why(guest);
  // The host's bot leaves with it; the guest, master now, fills the two seats with its own
  // within a second or two, not after the seats stood empty for a while.
  int frames = 0;
  EXPECT_TRUE(j.stepUntil([&] { return ++frames, hostBots->size() == 0 && headcount(guest) == std::make_pair(1, 2); },
                          2 * kSeconds))
      << Journey::why(guest) << "host's bots " << hostBots->size() << ", guest's " << guestBots->size();
  std::printf("seats filled again %.2f s after the master left\n", frames / static_cast<double>(kSeconds));
  EXPECT_TRUE(Journey::client(guest).isMasterClient());
  EXPECT_EQ(guestBots->size(), 2u);
}

}  // namespace
}  // namespace sitefall::testing
