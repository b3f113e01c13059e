#include "service/authority.h"

#include <algorithm>
#include <iterator>

namespace sf::service::authority {

namespace {

// Members create their own player, their thrown grenades and flashbangs, and short effects;
// the match controller and the planted bomb belong to the room and come from the master.
constexpr TemplatePolicy kTemplates[] = {
    {"Player", TemplateRule::Member, 1},
    {"Grenade1", TemplateRule::Member, 0},
    {"Grenade2", TemplateRule::Member, 0},
    {"FlashBang", TemplateRule::Member, 0},
    {"ConcreteImpact", TemplateRule::Member, 0},
    {"MetalImpact", TemplateRule::Member, 0},
    {"BloodImpact", TemplateRule::Member, 0},
    {"GrenadeExplosion", TemplateRule::Member, 0},
    {"FlashEffect", TemplateRule::Member, 0},
    {"Tracer", TemplateRule::Member, 0},
    {"MatchController", TemplateRule::Master, 1},
    {"C4n", TemplateRule::Master, 1},
    {"C4Explosion", TemplateRule::Master, 0},
};

// Round results, kills, the kill feed and notices, the bomb's outcome and the plant grant.
constexpr std::string_view kMasterOnlyCalls[] = {
    "WonCT", "WonT", "KillPlayer", "PostActivityRemote", "PostActivityRemoteWeapons", "Explode", "Difuse2", "PlantC4",
};

bool isInt(const Value& v, std::int32_t x) {
  auto* i = std::get_if<std::int32_t>(&v);
  return i && *i == x;
}
int intOr(const Value* v, int fallback) {
  auto* i = v ? std::get_if<std::int32_t>(v) : nullptr;
  return i ? *i : fallback;
}

}  // namespace

const TemplatePolicy* templatePolicy(std::string_view name) {
  for (const auto& t : kTemplates)
    if (t.name == name) return &t;
  return nullptr;
}

bool masterOnlyCall(std::string_view name) {
  return std::find(std::begin(kMasterOnlyCalls), std::end(kMasterOnlyCalls), name) != std::end(kMasterOnlyCalls);
}

std::span<const std::string_view> masterOnlyCalls() { return kMasterOnlyCalls; }

bool mayWriteRoomKey(bool master, std::string_view k, const Value& v, int roomPlayers) {
  if (master) return true;
  if (k == "HowPlayer") {
    // A player's own client writes it when it picks a team and on a fall death.
    auto* n = std::get_if<std::int32_t>(&v);
    return n && *n >= 0 && *n <= roomPlayers;
  }
  // Scores and the bomb carrier are the master's, like every other key of the match.
  return false;
}

bool mayWritePlayerKey(bool master, bool own, std::string_view k, const Value& v, const Value* current) {
  if (k == "Kills" || k == "Deaths") {
    auto* n = std::get_if<std::int32_t>(&v);
    if (!n) return false;
    if (master) return *n == 0 || *n >= intOr(current, 0);
    return own && *n == 0 && intOr(current, 0) == 0;
  }
  if (k == "PlayerHP") return master || (own && isInt(v, -1));
  return own;
}

}  // namespace sf::service::authority
