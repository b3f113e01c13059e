/*
 * Converts a player's touch layout to preference text and back, and works out the rectangle a
 * control covers on a HUD of a given size. One table indexed by the control enum supplies the
 * stored names for both directions as well as the captions. Writing skips controls at their
 * defaults and reading starts from a default layout, so the text carries just the differences.
 * Placed rectangles are derived from the default ones.
 */
#include "shared/touch_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sitefall::touch {

namespace {
struct Info {
  const char* name;
  const char* key;
  const char* english;
};
// Rows follow the order of Control, since the enum value is the index. The first column is what
// saved layouts contain, so renaming an entry makes parse() drop what was stored under the old
// name.
constexpr Info kInfo[kControlCount] = {
    {"stick", "ui_touch_stick", "Move"},       {"fire", "ui_key_fire", "Fire"},
    {"aim", "ui_key_aim", "Aim"},              {"jump", "ui_key_jump", "Jump"},
    {"crouch", "ui_key_crouch", "Crouch"},     {"reload", "ui_key_reload", "Reload"},
    {"slots", "ui_touch_slots", "Weapons"},    {"chat", "ui_key_chat", "All chat"},
    {"use", "ui_key_use", "Use"},              {"grenade", "ui_touch_grenade", "Grenade"},
    {"leftfire", "ui_touch_left_fire", "LEFT FIRE BUTTON"},
};

// Accepts a field only if the whole of it is a number: "1.5x" fails because strtof stops before
// the x. On failure `out` is left as it was.
bool number(std::string_view s, float& out) {
  if (s.empty() || s.size() > 24) return false;
  // strtof needs a terminated string, which a view into the middle of the layout text is not.
  const std::string t(s);
  char* end = nullptr;
  const float v = std::strtof(t.c_str(), &end);
  // v == v is false for NaN, which would otherwise pass both range checks.
  if (end != t.c_str() + t.size() || !(v == v) || v > 1e6f || v < -1e6f) return false;
  out = v;
  return true;
}

// A button's touch square from its lower-right corner P (canvas, y up) and side s.
sf::Rect square(sf::Vec2 P, float s, float h) { return {P.x - s, h - P.y - s, s, s}; }
}  // namespace

const char* name(Control c) { return c < Control::Count ? kInfo[static_cast<int>(c)].name : ""; }
const char* captionKey(Control c) { return c < Control::Count ? kInfo[static_cast<int>(c)].key : ""; }
const char* englishCaption(Control c) { return c < Control::Count ? kInfo[static_cast<int>(c)].english : ""; }

std::string serialize(const Layout& l) {
  std::string out;
  for (int i = 0; i < kControlCount; ++i) {
    const Placement& p = l.at[static_cast<size_t>(i)];
    if (p == Placement{}) continue;
    char buf[160];
    // %g keeps six significant digits, so an offset of 123.4567 is stored as 123.457.
    std::snprintf(buf, sizeof buf, "%s:%g:%g:%g:%g;", kInfo[i].name, static_cast<double>(p.offset.x),
                  static_cast<double>(p.offset.y), static_cast<double>(p.scale), static_cast<double>(p.opacity));
    out += buf;
  }
  if (l.leftFire) out += "leftfire:1;";
  return out;
}

Layout parse(std::string_view text) {
  Layout l;
  size_t at = 0;
  while (at < text.size()) {
    // Without a closing ';' the entry runs to the end of the text, and `at` then lands past the
    // end and stops the loop.
    const size_t end = std::min(text.find(';', at), text.size());
    const std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    std::array<std::string_view, 5> f{};
    size_t n = 0, from = 0;
    while (n < f.size()) {
      const size_t colon = std::min(entry.find(':', from), entry.size());
      f[n++] = entry.substr(from, colon - from);
      if (colon == entry.size()) break;
      from = colon + 1;
    }
    // The left fire button can have two entries, told apart by field count: this switch, and a
    // five-field placement like any other control's.
    if (n == 2 && f[0] == "leftfire") {
      l.leftFire = f[1] == "1";
      continue;
    }
    if (n != 5) continue;
    int which = -1;
    for (int i = 0; i < kControlCount; ++i)
      if (f[0] == kInfo[i].name) which = i;
    // Filled separately so that an entry failing at its fourth number leaves the layout untouched.
    Placement p;
    if (which < 0 || !number(f[1], p.offset.x) || !number(f[2], p.offset.y) || !number(f[3], p.scale) ||
        !number(f[4], p.opacity))
      continue;
    p.scale = std::clamp(p.scale, kMinScale, kMaxScale);
    p.opacity = std::clamp(p.opacity, kMinOpacity, kMaxOpacity);
    l.at[static_cast<size_t>(which)] = p;
  }
  return l;
}

sf::Rect defaultArea(Control c, float w, float h) {
  // The fire button's corner. Most other places are fractions of it, so they shift with the HUD's
  // width.
  const sf::Vec2 F{w - 100, 109.375f};
  switch (c) {
    case Control::Stick: return {108.75f, h - 93.75f - 160, 160, 160};
    case Control::Fire: return square(F, 110, h);
    case Control::Aim: return square({1.254f * F.x - 135, 1.4f * F.y + 135}, 75, h);
    case Control::Jump: return square({1.254f * F.x - 135, 0.5f * F.y + 135}, 90, h);
    case Control::Crouch: return square({0.86f * F.x + 110, 0.01f * F.y + 3}, 90, h);
    case Control::Reload: return square({0.74f * F.x + 110, 0.01f * F.y + 3}, 90, h);
    case Control::Slots: {
      // For w = 1000, F.x is 900, so the strip runs from 385 to 650.
      const float left = 0.4f * F.x + 110 - 85, right = 0.6f * F.x + 110;
      return {left, h - (0.01f * F.y + 43) - 85, right - left, 85};
    }
    case Control::Chat: return square({0.27f * F.x, 3.55f * F.y}, 35, h);
    case Control::Use: return square({0.125f * F.x, 0.05f * F.y + 25}, 90, h);
    case Control::Grenade: return square({0.9f * F.x, F.y + 95}, 90, h);
    case Control::LeftFire: return square({150, 290}, 90, h);
    case Control::Count: break;
  }
  return {};
}

sf::Rect placedArea(Control c, const Placement& p, float w, float h) {
  const sf::Rect d = defaultArea(c, w, h);
  const float nw = d.width * p.scale, nh = d.height * p.scale;
  // Holds the lower-right corner: a 90 square at x = 800 with scale 2 becomes 180 wide at 710. The
  // y offset is subtracted because the rectangle's y runs down.
  float x = d.x + d.width - nw + p.offset.x, y = d.y + d.height - nh - p.offset.y;
  // The inner max keeps the upper bound from falling below zero when the control is larger than
  // the screen, which std::clamp doesn't allow.
  x = std::clamp(x, 0.0f, std::max(0.0f, w - nw));
  y = std::clamp(y, 0.0f, std::max(0.0f, h - nh));
  return {x, y, nw, nh};
}

}  // namespace sitefall::touch
