/*
 * Cleans the names players show to others and tells whether two of them look the same. Text is
 * decoded to code points, filtered and encoded again, so the filters never see half a character.
 * The display path goes through cleanChars and keeps case and accents; fold takes the same path
 * without a length cap and then maps each character to a skeleton meant for comparison. uniqueNick
 * joins the two: it builds display names but asks about their skeletons. The functions share no
 * state beyond constant tables.
 */
#include "service/names.h"

#include <vector>

namespace sf::service::names {

namespace {

// Strict decoding: overlong forms, surrogates, values above U+10FFFF and cut sequences are
// dropped byte by byte.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Made unsigned because plain char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0, min = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      // min is the smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is
      // refused as overlong.
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    } else {
      // A continuation byte without a lead, or a byte from F8 up, starts no character.
      ++i;
      continue;
    }
    // Checked before the loop reads ahead, so a sequence cut off by the end of the text is not
    // read past it.
    bool ok = i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Skips one byte, not len, so valid text after a broken lead survives: E2 41 loses E2 and
      // still yields "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Writes one code point as UTF-8 without checking it; decode has already refused surrogates and
// values above U+10FFFF. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Must be asked before isInvisible, whose ranges also hold tab, newline and U+0085; the other way
// round, "a\tb" would become "ab" and not "a b".
bool isSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters that draw nothing, reorder what follows, or draw a renderer's private glyph.
bool isInvisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x034F || c == 0x061C ||
         (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0x3164 || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF) || c >= 0xF0000;
}

bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Works in a fixed order: decode, remove markup, filter characters, trim, cap. Brackets are gone
// before anything is counted, so markup uses up none of maxChars.
std::vector<char32_t> cleanChars(std::string_view raw, std::size_t maxChars) {
  std::vector<char32_t> in = decode(raw);
  // Markup runs first: the shortest "<" ... ">" goes whole, then any bracket left over.
  std::vector<char32_t> noTags;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '<') {
      // Looks for the closing bracket. "a<b>c" becomes "ac"; in "a<b" there is none, so just the
      // bracket goes and "ab" stays.
      std::size_t j = i + 1;
      while (j < in.size() && in[j] != '>') ++j;
      if (j < in.size()) {
        i = j;
        continue;
      }
    }
    if (in[i] == '<' || in[i] == '>') continue;
    noTags.push_back(in[i]);
  }
  std::vector<char32_t> out;
  int marks = 0;
  for (char32_t c : noTags) {
    if (isSpace(c)) {
      // A space is added only after a visible character, which drops leading spaces and collapses
      // runs.
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      marks = 0;
      continue;
    }
    // Leaves marks as it is, so an invisible character between combining marks can't restart their
    // count.
    if (isInvisible(c)) continue;
    if (isCombining(c)) {
      // A mark needs a letter before it, and the third and later ones on the same letter are
      // dropped.
      if (out.empty() || out.back() == ' ' || ++marks > 2) continue;
    } else {
      marks = 0;
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > maxChars) {
    // The cut can leave a space or marks at the end; these go too, so the result may be shorter
    // than maxChars. "ab cd" capped at 3 gives "ab".
    out.resize(maxChars);
    while (!out.empty() && (out.back() == ' ' || isCombining(out.back()))) out.pop_back();
  }
  return out;
}

std::string encode(const std::vector<char32_t>& cs) {
  std::string s;
  for (char32_t c : cs) append(s, c);
  return s;
}

