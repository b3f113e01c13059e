#include "platform/text/rich_text.h"

#include "platform/text/utf8.h"

namespace sf::text {

namespace {
int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

struct NamedColor {
  const char* name;
  Color color;
};
constexpr NamedColor kNames[] = {
    {"white", Color::white()},   {"black", Color::black()},     {"red", Color::red()},
    {"green", Color::bytes(0, 128, 0)}, {"blue", Color::blue()}, {"yellow", Color::bytes(255, 255, 0)},
    {"cyan", Color::cyan()},     {"magenta", Color::magenta()}, {"grey", Color::gray()},
    {"gray", Color::gray()},     {"orange", Color::bytes(255, 165, 0)},
};
}  // namespace

// `out` is written only on success. "#FF8000" gives 255, 128, 0 with alpha 255, and names must
// match exactly, in lower case.
bool parseColorValue(std::string_view v, Color& out) {
  if (!v.empty() && v.front() == '#') {
    const std::string_view hex = v.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    int b[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int hi = hexDigit(static_cast<unsigned char>(hex[i]));
      const int lo = hexDigit(static_cast<unsigned char>(hex[i + 1]));
      if (hi < 0 || lo < 0) return false;
      b[i / 2] = hi * 16 + lo;
    }
    out = Color::bytes(b[0], b[1], b[2], b[3]);
    return true;
  }
  for (const auto& n : kNames)
    if (v == n.name) {
      out = n.color;
      return true;
    }
  return false;
}

RichText parseRichText(std::string_view utf8, bool rich) {
  RichText r;
  const std::u32string s = decodeUtf8(utf8);
  r.chars.reserve(s.size());
  r.colorOf.reserve(s.size());
  std::vector<int> stack;
  // Adds to both lists together, so chars and colorOf stay the same length.
  auto put = [&](char32_t c) {
    r.chars.push_back(c == kLiteralLess ? U'<' : c);
    r.colorOf.push_back(stack.empty() ? -1 : stack.back());
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (rich && s[i] == U'<') {
      const std::size_t close = s.find(U'>', i + 1);
      if (close != std::u32string::npos) {
        const std::string tag = encodeUtf8(std::u32string_view(s).substr(i + 1, close - i - 1));
        if (tag.rfind("color=", 0) == 0) {
          std::string value = tag.substr(6);
          if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
          Color c;
          if (parseColorValue(value, c)) {
            // Each opening tag adds an entry, even for a repeated colour. "a<color=red>b</color>c"
            // gives the characters "abc" with the indices -1, 0, -1.
            r.colors.push_back(c);
            stack.push_back(static_cast<int>(r.colors.size()) - 1);
            // The loop's own step then moves past the ">". A tag whose colour doesn't parse skips
            // this, so its "<" and the rest come out as text.
            i = close;
            continue;
          }
        } else if (tag == "/color" && !stack.empty()) {
          // Uncovers the enclosing colour, or the base colour when the stack is empty.
          stack.pop_back();
          i = close;
          continue;
        }
      }
    }
    put(s[i]);
  }
  return r;
}

// Escaped characters come out as a real "<", so the result needs escaping again before it goes
// into rich text.
std::string stripRichText(std::string_view utf8) { return encodeUtf8(parseRichText(utf8, true).chars); }

std::string escapeRichText(std::string_view utf8) {
  if (utf8.find('<') == std::string_view::npos) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size() + 8);
  // Going byte by byte works because in UTF-8 the byte for "<" never occurs inside a longer
  // sequence.
  for (char c : utf8) {
    if (c == '<')
      appendUtf8(out, kLiteralLess);
    else
      out += c;
  }
  return out;
}

}  // namespace sf::text
