#pragma once
// UTF-8 helpers. Malformed bytes decode to U+FFFD one byte at a time, so any input is safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace sf::text {

std::u32string decodeUtf8(std::string_view s);
std::string encodeUtf8(std::u32string_view s);
void appendUtf8(std::string& out, char32_t cp);
// Number of code points.
std::size_t utf8Length(std::string_view s);
// The first `maxCodePoints` code points of `s`.
std::string utf8Truncate(std::string_view s, std::size_t maxCodePoints);
// Byte offset of code point `index` (the size when past the end).
std::size_t utf8Offset(std::string_view s, std::size_t index);

}  // namespace sf::text
