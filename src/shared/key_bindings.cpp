/*
 * Turns the table of bound keys into preference text and back, names keys for display and finds
 * actions that share one. load() lets parse() start from defaults() and overwrite an entry where
 * the stored name is known and not reserved, so the shared state ends up with a full table
 * whatever the text holds. store() writes the table together with invert look, touch look and the
 * touch layout; the mouse sensitivity is not among them and has to be saved by the caller.
 */
#include "shared/key_bindings.h"

#include "platform/prefs/preferences.h"
#include "shared/pref_keys.h"

namespace sitefall::keybind {

namespace {
// Same order as playerKeys in GameSettings, because captionKey() and the options window use one
// index for both; moving an entry here alone would mislabel a key.
constexpr const char* kCaptionKeys[GameSettings::kKeyCount] = {
    "ui_key_fire",    "ui_key_aim",   "ui_key_primary", "ui_key_secondary", "ui_key_special", "ui_key_reload",
    "ui_key_forward", "ui_key_back",  "ui_key_left",    "ui_key_right",     "ui_key_crouch",  "ui_key_walk",
    "ui_key_jump",    "ui_key_buy",   "ui_key_use",     "ui_key_chat",      "ui_key_team_chat", "ui_key_scoreboard"};
}  // namespace

KeyTable defaults() {
  // A fresh shared state holds the default table; its random source is not read for keys.
  sf::Random r(1);
  return GameSettings(r).playerKeys;
}

const char* captionKey(int action) {
  return action >= 0 && action < GameSettings::kKeyCount ? kCaptionKeys[action] : "";
}

std::string caption(sf::Key k) {
  switch (k) {
    case sf::Key::Mouse0: return "Mouse L";
    case sf::Key::Mouse1: return "Mouse R";
    case sf::Key::Mouse2: return "Mouse M";
    case sf::Key::LeftShift: return "Shift";
    case sf::Key::RightShift: return "R Shift";
    case sf::Key::LeftControl: return "Ctrl";
    case sf::Key::RightControl: return "R Ctrl";
    case sf::Key::LeftAlt: return "Alt";
    case sf::Key::RightAlt: return "R Alt";
    case sf::Key::Return: return "Enter";
    case sf::Key::None: return "-";
    default: break;
  }
  // The digit is the distance from Alpha0, so Alpha3 gives "3"; this needs the ten values to be
  // consecutive in the enum.
  if (k >= sf::Key::Alpha0 && k <= sf::Key::Alpha9)
    return std::to_string(static_cast<int>(k) - static_cast<int>(sf::Key::Alpha0));
  return sf::keyName(k);
}

std::optional<sf::Key> keyNamed(std::string_view name) {
  for (int i = 1; i < static_cast<int>(sf::Key::Count); ++i) {
    const auto k = static_cast<sf::Key>(i);
    if (name == sf::keyName(k)) return k;
  }
  return std::nullopt;
}

bool reserved(sf::Key k) {
  return k == sf::Key::None || k == sf::Key::Escape || k == sf::Key::F1 || k == sf::Key::F3 || k == sf::Key::Count;
}

std::string serialize(const KeyTable& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ',';
    out += sf::keyName(keys[i]);
  }
  return out;
}

KeyTable parse(std::string_view text) {
  KeyTable keys = defaults();
  size_t at = 0;
  // Entries go by position: an unknown or empty name leaves its default but still uses up a slot,
  // so later entries stay aligned. After the last name `at` becomes size + 1, which ends the loop;
  // names beyond the table are ignored.
  for (size_t i = 0; i < keys.size() && at <= text.size(); ++i) {
    const size_t end = std::min(text.find(',', at), text.size());
    if (const auto k = keyNamed(text.substr(at, end - at)); k && !reserved(*k)) keys[i] = *k;
    at = end + 1;
  }
  return keys;
}

std::optional<std::pair<int, int>> firstConflict(const KeyTable& keys) {
  for (int a = 0; a < static_cast<int>(keys.size()); ++a)
    for (int b = a + 1; b < static_cast<int>(keys.size()); ++b)
      if (keys[static_cast<size_t>(a)] == keys[static_cast<size_t>(b)]) return std::pair{a, b};
  return std::nullopt;
}

bool conflicts(const KeyTable& keys, int action) {
  if (action < 0 || action >= static_cast<int>(keys.size())) return false;
  for (int b = 0; b < static_cast<int>(keys.size()); ++b)
    if (b != action && keys[static_cast<size_t>(b)] == keys[static_cast<size_t>(action)]) return true;
  return false;
}

void load(GameSettings& s, const sf::Preferences& p) {
  s.playerKeys = p.hasKey(prefkeys::KeyBindings) ? parse(p.getString(prefkeys::KeyBindings)) : defaults();
  s.invertLook = p.getInt(prefkeys::InvertLook, 0) != 0;
  // Until the player sets the touch look apart, it keeps the one look sensitivity stored before.
  float fallback = p.getFloat(prefkeys::MouseSensitivity, prefkeys::kDefaultMouseSensitivity);
  // Written as a negated range test so that NaN, which fails both comparisons, is replaced just as
  // 0 or 9.5 would be.
  if (!(fallback >= 0.1f && fallback <= 7.0f)) fallback = prefkeys::kDefaultMouseSensitivity;
  float look = p.getFloat(prefkeys::TouchLookSensitivity, fallback);
  if (!(look >= 0.1f && look <= 7.0f)) look = fallback;
  s.touchLookSensitivity = look;
  s.touchLayout = touch::parse(p.getString(prefkeys::TouchLayout));
}

void store(const GameSettings& s, sf::Preferences& p) {
  p.setString(prefkeys::KeyBindings, serialize(s.playerKeys));
  p.setInt(prefkeys::InvertLook, s.invertLook ? 1 : 0);
  p.setFloat(prefkeys::TouchLookSensitivity, s.touchLookSensitivity);
  p.setString(prefkeys::TouchLayout, touch::serialize(s.touchLayout));
}

}  // namespace sitefall::keybind
