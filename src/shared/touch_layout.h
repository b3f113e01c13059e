#pragma once
// The player's own touch layout: each touch control of the match HUD moved, resized and given
// an opacity, and an optional second fire button on the left. Kept in the preferences
// ("TouchLayout") as one entry per control, "name:dx:dy:scale:opacity" joined by ';', and
// "leftfire:1" for the second fire button. Offsets are pixels (x right, y up) from the
// control's default place on the HUD; scale and opacity are clamped to their ranges, an
// unreadable entry keeps its control's default.

#include <array>
#include <string>
#include <string_view>

#include "platform/math/math.h"

namespace sitefall::touch {

enum class Control { Stick, Fire, Aim, Jump, Crouch, Reload, Slots, Chat, Use, Grenade, LeftFire, Count };
inline constexpr int kControlCount = static_cast<int>(Control::Count);
inline constexpr float kMinScale = 0.5f, kMaxScale = 2.0f, kMinOpacity = 0.2f, kMaxOpacity = 1.0f;

struct Placement {
  sf::Vec2 offset;  // pixels, x right, y up
  float scale = 1;
  float opacity = 1;
  bool operator==(const Placement&) const = default;
};

struct Layout {
  std::array<Placement, kControlCount> at{};
  bool leftFire = false;  // the second fire button shows (on the left)
  Placement& operator[](Control c) { return at[static_cast<size_t>(c)]; }
  const Placement& operator[](Control c) const { return at[static_cast<size_t>(c)]; }
  bool operator==(const Layout&) const = default;
};

// The stored name of a control ("stick", "fire", ...) and its caption's localisation key.
const char* name(Control c);
const char* captionKey(Control c);
const char* englishCaption(Control c);

std::string serialize(const Layout& l);
Layout parse(std::string_view text);

// The default touch square of a control on a w x h HUD (top-left origin, GUI pixels), the same
// places the HUD builds its buttons at; Slots spans the three weapon slots, Use the bomb button.
sf::Rect defaultArea(Control c, float w, float h);
// The area with the placement applied: moved, then grown or shrunk about its lower-right
// corner (as the HUD's plates are pinned), kept on the screen.
sf::Rect placedArea(Control c, const Placement& p, float w, float h);

}  // namespace sitefall::touch
