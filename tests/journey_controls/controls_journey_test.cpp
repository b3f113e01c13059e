// The player's own controls, set in the options window and played from input on the shipped
// game: a key rebound on the CONTROLS page acts in a match after a restart; a touch control
// dragged on the TOUCH LAYOUT page stays where it was put and reacts there.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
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

// The first visible text `text` in drawing order (the layout page draws the controls before
// its panel, which names the selected one again).
std::optional<SeenControl> firstSeen(sf::Device& d, std::string_view text) {
  for (const SeenControl& c : Journey::seen(d))
    if (c.text == text) return c;
  return std::nullopt;
}

// The left mouse button pressed at `from`, moved to `to` in a few frames, let go there.
void dragMouse(Journey& j, sf::Device& d, sf::Vec2 from, sf::Vec2 to) {
  const float h = static_cast<float>(d.screen().height());
  const auto screen = [h](sf::Vec2 p) { return sf::Vec2{p.x, h - p.y}; };
  d.input().queueMouseMove(screen(from));
  d.input().queueMouseButton(0, true, screen(from));
  j.step();
  constexpr int kSteps = 5;
  for (int i = 1; i <= kSteps; ++i) {
    const float k = static_cast<float>(i) / kSteps;
    d.input().queueMouseMove(screen(from + (to - from) * k));
    j.step();
  }
  d.input().queueMouseButton(0, false, screen(to));
  j.step(2);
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
  j.step(kSeconds);  // down again if it did
  j.pressKey(d, sf::Key::G, 3);
  EXPECT_GT(highestWithin(j, d, kSeconds / 2), ground + 0.4f) << "G jumps";

  // In the match, through the scoreboard's Options: the scoreboard itself moves from Tab to K.
  j.pressKey(d, sf::Key::Tab);
  ASSERT_TRUE(j.clickWhenSeen(d, "Options", 30)) << Journey::describeScreen(d);
  ASSERT_TRUE(j.clickWhenSeen(d, "CONTROLS", 30)) << Journey::describeScreen(d);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Scoreboard"); }, 10));
  // Tab pressed for the binding is taken by the key page, not by the match's scoreboard key.
  ASSERT_TRUE(j.clickBeside(d, "Scoreboard", "Tab")) << Journey::describeScreen(d);
  j.step(2);
  j.pressKey(d, sf::Key::Tab);
  j.step(2);
  ASSERT_TRUE(j.clickBeside(d, "Scoreboard", "Tab")) << "the key page stays open\n" << Journey::describeScreen(d);
  j.step(2);
  j.pressKey(d, sf::Key::K);
  j.step(2);
  EXPECT_TRUE(j.clickBeside(d, "Scoreboard", "K")) << Journey::describeScreen(d);
  j.pressKey(d, sf::Key::Escape);
  ASSERT_TRUE(j.click(d, "BACK"));
  ASSERT_TRUE(j.clickWhenSeen(d, "Save", 10));
  j.step(3);
  ASSERT_FALSE(Journey::sees(d, "Leave Room")) << Journey::describeScreen(d);
  j.pressKey(d, sf::Key::Tab);
  j.step(3);
  EXPECT_FALSE(Journey::sees(d, "Leave Room")) << "Tab no longer opens the scoreboard";
  j.pressKey(d, sf::Key::K);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::sees(d, "Leave Room"); }, 10)) << "K opens it";
}

// The jump button dragged to the middle of the screen on a phone and made twice as big, the left
// fire button switched on: after a restart the HUD draws them so, a tap on the moved jump button
// jumps and a tap where it was does not, the left fire button shoots.
TEST(ControlsJourney, TouchLayoutDraggedJumpStaysAfterARestartAndReactsThere) {
  Journey j;
  sf::Device& first = j.addReturningPlayer({.touch = true});
  ASSERT_TRUE(j.click(first, "OPTIONS"));
  ASSERT_TRUE(j.clickWhenSeen(first, "TOUCH LAYOUT", 60)) << Journey::why(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::sees(first, "Drag a control to move it"); }, 10))
      << Journey::describeScreen(first);
  const auto box = firstSeen(first, "Jump");
  ASSERT_TRUE(box) << Journey::describeScreen(first);
  const sf::Vec2 before = box->rect.center(), shift{-400, 40};
  dragMouse(j, first, before, before + shift);
  const auto moved = firstSeen(first, "Jump");
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->rect.center().x, before.x + shift.x, 1);
  EXPECT_NEAR(moved->rect.center().y, before.y + shift.y, 1);
  // The dragged control is the selected one: the Size track pressed at its right end doubles it.
  const auto size = Journey::find(first, "Size");
  ASSERT_TRUE(size) << Journey::describeScreen(first);
  j.clickAt(first, {size->rect.x + 135 + 168, size->rect.center().y});
  ASSERT_TRUE(Journey::sees(first, "2.00")) << Journey::describeScreen(first);
  ASSERT_TRUE(j.click(first, "LEFT FIRE BUTTON"));
  j.step(2);
  ASSERT_TRUE(firstSeen(first, "LEFT FIRE BUTTON")) << "the second fire button shows on the left";
  ASSERT_TRUE(j.click(first, "Save"));
  j.step(2);
  EXPECT_TRUE(Journey::sees(first, "TOUCH LAYOUT")) << "back on the first page";

  sf::Device& d = j.restart(first);
  ASSERT_TRUE(j.stepUntil([&] { return Journey::scene(d) == "MainMenu"; }, 20 * kSeconds)) << Journey::why(d);
  j.step(5);
  ASSERT_TRUE(j.createRoomFromMenu(d, "TDM")) << Journey::why(d);
  ASSERT_TRUE(j.chooseTeam(d, 1)) << Journey::why(d);
  j.step(kSeconds);
  ASSERT_NE(Journey::localPlayer(d), nullptr);
  const float ground = Journey::localPlayer(d)->transform().position().y;
  const auto plate = Journey::findNamed(d, "Jump button background");
  ASSERT_TRUE(plate) << Journey::describeScreen(d);
  EXPECT_NEAR(plate->rect.center().x, before.x + shift.x, 40) << "the HUD draws the jump button where it was put";
  EXPECT_NEAR(plate->rect.center().y, before.y + shift.y, 40);
  EXPECT_NEAR(plate->rect.width, 2 * 75, 2) << "and twice its size";

  j.tapAt(d, before, 3);
  EXPECT_LT(highestWithin(j, d, kSeconds / 2), ground + 0.2f) << "nothing jumps where the button was";
  j.step(kSeconds);  // down again if it did
  j.tapAt(d, before + shift, 3);
  EXPECT_GT(highestWithin(j, d, kSeconds / 2), ground + 0.4f) << "the moved button jumps";

  // The second fire button on the left shoots the gun in hand.
  const auto left = Journey::findNamed(d, "Left fire button background");
  ASSERT_TRUE(left) << Journey::describeScreen(d);
  EXPECT_LT(left->rect.center().x, d.screen().width() / 2.0f);
  const PlayerNetwork* me = Journey::localPlayer(d);
  ASSERT_TRUE(me->playerWeapons && me->playerWeapons->currentSelectedWeapon);
  const std::string shot = me->playerWeapons->currentSelectedWeapon->wSettings->fireSound;
  const size_t shotsBefore = Journey::heard(d, shot).size();
  j.tapAt(d, left->rect.center(), 10);
  EXPECT_TRUE(j.stepUntil([&] { return Journey::heard(d, shot).size() > shotsBefore; }, 20)) << "no shot from the left";
}

}  // namespace sitefall::testing
