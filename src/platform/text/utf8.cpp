/*
 * Converts between UTF-8 bytes and code points. Decoding, counting and truncating all step through
 * the same decoder, so they agree on where each code point starts, malformed bytes included.
 */
#include "platform/text/utf8.h"

namespace sf::text {

namespace {
// Decodes one code point at s[i], advancing i; U+FFFD for malformed input.
char32_t next(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // E2 82 at the end of the input gives two U+FFFD: one for the cut-off lead byte, one for the
  // stray 82.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are rejected.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the 0x80 minimum for two bytes, so it is refused.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}
}  // namespace

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so this capacity suffices.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(next(s, i));
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so an invalid value is written as the three bytes of
  // U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::size_t utf8Offset(std::string_view s, std::size_t index) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < index && i < s.size(); ++n) next(s, i);
  return i;
}

std::string utf8Truncate(std::string_view s, std::size_t maxCodePoints) {
  // The offset is never past the size, so a large maximum returns all of s; malformed bytes are
  // copied as they are.
  return std::string(s.substr(0, utf8Offset(s, maxCodePoints)));
}

}  // namespace sf::text
