#pragma once
// The weapon records the game shares between its subsystems: the catalogue's fire and aim types,
// one weapon's settings and the six inventory lists of each team (assets/weapons/catalogue.json,
// format in docs/weapons.md; content/weapons reads and checks the file). Each team has six lists
// (primary, secondary, special, grenade, flashbang, bomb); the buy menu shows fixed positions of
// them and damage is looked up by position, so both teams' lists correspond position by position.

#include <array>
#include <string>
#include <vector>

namespace sitefall {

enum class FireType {
  MachineGun = 0,
  Pistol = 1,
  Shotgun = 2,
  SniperRifle = 3,
  Knife = 4,
  GRENADE_LAUNCHER = 5,
  MachinePistol = 6,
  SniperRifleAuto = 7,
  Dual = 8,
  m246 = 9,
  C4 = 10,
  FlashBang = 11,
};
enum class AimType { None = 0, CameraOnly = 1, CameraAndIronsights = 2 };

// One weapon's settings. A placeholder ("none" in a list) stands for "no weapon" at the slots
// the inventory reserves (primary 0 and 1, grenade 0, flashbang 0 and 1).
struct WeaponSpec {
  std::string id;    // key in the file
  std::string name;  // first-person object name, shown in the buy menu
  bool placeholder = false;
  FireType fireType = FireType::MachineGun;
  int weaponCost = 0;
  int headDamage = 30, torsoDamage = 15, limbsDamage = 10;
  float fireRate = 0.05f;  // seconds between shots
  int bulletsPerClip = 30, reserveBullets = 150;
  float highestBulletSpread = 2, timeToSpreadCooldown = 1;
  float reloadTime = 1, timeToDeploy = 1;
  float clipOutTime = 0, clipInTime = 0, clipPullTime = 0;
  AimType aimType = AimType::None;
  float aimFOV = 0;  // 0: the default field of view
  std::string gunPreview;  // picture name
  bool showThis = true;
};

enum ListIndex { kPrimary = 0, kSecondary, kSpecial, kGrenade, kFlash, kC4, kListCount };
inline constexpr const char* kListNames[kListCount] = {"primary", "secondary", "special", "grenade", "flash", "c4"};

struct TeamWeapons {
  std::array<std::vector<WeaponSpec>, kListCount> lists;
};

struct WeaponCatalogue {
  std::string source;  // file name used in errors
  int format = 0;
  std::array<TeamWeapons, 2> teams;  // team 1, team 2
  const TeamWeapons& team(int t) const { return teams[t == 2 ? 1 : 0]; }
};

// The catalogue's reader (content/weapons) names them in its own namespace too.
namespace content {
using sitefall::AimType;
using sitefall::FireType;
using sitefall::kC4;
using sitefall::kFlash;
using sitefall::kGrenade;
using sitefall::kListCount;
using sitefall::kListNames;
using sitefall::kPrimary;
using sitefall::kSecondary;
using sitefall::kSpecial;
using sitefall::ListIndex;
using sitefall::TeamWeapons;
using sitefall::WeaponCatalogue;
using sitefall::WeaponSpec;
}  // namespace content

}  // namespace sitefall
