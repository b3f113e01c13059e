#pragma once
// Names a player shows to others: nick names and room names, cleaned by the service before
// anybody sees them (docs/protocol.md, "Names").
//
// Cleaning keeps what a person can read and drops what only fools the eye or the renderer:
// bytes that are not valid UTF-8, markup runs ("<" to the next ">") and stray angle brackets,
// control and format characters (C0/C1 controls, bidirectional overrides and isolates,
// zero-width characters, tag characters, private-use and non-characters), more than two
// combining marks on one letter. Every kind of space becomes one plain space, runs collapse,
// and the ends are trimmed; the result is capped in characters (code points).
//
// Comparison uses a folded form: case, accents and look-alikes from other scripts
// (Cyrillic "а" for Latin "a", Greek "ο" for "o", full-width letters, "0"/"O", "1"/"l"/"I"/"i")
// map to one skeleton, so two names that look the same compare equal.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sf::service::names {

inline constexpr std::size_t kNickChars = 13;   // the name a player types; a suffix may follow
inline constexpr std::size_t kRoomChars = 20;
inline constexpr const char* kFallbackNick = "Player";

// The cleaned text, at most `maxChars` code points; may be empty.
std::string clean(std::string_view raw, std::size_t maxChars);

// The folded skeleton used to compare names (not for display).
std::string fold(std::string_view name);

// The nick name as the service stores it. The game pads a nick with one space on each side;
// a padded nick stays padded around its cleaned core. A core that cleans to nothing becomes
// "Player".
std::string cleanNick(std::string_view raw);

// A cleaned room name; empty when nothing readable is left.
std::string cleanRoomName(std::string_view raw);

// `nick` (already cleaned), or the same with " (2)", " (3)"... appended to its core, whichever
// first folds to a skeleton `taken` does not know.
std::string uniqueNick(const std::string& nick, const std::function<bool(const std::string& folded)>& taken);

// The valid UTF-8 of `raw`: invalid bytes dropped.
std::string validUtf8(std::string_view raw);

}  // namespace sf::service::names
