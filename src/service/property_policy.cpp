/*
 * Answers whether a client may write a given room or player property, from key lists filled by the
 * host. The checks change nothing: the caller passes the writer's role, the new value and, for
 * player keys, the current one.
 */
#include "service/property_policy.h"

#include <algorithm>

namespace sf::service {

namespace {

bool listed(const std::vector<std::string>& keys, std::string_view k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}
int intOr(const Value* v, int fallback) {
  auto* i = v ? std::get_if<std::int32_t>(v) : nullptr;
  return i ? *i : fallback;
}

}  // namespace

bool PropertyPolicy::isCreationKey(std::string_view k) const { return listed(creationKeys, k); }

bool PropertyPolicy::mayWriteRoomKey(bool master, std::string_view k, const Value& v, int roomPlayers) const {
  if (master) return true;
  if (listed(memberCountKeys, k)) {
    auto* n = std::get_if<std::int32_t>(&v);
    return n && *n >= 0 && *n <= roomPlayers;
  }
  return false;
}

bool PropertyPolicy::mayWritePlayerKey(bool master, bool own, std::string_view k, const Value& v,
                                       const Value* current) const {
  // Checked before masterKeys, so a key in both lists follows the score rule. With 5 stored, the
  // master may write 0, 5 or 7 but not 4.
  if (listed(scoreKeys, k)) {
    auto* n = std::get_if<std::int32_t>(&v);
    if (!n) return false;
    if (master) return *n == 0 || *n >= intOr(current, 0);
    return own && *n == 0 && intOr(current, 0) == 0;
  }
  for (const MasterKey& m : masterKeys)
    if (m.key == k) {
      auto* n = std::get_if<std::int32_t>(&v);
      return master || (own && n && *n == m.ownerValue);
    }
  return own;
}

}  // namespace sf::service
