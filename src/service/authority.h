#pragma once
// What a member of a room may do, beyond the protocol's own rules: the game's policy tables
// that the service enforces (docs/protocol.md, "Authority").
//
// - Templates: which templates a member may network-instantiate, and which only the master
//   may (the match controller, the planted bomb). Anything not listed is refused.
// - Master-only remote calls: results, kills, the kill feed and notices, the bomb's explosion
//   and defusal, the plant grant. The service refuses them from anyone else, and every device
//   checks them again on receipt against the stamped sender.
// - Properties: who may write which room and player key with which value.

#include <cstddef>
#include <span>
#include <string_view>

#include "service/protocol.h"

namespace sf::service::authority {

enum class TemplateRule {
  Member,  // any member, for itself
  Master,  // only the master client
};
struct TemplatePolicy {
  std::string_view name;
  TemplateRule rule;
  std::size_t perOwner;  // live objects of this template one owner may hold; 0: no limit
};
// The table; nullptr for a template nobody may network-instantiate.
const TemplatePolicy* templatePolicy(std::string_view name);

// Remote calls only the master client sends.
bool masterOnlyCall(std::string_view name);
// The table, for documents and tests.
std::span<const std::string_view> masterOnlyCalls();

// Room keys: may `master`-or-not write key `k` with value `v`? `roomPlayers` is the number of
// players in the room. Creation keys are refused to everyone (checked by the caller).
bool mayWriteRoomKey(bool master, std::string_view k, const Value& v, int roomPlayers);

// Player keys: `current` is the key's value in the target's table now (nullptr: absent).
// "Kills" and "Deaths" only grow, except that the owner may write 0 while the key is absent or
// 0 (entering the match) and the master may reset both to 0 (a new match); "PlayerHP" is the
// master's, and -1 ("not spawned") from the owner.
bool mayWritePlayerKey(bool master, bool own, std::string_view k, const Value& v, const Value* current);

}  // namespace sf::service::authority
