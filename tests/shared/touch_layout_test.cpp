/*
 * Checks the text form of a touch layout and the placing of controls on a screen. An entry reads
 * name:x:y:scale:opacity and ends with a semicolon, while leftfire carries a single flag. Parsing
 * starts from the default layout, so an entry that fails leaves its control untouched.
 */
#include <gtest/gtest.h>

#include "shared/touch_layout.h"

using namespace sitefall;
using touch::Control;

// A stored layout reads back; damaged entries keep their control's default, values out of range
// are clamped.
TEST(TouchLayout, StoredLayoutReadsBackAndDamageKeepsDefaults) {
  touch::Layout l;
  l[Control::Jump] = {{-400, 40}, 1.5f, 0.6f};
  l[Control::Stick] = {{20, -10}, 1, 0.4f};
  l.leftFire = true;
  EXPECT_EQ(touch::parse(touch::serialize(l)), l);
  EXPECT_EQ(touch::parse(""), touch::Layout{});

  touch::Layout clamped;
  // The stored scale 9 is above the maximum and the opacity 0 below the minimum, so both end at
  // their limits while the offset 1, 2 is kept.
  clamped[Control::Fire] = {{1, 2}, touch::kMaxScale, touch::kMinOpacity};
  struct Case {
    const char* text;
    touch::Layout want;
  };
  const Case cases[] = {
      {"fire:1:2:9:0;", clamped},
      {"fire:1:2:x:1;jump:3;nothing:1:1:1:1;leftfire:0;", touch::Layout{}},
      {";;fire:1:2:9:0", clamped},
  };
  for (const Case& c : cases) EXPECT_EQ(touch::parse(c.text), c.want) << c.text;
}

// A control grows about its lower-right corner and stays on the screen when pushed off it.
TEST(TouchLayout, PlacedAreaScalesFromTheCornerAndStaysOnScreen) {
  const float w = 1000, h = 562;
  const sf::Rect d = touch::defaultArea(Control::Jump, w, h);
  const sf::Rect big = touch::placedArea(Control::Jump, {{0, 0}, 2, 1}, w, h);
  EXPECT_FLOAT_EQ(big.x + big.width, d.x + d.width);
  EXPECT_FLOAT_EQ(big.y + big.height, d.y + d.height);
  EXPECT_FLOAT_EQ(big.width, 2 * d.width);
  // The offset's y counts upwards while the rectangle's y grows downwards, so -5000 pushes the
  // control against the bottom edge.
  const sf::Rect off = touch::placedArea(Control::Jump, {{5000, -5000}, 1, 1}, w, h);
  EXPECT_FLOAT_EQ(off.x + off.width, w);
  EXPECT_FLOAT_EQ(off.y + off.height, h);
  for (int i = 0; i < touch::kControlCount; ++i) {
    const sf::Rect r = touch::defaultArea(static_cast<Control>(i), w, h);
    EXPECT_GT(r.width, 0) << touch::name(static_cast<Control>(i));
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= w && r.y + r.height <= h) << touch::name(static_cast<Control>(i));
  }
}
