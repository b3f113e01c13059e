#pragma once
// The weapon catalogue: design-time data of the player template (assets/weapons/catalogue.json,
// format in docs/weapons.md). Each team has six inventory lists (primary, secondary, special,
// grenade, flashbang, bomb) of weapon records; the buy menu shows fixed positions of them and
// damage is looked up by position, so both teams' lists correspond position by position.
//
// Loading only reads and type-checks; checkCatalogue applies the content rules. Every error
// names the file and the field ("catalogue.json: weapons.falcon.fireRate: ...").

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "match/buy_menu.h"

namespace sitefall::content {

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

// The fire type of its name ("MachineGun" ...); false for any other text.
bool fireTypeFromName(std::string_view name, FireType& out);
const char* fireTypeName(FireType t);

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

// Parses a catalogue document; false with `error` set ("<source>: <field>: <problem>").
bool parseCatalogue(std::string_view text, const std::string& source, WeaponCatalogue& out, std::string& error);
bool loadCatalogue(const std::filesystem::path& path, WeaponCatalogue& out, std::string& error);
// The shipped catalogue.
std::filesystem::path defaultCataloguePath();

// The content rules; empty when the catalogue is sound.
std::vector<std::string> checkCatalogue(const WeaponCatalogue& catalogue);

// A team's list of an item type (1 primary .. 5 flashbang) as buy-menu entries, with their
// generated preview pictures.
std::vector<BuyEntry> buyEntries(const TeamWeapons& team, int type);

// The buy-menu picture of a weapon: a side silhouette drawn from its fire type and id
// (150 x 56, transparent background).
std::shared_ptr<sf::Picture> makeGunPreview(const WeaponSpec& weapon);

}  // namespace sitefall::content
