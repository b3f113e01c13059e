#pragma once
// The player's own key table: each action of GameSettings::playerKeys bound to one key or
// mouse button, kept in the preferences as the key names joined by commas ("KeyBindings"),
// with the look options beside it (invert look, touch look sensitivity).
//
// A stored table that is damaged (unknown names, too few or too many entries, a key the game
// reserves) keeps the default for each entry it cannot read.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/input.h"
#include "shared/game_settings.h"

namespace sf {
class Preferences;
}

namespace sitefall::keybind {

using KeyTable = std::array<sf::Key, GameSettings::kKeyCount>;

// The table of a fresh install.
KeyTable defaults();
// The localisation key of each action's caption ("ui_key_fire", ...), by table index.
const char* captionKey(int action);
// The short caption of a key as the options window and the key help show it ("Mouse L", "3").
std::string caption(sf::Key key);
// The key of a name written by sf::keyName; nothing for an unknown name.
std::optional<sf::Key> keyNamed(std::string_view name);
// Keys the game keeps for itself (the back key, the key help, the net graph): never bound.
bool reserved(sf::Key key);

// The stored table text and its inverse (entries it cannot read keep the default).
std::string serialize(const KeyTable& keys);
KeyTable parse(std::string_view text);

// The first pair of actions sharing a key, lower index first; nothing when each key is unique.
std::optional<std::pair<int, int>> firstConflict(const KeyTable& keys);
// True when another action has the same key as `action`.
bool conflicts(const KeyTable& keys, int action);

// Reads the stored table and look options into the shared state / writes them.
void load(GameSettings& s, const sf::Preferences& p);
void store(const GameSettings& s, sf::Preferences& p);

}  // namespace sitefall::keybind
