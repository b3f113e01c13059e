#pragma once
// Rich text: "<color=#RRGGBB>" (or #RRGGBBAA, or a colour name) ... "</color>", nestable.
// Anything else that looks like a tag, a "<" without a later ">", and a "</color>" with no
// open colour stay in the text as they are.
//
// Text a player wrote (a name, a chat line) goes into rich text through escapeRichText: its
// "<" becomes kLiteralLess, which the parser draws as "<" and never reads as the start of a tag,
// so the text is drawn as written.

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace sf::text {

struct RichText {
  std::u32string chars;         // visible characters
  std::vector<int> colorOf;     // per character: -1 the base colour, else an index into colors
  std::vector<Color> colors;
};

// A private-use character that draws as "<" and opens no tag.
inline constexpr char32_t kLiteralLess = 0xF03C;
// `utf8` with every "<" replaced by kLiteralLess.
std::string escapeRichText(std::string_view utf8);

// With rich = false the text is taken literally.
RichText parseRichText(std::string_view utf8, bool rich = true);
// The visible text of a rich text, UTF-8.
std::string stripRichText(std::string_view utf8);
// "#RRGGBB" / "#RRGGBBAA" / a few names; false when not a colour.
bool parseColorValue(std::string_view value, Color& out);

}  // namespace sf::text
