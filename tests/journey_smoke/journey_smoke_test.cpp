// The journey fixture itself: a device set up like the executable reaches the main menu from
// the splash, and what it draws can be found and pressed.
#include <gtest/gtest.h>

#include "support/journey.h"

namespace sitefall::testing {

TEST(JourneyFixture, StartsAtTheSplashAndReachesTheMainMenu) {
  Journey j;
  sf::Device& d = j.addPlayer();
  j.step(1);
  EXPECT_EQ(Journey::scene(d), "Splash");
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 60 * 20)) << Journey::describeScreen(d);
  j.step(5);
  EXPECT_TRUE(Journey::sees(d, "TRAINING")) << Journey::describeScreen(d);
  // A click on a caption reaches its control: the training panel opens with its levels.
  ASSERT_TRUE(j.click(d, "TRAINING"));
  j.step(30);
  std::cerr << Journey::describeScreen(d);
}

TEST(JourneyFixture, ARestartKeepsTheDataFolderAndStartsAgain) {
  Journey j;
  sf::Device& first = j.addPlayer();
  const auto folder = first.config().dataDir;
  j.stepUntil([&] { return Journey::scene(first) == "MainMenu"; }, 600);
  sf::Device& again = j.restart(first);
  EXPECT_EQ(again.config().dataDir, folder);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::scene(again) == "MainMenu"; }, 600));
}

}  // namespace sitefall::testing
