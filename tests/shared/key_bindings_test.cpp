#include <gtest/gtest.h>

#include "platform/prefs/preferences.h"
#include "shared/key_bindings.h"
#include "shared/pref_keys.h"

using namespace sitefall;

// A stored table comes back entry by entry; what cannot be read keeps that entry's default.
TEST(KeyBindings, StoredTableReadsBackWithDefaultsForDamage) {
  const keybind::KeyTable d = keybind::defaults();
  keybind::KeyTable moved = d;
  moved[12] = sf::Key::G;       // jump
  moved[0] = sf::Key::Mouse2;   // fire
  struct Case {
    std::string text;
    keybind::KeyTable want;
  };
  keybind::KeyTable firstOnly = d;
  firstOnly[0] = sf::Key::Q;
  keybind::KeyTable skipped = moved;
  skipped[1] = d[1];
  const Case cases[] = {
      {keybind::serialize(moved), moved},
      {"", d},
      {"Q", firstOnly},                                   // too short: the rest default
      {keybind::serialize(moved) + ",Z,Z,Z", moved},      // too long: extra ignored
      {[&] {                                             // an unknown name and the back key
         std::string t = keybind::serialize(moved);
         t.replace(t.find("Mouse1"), 6, "Nope");
         return t;
       }(), skipped},
      {"Escape," + keybind::serialize(moved).substr(keybind::serialize(moved).find(',') + 1),
       [&] { auto k = moved; k[0] = d[0]; return k; }()},
  };
  for (const Case& c : cases) EXPECT_EQ(keybind::parse(c.text), c.want) << c.text;
}

TEST(KeyBindings, ConflictsNameBothActions) {
  keybind::KeyTable k = keybind::defaults();
  EXPECT_FALSE(keybind::firstConflict(k));
  k[10] = k[12];  // crouch on the jump key
  const auto c = keybind::firstConflict(k);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (std::pair{10, 12}));
  EXPECT_TRUE(keybind::conflicts(k, 10));
  EXPECT_TRUE(keybind::conflicts(k, 12));
  EXPECT_FALSE(keybind::conflicts(k, 11));
}

TEST(KeyBindings, LookOptionsFallBackOutsideTheirRange) {
  sf::Random r;
  for (const float stored : {-1.0f, 0.05f, 9.0f, 2.5f}) {
    GameSettings s(r);
    sf::Preferences p("");
    p.setFloat(prefkeys::TouchLookSensitivity, stored);
    p.setInt(prefkeys::InvertLook, 1);
    keybind::load(s, p);
    EXPECT_FLOAT_EQ(s.touchLookSensitivity, stored == 2.5f ? 2.5f : prefkeys::kDefaultMouseSensitivity) << stored;
    EXPECT_TRUE(s.invertLook);
  }
  // Nothing stored for the finger yet: it keeps the look sensitivity stored before.
  GameSettings s(r);
  sf::Preferences p("");
  p.setFloat(prefkeys::MouseSensitivity, 2.5f);
  keybind::load(s, p);
  EXPECT_FLOAT_EQ(s.touchLookSensitivity, 2.5f);
}
