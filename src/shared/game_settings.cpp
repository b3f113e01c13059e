/*
 * Builds the state that one device shares between its systems and converts colours to and from the
 * hexadecimal text used in rich-text tags. The first call of settings() adds the object to the
 * device and draws its masking key from the device's random source; later calls return that same
 * object. ColorText builds its tag with ColorToHex, while HexToColor reads six such digits back
 * through parseByte, where -1 marks a bad pair.
 */
#include "shared/game_settings.h"

#include "platform/text/rich_text.h"

#include <cctype>
#include <cstdio>

namespace sitefall {

GameSettings::GameSettings(sf::Random& random) {
  // Initialisation order: vectors, flags, weapon slot, the masking key, view, teams, keys,
  // the lists, then the empty styles (member initialisers above cover what is constant).
  switchWeaponIndex = 1;
  // The lower bound keeps the key away from zero, with which a MaskedInt would merely rotate its
  // value; the upper bound still fits a signed 32-bit integer.
  cnst = static_cast<std::int32_t>(random.range(100000, 2000000000));
  defaultFOV = 60.0f;
  currentFOV = defaultFOV;
  mouseSensitivity = 1.7f;
  using sf::Key;
  playerKeys = {Key::Mouse0, Key::Mouse1, Key::Alpha3, Key::Alpha2, Key::Alpha1, Key::R,         Key::W, Key::S, Key::A,
                Key::D,      Key::C,      Key::LeftShift, Key::Space, Key::B,   Key::F, Key::T, Key::Y,
                Key::Tab};
  playerKeysNames = {"Fire",       "Aim",        "Primary Weapon", "Secondary Weapon", "Special Weapon", "Reload",
                     "Move Front", "Move Backward", "Move Left",   "Move Right",       "Crouch",
                     "Sprint/Slow Walk", "Jump", "Buy Menu",        "Use",              "All Chat",       "Team Chat",
                     "Scoreboard"};
  randomA.assign(7, 0);
  currentFPS = 100.0f;
}

void GameSettings::clearBombRound() {
  C4on = TimeOff = C4CreateUI = C4Fire = C4idle = AnimOn = C4Diffuse = Diffuse = false;
  ShowMessageBombMe = ShowBombPlace = AB = MoveOn = false;
  WinTeam.clear();
  C4Who.clear();
}

GameSettings& settings(sf::Device& device) {
  if (auto* s = device.system<GameSettings>()) return *s;
  return device.addSystem<GameSettings>(device.random());
}

std::string ColorToHex(sf::Color32 c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

namespace {
int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
// One byte from two characters, blanks around them allowed; -1 when malformed.
int parseByte(const std::string& hex, size_t at) {
  if (at + 2 > hex.size()) return -1;
  std::string part = hex.substr(at, 2);
  size_t b = 0, e = part.size();
  while (b < e && std::isspace(static_cast<unsigned char>(part[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(part[e - 1]))) --e;
  if (b == e) return -1;
  int v = 0;
  for (size_t i = b; i < e; ++i) {
    const int d = hexDigit(part[i]);
    if (d < 0) return -1;
    // "7F" goes 7, then 7 * 16 + 15 = 127; two digits cannot exceed 255.
    v = v * 16 + d;
  }
  return v;
}
}  // namespace

sf::Color HexToColor(const std::string& hex) {
  const int r = parseByte(hex, 0), g = parseByte(hex, 2), b = parseByte(hex, 4);
  // One bad pair turns the whole colour white; a leading # does this too, since it lands in the
  // first pair. Characters after the sixth are not looked at.
  if (r < 0 || g < 0 || b < 0) return sf::Color::white();
  return sf::Color::bytes(r, g, b, 255);
}

std::string ColorText(sf::Color color, const std::string& text) {
  // The text inside is drawn as written (it may be a player's name).
  return "<color=#" + ColorToHex(sf::Color32::from(color)) + ">" + sf::text::escapeRichText(text) + "</color>";
}

}  // namespace sitefall
