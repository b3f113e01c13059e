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

#include "platform/core/assets.h"
#include "shared/shop.h"
#include "shared/weapon_records.h"

namespace sitefall::content {

// The fire type of its name ("MachineGun" ...); false for any other text.
bool fireTypeFromName(std::string_view name, FireType& out);
const char* fireTypeName(FireType t);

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
