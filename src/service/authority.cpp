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

}  // namespace sf::service::authority
