/*
 * Checks the per-device game settings with their colour and masked-number helpers, and the
 * localisation reader. The settings tests need just a bare device. The reader tests run on a
 * harness, because a changed language reaches the slots through a frame step or a direct
 * refresh(). Tests with their own document create the object inactive, set the text and then
 * activate it, so that their text is what gets loaded.
 */
#include <gtest/gtest.h>

#include "platform/core/harness.h"
#include "shared/game_settings.h"
#include "shared/xml_reader.h"

using namespace sitefall;

TEST(GameSettings, InitialValues) {
  sf::Device d;
  GameSettings& s = settings(d);
  EXPECT_EQ(&s, &settings(d));  // one per device
  EXPECT_EQ(s.switchWeaponIndex, 1);
  EXPECT_EQ(s.randomA, std::vector<int>(7, 0));
  EXPECT_FLOAT_EQ(s.currentFOV, s.defaultFOV);
  EXPECT_FLOAT_EQ(s.mouseSensitivity, 1.7f);
  EXPECT_EQ(s.playerKeysNames[13], "Buy Menu");
  EXPECT_EQ(s.playerKeys[13], sf::Key::B);
  EXPECT_EQ(s.playerKeys[2], sf::Key::Alpha3);  // "Primary Weapon" is digit 3
  EXPECT_EQ(s.playerKeys[0], sf::Key::Mouse0);
  EXPECT_FALSE(s.rc);
  EXPECT_TRUE(s.currentGameMode.empty());
  EXPECT_NE(s.cnst, 0);
}

TEST(GameSettings, ColorHexBothWays) {
  EXPECT_EQ(ColorToHex({63, 129, 186, 255}), "3F81BA");
  // The green channel rounds to a byte: 0.5686275 * 255 is 145, which is hex 91.
  EXPECT_EQ(ColorToHex(sf::Color32::from(sf::Color{1, 0.5686275f, 0, 1})), "FF9100");
  const sf::Color c = HexToColor("3F81BA");
  EXPECT_FLOAT_EQ(c.r, 63 / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 129 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 186 / 255.0f);
  EXPECT_FLOAT_EQ(c.a, 1);
  // The string splits into "3F", " 1" and "BA", so the middle byte reads as 1.
  EXPECT_FLOAT_EQ(HexToColor("3F 1BA").g, 1 / 255.0f);  // blanks around a byte
  EXPECT_EQ(HexToColor("zz"), sf::Color::white());         // malformed: white
  EXPECT_EQ(ColorText(sf::Color::bytes(255, 0, 0), "hi"), "<color=#FF0000>hi</color>");
}

TEST(GameSettings, MaskedCountersHideThePlainNumber) {
  sf::Device d;
  MaskedInt cash = settings(d).masked(1600);
  EXPECT_EQ(cash.get(), 1600);
  EXPECT_NE(cash.rawMasked(), 1600);
  // Goes below zero on purpose: 1600 - 2100 = -500 has to survive the masking.
  cash.add(-2100);
  EXPECT_EQ(cash.get(), -500);
  // A new key must re-encode the stored number, so the value read back stays the same.
  cash.setKey(12345);
  EXPECT_EQ(cash.get(), -500);
}

namespace {
// The languages sit at different depths. button111 lies past the last slot, 110, and button010 has
// a leading zero; neither may fill a slot.
const char* kDoc = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <language><Name>English</Name><button1>One</button1><button30>Map</button30><button111>x</button111></language>
  <group>
    <language><!-- nested languages count, in document order -->
      <Name>Türkçe</Name><button1>Bir <b>kalın</b></button1><button010>no</button010>
    </language>
  </group>
</root>)";
}

TEST(Localisation, TablesAndSlots) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  sf::GameObject& o = d.createObject("menu");
  o.setActive(false);
  auto& x = o.addComponent<xmlReader>();
  x.dictonary = kDoc;
  o.setActive(true);
  ASSERT_EQ(x.languageCount(), 2);
  EXPECT_EQ(x.languageName(), "English");
  EXPECT_EQ(x.button(30), "Map");
  x.currentLanguage = 1;
  EXPECT_EQ(x.button(1), "One");  // a new language shows in the next frame
  h.step();
  EXPECT_EQ(x.languageName(), "Türkçe");
  EXPECT_EQ(x.button(1), "Bir kalın");  // inner text without markup
  EXPECT_FALSE(x.hasButton(30));       // missing in this language only
  EXPECT_EQ(x.button(30), "");
  EXPECT_EQ(x.button(111), "");
  x.currentLanguage = 9;  // outside the loaded languages: empty slots
  h.step();
  EXPECT_EQ(x.languageName(), "");
  // Were the leading zero accepted, "button010" would land in the same slot as "button10".
  EXPECT_EQ(xmlReader::keyIndex("button010"), -1);
  EXPECT_EQ(xmlReader::keyIndex("button110"), 110);
}

TEST(Localisation, TheGameResourceHasEveryKeyInSevenLanguages) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  auto& x = d.createObject("menu").addComponent<xmlReader>();
  ASSERT_EQ(x.languageCount(), 7);
  for (int l = 0; l < 7; ++l) {
    x.currentLanguage = l;
    x.refresh();
    EXPECT_FALSE(x.languageName().empty()) << l;
    for (int k = 1; k <= 110; ++k) EXPECT_TRUE(x.hasButton(k)) << "language " << l << " button" << k;
  }
}

TEST(Localisation, BrokenResourceIsLoggedAndEmpty) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  sf::GameObject& o = d.createObject("menu");
  o.setActive(false);
  auto& x = o.addComponent<xmlReader>();
  // The language element is never closed, so the whole document is rejected rather than kept up to
  // the error.
  x.dictonary = "<root><language><Name>x</Name></root>";
  o.setActive(true);
  EXPECT_EQ(x.languageCount(), 0);
  EXPECT_EQ(x.button(5), "");
  EXPECT_TRUE(d.log().containsSubstring("Localisation resource couldn't be read: line 1"));
}
