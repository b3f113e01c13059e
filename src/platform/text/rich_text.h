#pragma once
// Rich text: "<color=#RRGGBB>" (or #RRGGBBAA, or a colour name) ... "</color>", nestable.
// Anything else that looks like a tag, a "<" without a later ">", and a "</color>" with no
// open colour stay in the text as they are.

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

// With rich = false the text is taken literally.
RichText parseRichText(std::string_view utf8, bool rich = true);
// The visible text of a rich text, UTF-8.
std::string stripRichText(std::string_view utf8);
// "#RRGGBB" / "#RRGGBBAA" / a few names; false when not a colour.
bool parseColorValue(std::string_view value, Color& out);

}  // namespace sf::text
