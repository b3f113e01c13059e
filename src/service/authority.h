#pragma once
// What a member of a room may do, beyond the protocol's own rules: the game's policy tables
// that the service enforces (docs/protocol.md, "Authority").
//
// - Templates: which templates a member may network-instantiate, and which only the master
//   may (the match controller, the planted bomb). Anything not listed is refused.
// - Master-only remote calls: results, kills, the kill feed and notices, the bomb's explosion
//   and defusal, the plant grant. The service refuses them from anyone else, and every device
//   checks them again on receipt against the stamped sender.
// Who may write which property is the hosted game's (service/property_policy.h).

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

}  // namespace sf::service::authority