// Latin-1 and Latin Extended-A letters with marks, by their base letter.
char32_t stripAccent(char32_t c) {
  static constexpr struct {
    char32_t from, to;
    char base;
  } kRanges[] = {
      {0xC0, 0xC5, 'a'}, {0xC7, 0xC7, 'c'}, {0xC8, 0xCB, 'e'}, {0xCC, 0xCF, 'i'}, {0xD1, 0xD1, 'n'},
      {0xD2, 0xD6, 'o'}, {0xD8, 0xD8, 'o'}, {0xD9, 0xDC, 'u'}, {0xDD, 0xDD, 'y'}, {0xE0, 0xE5, 'a'},
      {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'},
      {0xF8, 0xF8, 'o'}, {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'}, {0x100, 0x105, 'a'},
      {0x106, 0x10D, 'c'}, {0x10E, 0x111, 'd'}, {0x112, 0x11B, 'e'}, {0x11C, 0x123, 'g'}, {0x124, 0x127, 'h'},
      {0x128, 0x131, 'i'}, {0x134, 0x135, 'j'}, {0x136, 0x138, 'k'}, {0x139, 0x142, 'l'}, {0x143, 0x14B, 'n'},
      {0x14C, 0x151, 'o'}, {0x154, 0x159, 'r'}, {0x15A, 0x161, 's'}, {0x162, 0x167, 't'}, {0x168, 0x173, 'u'},
      {0x174, 0x175, 'w'}, {0x176, 0x178, 'y'}, {0x179, 0x17E, 'z'},
  };
  // Upper and lower case ranges both give a lower-case base, so fold needs no case step for these
  // letters. A character outside the ranges comes back unchanged.
  for (const auto& r : kRanges)
    if (c >= r.from && c <= r.to) return static_cast<char32_t>(r.base);
  return c;
}

// Letters of other scripts that draw like a Latin letter or digit.
char32_t lookAlike(char32_t c) {
  static constexpr struct {
    char32_t from;
    char to;
  } kPairs[] = {
      // Cyrillic
      {0x0410, 'a'}, {0x0430, 'a'}, {0x0412, 'b'}, {0x0432, 'b'}, {0x0415, 'e'}, {0x0435, 'e'}, {0x0401, 'e'},
      {0x0451, 'e'}, {0x041A, 'k'}, {0x043A, 'k'}, {0x041C, 'm'}, {0x043C, 'm'}, {0x041D, 'h'}, {0x043D, 'h'},
      {0x041E, 'o'}, {0x043E, 'o'}, {0x0420, 'p'}, {0x0440, 'p'}, {0x0421, 'c'}, {0x0441, 'c'}, {0x0422, 't'},
      {0x0442, 't'}, {0x0423, 'y'}, {0x0443, 'y'}, {0x0425, 'x'}, {0x0445, 'x'}, {0x0405, 's'}, {0x0455, 's'},
      {0x0406, 'l'}, {0x0456, 'i'}, {0x0407, 'l'}, {0x0457, 'i'}, {0x0408, 'j'}, {0x0458, 'j'}, {0x0501, 'd'},
      {0x051B, 'q'}, {0x051D, 'w'}, {0x04BB, 'h'}, {0x0417, '3'}, {0x0417, '3'}, {0x04CF, 'l'},
      // Greek
      {0x0391, 'a'}, {0x03B1, 'a'}, {0x0392, 'b'}, {0x0395, 'e'}, {0x0396, 'z'}, {0x0397, 'h'}, {0x0399, 'l'},
      {0x03B9, 'i'}, {0x039A, 'k'}, {0x03BA, 'k'}, {0x039C, 'm'}, {0x039D, 'n'}, {0x03BD, 'v'}, {0x039F, 'o'},
      {0x03BF, 'o'}, {0x03A1, 'p'}, {0x03C1, 'p'}, {0x03A4, 't'}, {0x03C4, 't'}, {0x03A5, 'y'}, {0x03C5, 'u'},
      {0x03A7, 'x'}, {0x03C7, 'x'}, {0x03F2, 'c'}, {0x03F3, 'j'},
      // Latin look-alikes
      {0x0131, 'i'}, {0x0261, 'g'}, {0x01C0, 'l'}, {0x2113, 'l'}, {0x212A, 'k'}, {0x212B, 'a'},
  };
  // Capitals and small letters have entries of their own because fold lowers only A to Z.
  for (const auto& p : kPairs)
    if (p.from == c) return static_cast<char32_t>(p.to);
  return c;
}

}  // namespace

// Removes invalid bytes and nothing else: markup, control characters and spacing stay.
std::string validUtf8(std::string_view raw) { return encode(decode(raw)); }

std::string clean(std::string_view raw, std::size_t maxChars) { return encode(cleanChars(raw, maxChars)); }

// Each step feeds the next, so the order matters. "Bi11" and "BLLL" both fold to "blll".
std::string fold(std::string_view name) {
  std::string out;
  // The largest size_t means no cap, so a suffix added beyond the nick limit still counts in the
  // comparison.
  for (char32_t c : cleanChars(name, static_cast<std::size_t>(-1))) {
    // Marks and spaces don't count: "a b" and "ab" have the same skeleton.
    if (isCombining(c) || c == ' ') continue;
    // Done before lowering: U+FF21 minus 0xFEE0 is 0x41, "A", which the next line turns into "a".
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    c = lookAlike(stripAccent(c));
    // Strokes that draw alike in the game's font: i, l, capital I, one, bar; zero and o.
    if (c == 'i' || c == '|' || c == '1' || c == '!') c = 'l';
    if (c == '0') c = 'o';
    append(out, c);
  }
  return out;
}

namespace {
// Needs two characters, so a lone space isn't taken as its own front and back padding.
bool padded(std::string_view raw) { return raw.size() >= 2 && raw.front() == ' ' && raw.back() == ' '; }
std::string pad(const std::string& core, bool p) { return p ? " " + core + " " : core; }
std::string core(const std::string& nick) {
  std::size_t a = nick.find_first_not_of(' '), b = nick.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : nick.substr(a, b - a + 1);
}
}  // namespace

// Padding is read from the raw text because clean trims it away, and is put back after the cap, so
// a padded nick can reach kNickChars + 2 code points.
std::string cleanNick(std::string_view raw) {
  std::string c = clean(raw, kNickChars);
  if (c.empty()) c = kFallbackNick;
  return pad(c, padded(raw));
}

std::string cleanRoomName(std::string_view raw) { return clean(raw, kRoomChars); }

// With " Bob " taken, the padding comes off, the number goes on and the padding returns: " Bob (2)
// ". The loop has no upper limit, so taken must answer false at some point.
std::string uniqueNick(const std::string& nick, const std::function<bool(const std::string&)>& taken) {
  if (!taken(fold(nick))) return nick;
  const bool p = padded(nick);
  const std::string base = core(nick);
  for (int n = 2;; ++n) {
    std::string candidate = pad(base + " (" + std::to_string(n) + ")", p);
    if (!taken(fold(candidate))) return candidate;
  }
}

}  // namespace sf::service::names
