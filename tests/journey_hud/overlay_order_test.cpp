// Windows opened in a match lie over the overlay's notices and feeds: a notice is drawn
// under the scoreboard, never across it.
#include <gtest/gtest.h>

#include "support/journey.h"

namespace sitefall::testing {

TEST(HudJourney, TheScoreboardLiesOverTheNotices) {
  Journey j;
  sf::Device& a = j.addReturningPlayer();
  sf::Device& b = j.addReturningPlayer();
  ASSERT_TRUE(j.createRoomFromMenu(a, "TDM")) << Journey::why(a);
  ASSERT_TRUE(j.chooseTeam(a, 1)) << Journey::why(a);
  ASSERT_TRUE(j.quickJoinFromMenu(b)) << Journey::why(b);
  ASSERT_TRUE(j.chooseTeam(b, 2)) << Journey::why(b);
  j.step(10);
  // The join notice is on screen, then the player opens the scoreboard over it.
  ASSERT_TRUE(Journey::seesPart(a, "joined team")) << Journey::describeScreen(a);
  Journey::holdKey(a, sf::Key::Tab, true);
  j.step(3);
  const auto seen = Journey::seen(a);
  int notice = -1, board = -1;
  for (int i = 0; i < static_cast<int>(seen.size()); ++i) {
    const auto& c = seen[static_cast<size_t>(i)];
    if (c.source != SeenControl::Source::Gui) continue;
    if (c.text.find("joined team") != std::string::npos) notice = i;
    if (c.text == "Leave Room") board = i;
  }
  Journey::holdKey(a, sf::Key::Tab, false);
  ASSERT_GE(board, 0) << Journey::describeScreen(a);
  ASSERT_GE(notice, 0) << Journey::describeScreen(a);
  EXPECT_LT(notice, board) << "the notice is drawn after (over) the scoreboard\n" << Journey::describeScreen(a);
}

}  // namespace sitefall::testing
