#pragma once
// Damage values and the per-weapon damage table used by PlayerNetwork's damage operations
// (damage.cpp). Damage values are (weapon index, body part, hit direction): the weapon index
// points into the victim's combined weapon list, a value outside it is a fixed damage of its
// absolute value (falls send -3 x height); body part 0 head, 1 torso, 2 limbs, -35 a fall;
// direction 1 front, 2 back, 3 left, 4 right, anything else all four HUD markers.

#include <array>
#include <string>
#include <vector>

namespace sf {
class Device;
}

namespace sitefall {

struct TeamWeapons;

inline constexpr int kFallBodyPart = -35;
// Explosion damage on the master: near blasts always kill (from a missing "PlayerHP" too),
// far ones leave 67.
inline constexpr int kBlastNearDamage = 101;
inline constexpr int kBlastFarDamage = 33;

using DamageValues = std::array<int, 3>;

// One entry of a combined weapon list as damage sees it.
struct WeaponDamage {
  std::string name;
  int headDamage = 30, torsoDamage = 15, limbsDamage = 10;
  bool shotgun = false;  // one pellet of seven deals a sixth
};

// The combined list of a team (primary, secondary, special, grenade, flashbang, bomb, in this
// order), as the inventory numbers its weapons.
std::vector<WeaponDamage> combinedWeaponDamage(const TeamWeapons& team);

// Damage of a hit on `part` from entry `index` of `list`; |index| outside the list.
int damageOf(const std::vector<WeaponDamage>& list, int index, int part);

// The HUD direction of a hit at `local` (the hit point in the victim's space): 1 front, 2 back
// within 0.14 of the axis, 3 left, 4 right beyond it, and `fallback` exactly at +-0.14.
int hitDirection(float localX, float localZ, int fallback);

// The room's "GameMode", or the shared state's current mode outside a room.
std::string currentMode(sf::Device& device);

}  // namespace sitefall
