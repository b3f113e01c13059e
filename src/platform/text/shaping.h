#pragma once
// A small shaping layer for right-to-left scripts, enough for the game's Arabic texts:
// - joinArabic: contextual forms (isolated, initial, medial, final) of the Arabic letters
//   (and the Persian extras پ چ ژ ک گ ی) through the Unicode presentation forms, plus the
//   mandatory lam-alef ligatures. Harakat are transparent to joining.
// - visualOrder: a reduced form of the Unicode bidirectional algorithm for one line (strong
//   types, numbers, neutrals, non-spacing marks; no explicit embeddings), returning the
//   logical index for each visual position; marks stay after their base.
// - mirrored: the mirror image of a bracket inside a right-to-left run.
// No contextual positioning of marks beyond centring them over their base (done by the layout).

#include <string>
#include <string_view>
#include <vector>

namespace sf::text {

bool isRtlChar(char32_t c);
bool isMark(char32_t c);
// True when the first strong character of the paragraph is right-to-left.
bool paragraphIsRtl(std::u32string_view paragraph);
// Joined forms and ligatures; `attrs` (same length, or null) follows the characters.
void joinArabic(std::u32string& chars, std::vector<int>* attrs);
// visual[i] = logical index shown at visual position i (left to right).
// oddLevel (optional): per visual position, whether it lies in a right-to-left run (mirror it).
std::vector<int> visualOrder(std::u32string_view line, bool rtlParagraph, std::vector<char>* oddLevel = nullptr);
char32_t mirrored(char32_t c);

}  // namespace sf::text
