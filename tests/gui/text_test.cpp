// Text: UTF-8, rich-text parsing and measurement, Arabic joining and right-to-left order,
// kerning and font fallback.

#include <gtest/gtest.h>

#include "platform/core/harness.h"
#include "platform/text/font.h"
#include "platform/text/rich_text.h"
#include "platform/text/shaping.h"
#include "platform/text/text_layout.h"
#include "platform/text/utf8.h"

namespace sf {
namespace {

using text::decodeUtf8;
using text::encodeUtf8;

TEST(Utf8, DecodesLettersOfEveryLanguageAndSurvivesMalformedBytes) {
  EXPECT_EQ(text::utf8Length("İstanbul ığüşöç"), 15u);
  EXPECT_EQ(text::utf8Length("Жёлтый"), 6u);
  EXPECT_EQ(text::utf8Truncate("İstanbul", 3), "İst");
  EXPECT_EQ(text::utf8Truncate("åäö", 10), "åäö");
  // A lone continuation byte, a truncated sequence and an overlong form each give U+FFFD.
  const std::u32string bad = decodeUtf8(std::string("a\x80" "b\xE2\x82" "\xC0\xAF", 7));
  EXPECT_EQ(bad, (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(encodeUtf8(decodeUtf8("Smörgåsbord € ر")), "Smörgåsbord € ر");
}

TEST(RichText, ParsesColourTagsAndKeepsEverythingElse) {
  struct Case {
    const char* in;
    const char* visible;
  };
  const Case cases[] = {
      {"<color=#348BE1>Counter</color>", "Counter"},
      {"<color=#FF9100>Terorist</color> Score", "Terorist Score"},
      {"a < b", "a < b"},                       // "<" without ">" stays
      {"x <y", "x <y"},
      {"<b>bold</b>", "<b>bold</b>"},           // unknown tags stay
      {"</color>stray", "</color>stray"},       // a close without an open stays
      {"<color=#zzzzzz>bad</color>", "<color=#zzzzzz>bad</color>"},
      {"<color=#FFFFFF>[T]</color> <color=#00FF00>Ann: </color><color=#FFFFFF>hi</color>", "[T] Ann: hi"},
      {"<color=#11223344>a<color=red>b</color>c</color>", "abc"},  // nested, with alpha and a name
      {"<color=#FF0000>open to the end", "open to the end"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::stripRichText(c.in), c.visible) << c.in;

  const text::RichText r = text::parseRichText("<color=#11223344>a<color=red>b</color>c</color>d");
  ASSERT_EQ(r.chars, U"abcd");
  ASSERT_EQ(r.colorOf.size(), 4u);
  EXPECT_EQ(r.colors[static_cast<std::size_t>(r.colorOf[0])], Color::bytes(0x11, 0x22, 0x33, 0x44));
  EXPECT_EQ(r.colors[static_cast<std::size_t>(r.colorOf[1])], Color::red());
  EXPECT_EQ(r.colorOf[2], r.colorOf[0]);
  EXPECT_EQ(r.colorOf[3], -1);
  // Without rich text the tags are plain characters.
  EXPECT_EQ(text::parseRichText("<color=#FF0000>x</color>", false).chars.size(), 24u);
}

// A player's text put into rich text through the escape is drawn as written: its tags are
// characters, its colour is the surrounding one.
TEST(RichText, EscapedPlayerTextOpensNoTag) {
  for (const char* name : {"<color=#00000000>ghost", "<color=red>", "a<b", "</color>x", "plain"}) {
    const std::string line = "<color=#FF9100>" + text::escapeRichText(name) + "</color> rest";
    EXPECT_EQ(text::stripRichText(line), std::string(name) + " rest") << name;
    const text::RichText r = text::parseRichText(line);
    ASSERT_EQ(r.colors.size(), 1u) << name;
    for (std::size_t i = 0; i < std::string_view(name).size(); ++i) EXPECT_EQ(r.colorOf[i], 0) << name << " at " << i;
    EXPECT_EQ(r.colorOf.back(), -1) << name;  // " rest" is back to the base colour
  }
  EXPECT_EQ(text::escapeRichText("no tags"), "no tags");
}

struct FontFixture : ::testing::Test {
  Harness harness;
  Device& device = harness.addDevice();
  text::FontSystem& fonts = text::FontSystem::of(device);
  text::TextStyle style() {
    text::TextStyle s;
    s.font = fonts.defaultFont().get();
    s.size = 16;
    return s;
  }
};

TEST_F(FontFixture, MeasuresRichTextWithoutItsTags) {
  ASSERT_TRUE(fonts.realFonts()) << "DejaVu fonts (fonts-dejavu-core) are needed";
  const auto s = style();
  EXPECT_EQ(text::measureText("<color=#FF0000>Say:</color>", s), text::measureText("Say:", s));
  EXPECT_GT(text::measureText("a<b", s).x, text::measureText("ab", s).x);
  // An empty text is one line high; two lines are twice that.
  const Vec2 one = text::measureText("", s);
  EXPECT_EQ(one.x, 0);
  EXPECT_GT(one.y, 0);
  EXPECT_EQ(text::measureText("a\nb", s).y, 2 * one.y);
  // Word wrap breaks at spaces within the width.
  text::TextStyle wrap = s;
  wrap.wordWrap = true;
  const float w = text::measureText("Best out of", s).x;
  EXPECT_EQ(text::measureText("Best out of 12 Rounds", wrap, w + 1).y, 2 * one.y);
  // Font size 0 is the font's own size.
  text::TextStyle own = s;
  own.size = 0;
  text::TextStyle fourteen = s;
  fourteen.size = fonts.defaultFont()->defaultSize();
  EXPECT_EQ(text::measureText("Room list", own), text::measureText("Room list", fourteen));
}

TEST_F(FontFixture, KernsPairsAndFallsBackForUnknownFonts) {
  ASSERT_TRUE(fonts.realFonts());
  text::Font& f = *fonts.defaultFont();
  EXPECT_LT(f.kerning(U'A', U'V', 32), 0);
  EXPECT_LT(text::measureText("AV", style()).x,
            f.glyph(U'A', 16).advance + f.glyph(U'V', 16).advance);
  // Every letter the localisation uses has a real glyph.
  for (char32_t c : decodeUtf8("İıŞşĞğÇçÖöÜüÅåÄäЖжЁёЩщ") + decodeUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهوي"))
    EXPECT_TRUE(f.glyph(c, 16).found) << static_cast<unsigned>(c);
  // An unknown font name is an error in the log and gives the default font.
  EXPECT_EQ(fonts.font("NoSuchFont").get(), fonts.defaultFont().get());
  EXPECT_EQ(fonts.font("../../etc/passwd").get(), fonts.defaultFont().get());
  EXPECT_TRUE(device.log().containsSubstring("cannot load font \"NoSuchFont\""));
  // Another DejaVu face loads by name.
  EXPECT_NE(fonts.font("DejaVuSans-Bold").get(), fonts.defaultFont().get());
}

TEST(ArabicShaping, JoinsLettersAndLigatures) {
  struct Case {
    const char* in;
    std::u32string forms;
  };
  const Case cases[] = {
      {"بيت", {0xFE91, 0xFEF4, 0xFE96}},     // initial, medial, final
      // seen initial, lam-alef final, meem isolated (alef does not join forward)
      {"سلام", {0xFEB3, 0xFEFC, 0xFEE1}},
      {"دار", {0xFEA9, 0xFE8D, 0xFEAD}},     // right-joining letters never join forward
      {"لا", {0xFEFB}},                      // lam-alef ligature, isolated
      {"سلا", {0xFEB3, 0xFEFC}},             // ...and final after a joining letter
      {"ب", {0xFE8F}},                       // a lone letter stays isolated
      {"بَب", {0xFE91, 0x064E, 0xFE90}},     // harakat do not break the joining
      {"a ب", {U'a', U' ', 0xFE8F}},
  };
  for (const auto& c : cases) {
    std::u32string s = decodeUtf8(c.in);
    text::joinArabic(s, nullptr);
    EXPECT_EQ(s, c.forms) << c.in;
  }
  // Attributes (rich-text colours) follow the characters through ligatures.
  std::u32string s = decodeUtf8("xلا");
  std::vector<int> attrs{1, 2, 3};
  text::joinArabic(s, &attrs);
  EXPECT_EQ(attrs, (std::vector<int>{1, 2}));
}

TEST(ArabicShaping, OrdersRightToLeftRunsForDisplay) {
  struct Case {
    std::u32string logical;
    std::u32string visual;
  };
  const char32_t A = 0x0627, B = 0x0628, T = 0x062A;  // alef, beh, teh
  const Case cases[] = {
      {U"abc", U"abc"},
      {{A, B, T}, {T, B, A}},
      // Left-to-right paragraph: only the Arabic run turns around.
      {{U'H', U'i', U' ', A, B, U' ', U'!'}, {U'H', U'i', U' ', B, A, U' ', U'!'}},
      // Right-to-left paragraph: numbers keep their own order.
      {{A, B, U' ', U'1', U'2'}, {U'1', U'2', U' ', B, A}},
      // A mark stays after its base.
      {{A, B, 0x064E, T}, {T, B, 0x064E, A}},
  };
  for (const auto& c : cases) {
    const bool rtl = text::paragraphIsRtl(c.logical);
    const std::vector<int> order = text::visualOrder(c.logical, rtl);
    std::u32string out;
    for (int i : order) out.push_back(c.logical[static_cast<std::size_t>(i)]);
    EXPECT_EQ(out, c.visual);
  }
  std::vector<char> odd;
  text::visualOrder(U"(a)", false, &odd);
  EXPECT_EQ(odd, (std::vector<char>{0, 0, 0}));
  EXPECT_EQ(text::mirrored(U'('), U')');
}

TEST_F(FontFixture, LaysOutArabicRightToLeftInTheRectangle) {
  ASSERT_TRUE(fonts.realFonts());
  auto s = style();
  s.alignment = text::TextAnchor::MiddleRight;
  const text::TextBlock b = text::layoutText("مرحبا", s, {0, 0, 200, 40}, Color::white());
  ASSERT_FALSE(b.glyphs.empty());
  // Right-aligned: the text ends at the right edge; vertically centred.
  float right = 0;
  for (const auto& g : b.glyphs) right = std::max(right, g.rect.xMax());
  EXPECT_NEAR(right, 200, 3);
  EXPECT_NEAR(b.bounds.y + b.bounds.height * 0.5f, 20, 1.5f);
  EXPECT_EQ(b.lines, 1);
}

}  // namespace
}  // namespace sf
