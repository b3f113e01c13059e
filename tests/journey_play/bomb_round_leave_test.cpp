// A bomb round belongs to its match: a player who plants, leaves the room from the scoreboard and
// starts a team match sees nothing of the bomb there, and the device keeps none of its flags.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "match/bomb.h"
#include "match/room_controller.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

constexpr int kSeconds = 60;

// What the device's shared state holds of a bomb round, empty when it holds nothing.
std::string bombFlags(sf::Device& d) {
  const GameSettings& s = settings(d);
  std::string out;
  auto flag = [&](bool on, const char* name) {
    if (on) out += std::string(name) + " ";
  };
  flag(s.C4on, "C4on");
  flag(s.TimeOff, "TimeOff");
  flag(s.C4CreateUI, "C4CreateUI");
  flag(s.C4Fire, "C4Fire");
  flag(s.C4idle, "C4idle");
  flag(s.AnimOn, "AnimOn");
  flag(s.C4Diffuse, "C4Diffuse");
  flag(s.Diffuse, "Diffuse");
  flag(s.ShowMessageBombMe, "ShowMessageBombMe");
  flag(s.ShowBombPlace, "ShowBombPlace");
  flag(s.AB, "AB");
  if (!s.WinTeam.empty()) out += "WinTeam=" + s.WinTeam + " ";
  if (!s.C4Who.empty()) out += "C4Who=" + s.C4Who + " ";
  return out;
}

// Anything of the bomb on the player's screen.
std::string bombOnScreen(sf::Device& d) {
  std::string out;
  for (const char* text : {"The bomb has been planted!", "The bomb has been defused!", "You have the bomb!",
                           "Plant the bomb at site A or B!"})
    if (Journey::sees(d, text)) out += std::string(text) + " ";
  for (const char* name : {"BombRoundIcon", "C4 button icon", "C4 button background"})
    if (Journey::findNamed(d, name)) out += std::string(name) + " ";
  return out;
}

// How the planter gets into her next match: a room of her own, or one another player made.
struct NextMatch {
  const char* name;
  bool ownRoom;
};
void PrintTo(const NextMatch& m, std::ostream* os) { *os << m.name; }

class BombRoundJourney : public ::testing::TestWithParam<NextMatch> {};

TEST_P(BombRoundJourney, APlanterWhoLeavesForATeamMatchSeesNoBombThere) {
  Journey j;
  sf::Device& t = j.addReturningPlayer({.name = "tara"});
  sf::Device& ct = j.addReturningPlayer({.name = "colin"});
  ASSERT_TRUE(j.createRoomFromMenu(t, "NORMAL", nullptr, "Foundry")) << Journey::why(t);
  ASSERT_TRUE(j.quickJoinFromMenu(ct)) << Journey::why(ct);
  ASSERT_TRUE(j.chooseTeam(t, 2)) << Journey::why(t);
  ASSERT_TRUE(j.chooseTeam(ct, 1)) << Journey::why(ct);
  ASSERT_TRUE(j.stepUntil([&] { return settings(t).C4Who == Journey::localPlayer(t)->MeName; }, 10 * kSeconds));
  j.stepSeconds(4.5);  // the start freeze

  // The carrier walks into site B and holds the Use key until the bomb is down.
  ASSERT_TRUE(j.walkTo(t, {23, 0, 16})) << Journey::localPlayer(t)->transform().position().z;
  ASSERT_TRUE(j.stepUntil([&] { return Journey::controller(t)->C4Tag; }, 30)) << "not in the site";
  const sf::Key use = settings(t).playerKeys[14];
  Journey::holdKey(t, use, true);
  const bool planted = j.stepUntil([&] { return t.find(bomb::kPlantedName) != nullptr; }, 6 * kSeconds);
  Journey::holdKey(t, use, false);
  ASSERT_TRUE(planted) << Journey::why(t);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(t, "The bomb has been planted!"); }, kSeconds))
      << Journey::describeScreen(t);
  ASSERT_TRUE(settings(t).C4on);

  // Out through the scoreboard while the bomb ticks.
  auto leave = [&](sf::Device& d) {
    if (!Journey::sees(d, "Leave Room")) j.pressKey(d, sf::Key::Tab);
    return j.clickWhenSeen(d, "Leave Room", 5 * kSeconds) &&
           j.stepUntil([&] { return Journey::scene(d) == "MainMenu" && Journey::sees(d, "ONLINE"); }, 30 * kSeconds);
  };
  ASSERT_TRUE(leave(t)) << Journey::why(t);
  EXPECT_EQ(bombFlags(t), "") << "left over at the menu";
  EXPECT_EQ(settings(t).currentGameMode, "") << "no match runs at the menu";

  // A team match: from the team choice on, no bomb notice, icon or button, no flag.
  j.step(5);
  if (GetParam().ownRoom) {
    ASSERT_TRUE(j.createRoomFromMenu(t, "TDM")) << Journey::why(t);
  } else {
    ASSERT_TRUE(leave(ct)) << Journey::why(ct);  // the bomb room closes
    sf::Device& host = j.addReturningPlayer({.name = "dana"});
    ASSERT_TRUE(j.createRoomFromMenu(host, "TDM")) << Journey::why(host);
    ASSERT_TRUE(j.chooseTeam(host, 1)) << Journey::why(host);
    ASSERT_TRUE(j.quickJoinFromMenu(t)) << Journey::why(t);
  }
  std::string seen = bombOnScreen(t) + bombFlags(t);
  ASSERT_TRUE(j.chooseTeam(t, 2)) << Journey::why(t);
  for (int i = 0; i < 6 * kSeconds && seen.empty(); ++i) {
    j.step();
    seen = bombOnScreen(t) + bombFlags(t);
  }
  EXPECT_EQ(seen, "") << Journey::describeScreen(t);
  EXPECT_EQ(settings(t).currentGameMode, "TDM");
  // The round clock of the new match runs.
  const float clock = Journey::controller(t)->currentRoundTime;
  j.stepSeconds(2);
  EXPECT_LT(Journey::controller(t)->currentRoundTime, clock);
}

INSTANTIATE_TEST_SUITE_P(NextMatches, BombRoundJourney,
                         ::testing::Values(NextMatch{"OwnRoom", true}, NextMatch{"AnotherPlayersRoom", false}),
                         [](const ::testing::TestParamInfo<NextMatch>& info) { return info.param.name; });

}  // namespace
}  // namespace sitefall::testing
