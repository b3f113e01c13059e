// The player's own controls, set in the options window and played from input on the shipped
// game: a key rebound on the CONTROLS page acts in a match after a restart.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/player_network.h"
#include "platform/core/transform.h"
#include "support/journey.h"

namespace sitefall::testing {
namespace {

constexpr int kSeconds = 60;  // frames per second of the journeys

// The highest the local player gets within `frames` frames.
float highestWithin(Journey& j, sf::Device& d, int frames) {
  float top = -1e9f;
  for (int i = 0; i < frames; ++i) {
    j.step();
    if (PlayerNetwork* p = Journey::localPlayer(d)) top = std::max(top, p->transform().position().y);
  }
  return top;
}

}  // namespace

// Crouch moved onto a free key shows its conflict when it takes the jump key; RESET brings the
// table back; jump rebound to G then jumps on G (and not on Space) after a restart.
TEST(ControlsJourney, RebindKeyShowsConflictsActsInAMatchAndSurvivesARestart) {
  Journey j;
  sf::Device& first = j.addReturningPlayer();
  ASSERT_TRUE(j.click(first, "OPTIONS"));
  ASSERT_TRUE(j.clickWhenSeen(first, "CONTROLS", 60)) << Journey::why(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "Jump"); }, 10)) << Journey::describeScreen(first);

  ASSERT_TRUE(j.clickBeside(first, "Crouch", "C")) << Journey::describeScreen(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "PRESS A KEY"); }, 5));
  j.pressKey(first, sf::Key::Space);
  j.step(2);
  EXPECT_TRUE(Journey::sees(first, "Crouch and Jump share a key")) << Journey::describeScreen(first);
  ASSERT_TRUE(j.click(first, "RESET"));
  j.step(2);
  EXPECT_FALSE(Journey::seesPart(first, "share a key")) << Journey::describeScreen(first);
  EXPECT_TRUE(j.clickBeside(first, "Crouch", "C")) << "reset gives crouch its key back";
  j.pressKey(first, sf::Key::Escape);  // cancels the wait for a key
  j.step(2);

  ASSERT_TRUE(j.clickBeside(first, "Jump", "Space")) << Journey::describeScreen(first);
  j.step(1);
  j.pressKey(first, sf::Key::G);
  j.step(2);
  EXPECT_TRUE(j.clickBeside(first, "Jump", "G")) << Journey::describeScreen(first);
  j.pressKey(first, sf::Key::Escape);
  j.step(2);
  ASSERT_TRUE(j.click(first, "BACK"));
  j.step(2);
  ASSERT_TRUE(j.click(first, "Save"));
  j.step(3);

  sf::Device& d = j.restart(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  ASSERT_TRUE(j.createRoomFromMenu(d, "TDM")) << Journey::why(d);
  ASSERT_TRUE(j.chooseTeam(d, 1)) << Journey::why(d);
  j.step(kSeconds);  // landed
  ASSERT_NE(Journey::localPlayer(d), nullptr);
  const float ground = Journey::localPlayer(d)->transform().position().y;

  j.pressKey(d, sf::Key::Space, 3);
  EXPECT_LT(highestWithin(j, d, kSeconds / 2), ground + 0.2f) << "Space no longer jumps";
  j.pressKey(d, sf::Key::G, 3);
  EXPECT_GT(highestWithin(j, d, kSeconds / 2), ground + 0.4f) << "G jumps";
}

}  // namespace sitefall::testing
