/*
 * Turns a JSON weapon catalogue into weapon lists for two teams, checks them against the game's
 * rules, and derives buy menu entries and preview pictures from them. Loading has two stages:
 * parsing stops at the first structural fault with one error text, while checkCatalogue takes the
 * parsed result and gathers broken rules into a list. A weapon's position in its list carries
 * meaning, so empty slots stay in the lists as placeholder entries instead of being dropped.
 * Previews are painted from the weapon's spec alone.
 */
#include "content/weapons/catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sitefall::content {

namespace {

using nlohmann::json;

// Indexed by the numeric value of FireType, so the order here and in the enum must agree. A new
// type needs an entry at the matching place and a higher bound in both lookup functions, which
// count to 12.
constexpr const char* kFireTypeNames[] = {"MachineGun", "Pistol",          "Shotgun", "SniperRifle",
                                          "Knife",      "GRENADE_LAUNCHER", "MachinePistol", "SniperRifleAuto",
                                          "Dual",       "m246",            "C4",      "FlashBang"};
// Indexed by the numeric value of AimType in the same way; readWeapon casts the matching index
// straight to the enum.
constexpr const char* kAimTypeNames[] = {"None", "CameraOnly", "CameraAndIronsights"};
constexpr const char* kPlaceholder = "none";

// Thrown inside the reader only; parseCatalogue turns it into the error text.
struct FieldError {
  // The field is the dotted path from the document's root, and the catch puts the source name in
  // front of it.
  std::string field, problem;
};

// The field argument is the path of obj itself, not of the key. A missing head damage of weapon a1
// therefore reads "weapons.a1.damage.head: missing", while a damage that is no object is reported
// as "weapons.a1.damage". The returned reference points into the document and is valid only as
// long as that lives.
const json& member(const json& obj, const std::string& key, const std::string& field) {
  if (!obj.is_object()) throw FieldError{field, "expected an object"};
  auto it = obj.find(key);
  if (it == obj.end()) throw FieldError{field + "." + key, "missing"};
  return *it;
}

double number(const json& obj, const std::string& key, const std::string& field) {
  const json& v = member(obj, key, field);
  if (!v.is_number()) throw FieldError{field + "." + key, "expected a number"};
  return v.get<double>();
}

// A value written as 30.0 is refused, because the JSON library stores it as a floating-point
// number. The range is tested on the wide value, before the cast to int.
int integer(const json& obj, const std::string& key, const std::string& field) {
  const json& v = member(obj, key, field);
  if (!v.is_number_integer()) throw FieldError{field + "." + key, "expected a whole number"};
  const auto n = v.get<long long>();
  if (n < -1000000 || n > 1000000) throw FieldError{field + "." + key, "out of range"};
  return static_cast<int>(n);
}

// An empty text passes here; checkCatalogue is what reports an empty weapon name.
std::string text(const json& obj, const std::string& key, const std::string& field) {
  const json& v = member(obj, key, field);
  if (!v.is_string()) throw FieldError{field + "." + key, "expected a text"};
  return v.get<std::string>();
}

// Checks presence, type and known names only, and throws at the first fault. Whether the numbers
// make sense, such as a negative cost, is left to checkCatalogue.
WeaponSpec readWeapon(const std::string& id, const json& w) {
  const std::string f = "weapons." + id;
  WeaponSpec s;
  s.id = id;
  s.name = text(w, "name", f);
  const std::string ft = text(w, "fireType", f);
  if (!fireTypeFromName(ft, s.fireType)) throw FieldError{f + ".fireType", "unknown fire type '" + ft + "'"};
  s.weaponCost = integer(w, "cost", f);
  const json& dmg = member(w, "damage", f);
  s.headDamage = integer(dmg, "head", f + ".damage");
  s.torsoDamage = integer(dmg, "torso", f + ".damage");
  s.limbsDamage = integer(dmg, "limbs", f + ".damage");
  s.fireRate = static_cast<float>(number(w, "fireRate", f));
  s.bulletsPerClip = integer(w, "magazine", f);
  s.reserveBullets = integer(w, "reserve", f);
  const json& spread = member(w, "spread", f);
  s.highestBulletSpread = static_cast<float>(number(spread, "max", f + ".spread"));
  s.timeToSpreadCooldown = static_cast<float>(number(spread, "cooldown", f + ".spread"));
  s.reloadTime = static_cast<float>(number(w, "reloadTime", f));
  s.timeToDeploy = static_cast<float>(number(w, "deployTime", f));
  const json& clip = member(w, "clipTimes", f);
  s.clipOutTime = static_cast<float>(number(clip, "out", f + ".clipTimes"));
  s.clipInTime = static_cast<float>(number(clip, "in", f + ".clipTimes"));
  s.clipPullTime = static_cast<float>(number(clip, "pull", f + ".clipTimes"));
  const json& aim = member(w, "aim", f);
  const std::string at = text(aim, "type", f + ".aim");
  bool known = false;
  for (int i = 0; i < 3; ++i)
    if (at == kAimTypeNames[i]) {
      s.aimType = static_cast<AimType>(i);
      known = true;
    }
  if (!known) throw FieldError{f + ".aim.type", "unknown aim type '" + at + "'"};
  s.aimFOV = static_cast<float>(number(aim, "fov", f + ".aim"));
  // The preview is optional and defaults to the weapon's id. If the key is there, it must still be
  // a text.
  s.gunPreview = w.contains("preview") ? text(w, "preview", f) : id;
  // Without the key the field keeps the default of WeaponSpec.
  if (w.contains("showThis")) {
    if (!w["showThis"].is_boolean()) throw FieldError{f + ".showThis", "expected true or false"};
    s.showThis = w["showThis"].get<bool>();
  }
  return s;
}

}  // namespace

// The comparison is exact, including upper and lower case. On an unknown name out is left
// untouched.
bool fireTypeFromName(std::string_view name, FireType& out) {
  for (int i = 0; i < 12; ++i)
    if (name == kFireTypeNames[i]) {
      out = static_cast<FireType>(i);
      return true;
    }
  return false;
}

// A value outside the table gives "?" instead of reading past its end.
const char* fireTypeName(FireType t) {
  const int i = static_cast<int>(t);
  return i >= 0 && i < 12 ? kFireTypeNames[i] : "?";
}

// The result is cleared first and filled as parsing goes on, so after a failure it can hold part
// of the data, for example team 1's lists when team 2 has the fault. Callers should use it only
// when the return value is true. The error text is written only on failure.
bool parseCatalogue(std::string_view textIn, const std::string& source, WeaponCatalogue& out, std::string& error) {
  out = WeaponCatalogue{};
  out.source = source;
  // The last argument turns parse exceptions off; bad input gives a discarded value instead, which
  // is tested next.
  const json doc = json::parse(textIn.begin(), textIn.end(), nullptr, false);
  if (doc.is_discarded()) {
    error = source + ": not a JSON document";
    return false;
  }
  try {
    out.format = integer(doc, "format", "document");
    if (out.format != 1) throw FieldError{"format", "unsupported format " + std::to_string(out.format)};
    const json& weapons = member(doc, "weapons", "document");
    if (!weapons.is_object()) throw FieldError{"weapons", "expected an object"};
    // Every weapon is read before the teams are, so a fault in one that no team lists also fails
    // the document.
    std::map<std::string, WeaponSpec> byId;
    for (auto it = weapons.begin(); it != weapons.end(); ++it) {
      if (it.key() == kPlaceholder) throw FieldError{"weapons.none", "'none' is reserved for empty slots"};
      byId.emplace(it.key(), readWeapon(it.key(), it.value()));
    }
    const json& teams = member(doc, "teams", "document");
    // The file names the teams "1" and "2"; in memory they are indexes 0 and 1.
    for (int t = 0; t < 2; ++t) {
      const std::string tf = "teams." + std::to_string(t + 1);
      const json& team = member(teams, std::to_string(t + 1), "teams");
      for (int l = 0; l < kListCount; ++l) {
        const std::string lf = tf + "." + kListNames[l];
        const json& list = member(team, kListNames[l], tf);
        if (!list.is_array()) throw FieldError{lf, "expected a list of weapon ids"};
        for (size_t i = 0; i < list.size(); ++i) {
          const std::string ef = lf + "[" + std::to_string(i) + "]";
          if (!list[i].is_string()) throw FieldError{ef, "expected a weapon id"};
          const std::string id = list[i].get<std::string>();
          if (id == kPlaceholder) {
            // The empty slot is stored as an entry of its own, so the weapons after it keep their
            // positions.
            WeaponSpec none;
            none.id = kPlaceholder;
            none.name = "None";
            none.placeholder = true;
            out.teams[static_cast<size_t>(t)].lists[static_cast<size_t>(l)].push_back(none);
            continue;
          }
          auto found = byId.find(id);
          if (found == byId.end()) throw FieldError{ef, "unknown weapon '" + id + "'"};
          // Stores a copy, so a weapon listed by both teams becomes two independent specs.
          out.teams[static_cast<size_t>(t)].lists[static_cast<size_t>(l)].push_back(found->second);
        }
      }
    }
  } catch (const FieldError& e) {
    error = source + ": " + e.field + ": " + e.problem;
    return false;
  }
  return true;
}

// Messages carry the file name without its directory. If the file cannot be opened, out keeps its
// old content, whereas a parse failure has already cleared it.
bool loadCatalogue(const std::filesystem::path& path, WeaponCatalogue& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.filename().string() + ": cannot be read";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return parseCatalogue(ss.str(), path.filename().string(), out, error);
}

std::filesystem::path defaultCataloguePath() {
  return sf::defaultAssetRoot() / "weapons" / "catalogue.json";
}

// Goes on after a fault, so one run reports as many as it can. An empty result means that the
// catalogue keeps these rules.
std::vector<std::string> checkCatalogue(const WeaponCatalogue& c) {
  std::vector<std::string> errors;
  auto fail = [&](const std::string& field, const std::string& problem) {
    errors.push_back(c.source + ": " + field + ": " + problem);
  };
  // Every row of the buy menu exists.
  constexpr size_t kMinSize[kListCount] = {16, 5, 1, 2, 3, 1};
  // Slots that stand for "no weapon".
  auto reserved = [](int list, size_t i) {
    // A primary list of the minimum 16 entries thus holds 14 real weapons, as its first two slots
    // must be empty.
    return (list == kPrimary && i <= 1) || (list == kGrenade && i == 0) || (list == kFlash && i <= 1);
  };
  // Machine pistols fit both the primary and the secondary list. The default branch stands for the
  // one list not named above, which takes only C4.
  auto allowed = [](int list, FireType ft) {
    switch (list) {
      case kPrimary:
        return ft == FireType::MachineGun || ft == FireType::Shotgun || ft == FireType::SniperRifle ||
               ft == FireType::MachinePistol || ft == FireType::SniperRifleAuto || ft == FireType::m246;
      case kSecondary: return ft == FireType::Pistol || ft == FireType::Dual || ft == FireType::MachinePistol;
      case kSpecial: return ft == FireType::Knife;
      case kGrenade: return ft == FireType::GRENADE_LAUNCHER;
      case kFlash: return ft == FireType::FlashBang;
      default: return ft == FireType::C4;
    }
  };
  for (int t = 0; t < 2; ++t) {
    const TeamWeapons& team = c.teams[static_cast<size_t>(t)];
    // Shared by all lists of one team and renewed for the next, so both teams may carry a weapon
    // of the same name.
    std::set<std::string> names;
    for (int l = 0; l < kListCount; ++l) {
      const std::string lf = "teams." + std::to_string(t + 1) + "." + kListNames[l];
      const auto& list = team.lists[static_cast<size_t>(l)];
      if (list.size() < kMinSize[l])
        fail(lf, "has " + std::to_string(list.size()) + " entries, needs at least " + std::to_string(kMinSize[l]));
      for (size_t i = 0; i < list.size(); ++i) {
        const WeaponSpec& w = list[i];
        const std::string ef = lf + "[" + std::to_string(i) + "]";
        // Catches both directions, a weapon in an empty slot and "none" in a weapon's slot. The
        // entry's other values are then skipped, as they would only add follow-up messages.
        if (reserved(l, i) != w.placeholder) {
          fail(ef, reserved(l, i) ? "must be \"none\" (an empty slot)" : "must be a weapon, not \"none\"");
          continue;
        }
        if (w.placeholder) continue;
        const std::string wf = "weapons." + w.id;
        if (!allowed(l, w.fireType)) fail(ef, std::string("fire type ") + fireTypeName(w.fireType) + " does not belong in this list");
        // The insert stands first so that it runs for the special list too. Repeats within that
        // list are accepted, but a later list that reuses one of its names is reported.
        if (!names.insert(w.name).second && l != kSpecial)
          fail(wf + ".name", "'" + w.name + "' is used twice in team " + std::to_string(t + 1));
        if (w.name.empty()) fail(wf + ".name", "is empty");
        if (w.weaponCost < 0 || w.weaponCost > 16000) fail(wf + ".cost", "must be 0..16000");
        // The order is compared only once all three are positive. Equal values pass, so 40/40/40
        // is fine, while 100/30/35 fails because limbs exceed torso.
        if (w.headDamage <= 0 || w.torsoDamage <= 0 || w.limbsDamage <= 0) fail(wf + ".damage", "must be positive");
        else if (w.headDamage < w.torsoDamage || w.torsoDamage < w.limbsDamage)
          fail(wf + ".damage", "must not grow from head to torso to limbs");
        // Written as a negated test so that NaN fails too. A rate of exactly 5 passes and 0 does
        // not.
        if (!(w.fireRate > 0) || w.fireRate > 5) fail(wf + ".fireRate", "must be in (0, 5] seconds");
        if (w.bulletsPerClip <= 0) fail(wf + ".magazine", "must be positive");
        if (w.reserveBullets < 0) fail(wf + ".reserve", "must not be negative");
        if (w.highestBulletSpread < 0) fail(wf + ".spread.max", "must not be negative");
        if (!(w.timeToSpreadCooldown > 0)) fail(wf + ".spread.cooldown", "must be positive");
        if (!(w.reloadTime >= 0) || !(w.timeToDeploy > 0)) fail(wf + ".reloadTime", "reload must be >= 0 and deploy > 0");
        if (w.clipOutTime < 0 || w.clipInTime < 0 || w.clipPullTime < 0) fail(wf + ".clipTimes", "must not be negative");
        // A weapon that does not aim may hold any number here, though the reader still demands
        // one.
        if (w.aimType != AimType::None && !(w.aimFOV > 0 && w.aimFOV < 90)) fail(wf + ".aim.fov", "must be in (0, 90) when aiming");
      }
    }
  }
  // Damage is read at the shooter's position in the victim's lists: the teams must match.
  for (int l = 0; l < kListCount; ++l) {
    const auto& a = c.teams[0].lists[static_cast<size_t>(l)];
    const auto& b = c.teams[1].lists[static_cast<size_t>(l)];
    const std::string lf = std::string("teams.2.") + kListNames[l];
    // With unequal sizes the entries are not compared, since the index would run past the end of
    // the shorter list.
    if (a.size() != b.size()) {
      fail(lf, "has " + std::to_string(b.size()) + " entries, team 1 has " + std::to_string(a.size()));
      continue;
    }
    // Only the kind has to match: an empty slot faces an empty slot and fire types are equal.
    // Names, costs and damage may differ between the teams.
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].placeholder != b[i].placeholder || (!a[i].placeholder && a[i].fireType != b[i].fireType))
        fail(lf + "[" + std::to_string(i) + "]", "differs in kind from team 1's entry");
  }
  return errors;
}

// The type counts from 1, so 1 to 5 select the lists at index 0 to 4 and anything else gives an
// empty result. Empty slots stay in, which keeps entry i of the result equal to entry i of the
// list.
std::vector<BuyEntry> buyEntries(const TeamWeapons& team, int type) {
  std::vector<BuyEntry> out;
  if (type < 1 || type > 5) return out;
  for (const WeaponSpec& w : team.lists[static_cast<size_t>(type - 1)]) {
    BuyEntry e;
    e.name = w.name;
    e.weaponCost = w.weaponCost;
    if (!w.placeholder) e.gunPreview = makeGunPreview(w);
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// Holds only a reference, so the picture must outlive it. Rectangles are clipped pixel by pixel,
// and shapes may therefore reach over the edge.
struct Canvas {
  sf::Picture& p;
  void rect(int x, int y, int w, int h, sf::Color32 c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        if (i >= 0 && j >= 0 && i < p.width && j < p.height) p.setPixel(i, j, c);
  }
  // A parallelogram leaning back by `lean` pixels over its height (grips, stocks).
  void slant(int x, int y, int w, int h, int lean, sf::Color32 c) {
    // A negative lean shifts the rows the other way. With x 52, height 22 and lean -8 the first
    // row starts at 52 and the last at 59.
    for (int j = 0; j < h; ++j) rect(x - lean * j / std::max(h, 1), y + j, w, 1, c);
  }
};

}  // namespace

std::shared_ptr<sf::Picture> makeGunPreview(const WeaponSpec& w) {
  auto pic = sf::Picture::make(w.id, 150, 56, {0, 0, 0, 0});
  Canvas c{*pic};
  // A little variation per weapon so neighbours in a section differ.
  unsigned hash = 2166136261u;
  // An FNV-1a hash, so the same id gives the same picture each time. The cast keeps the result
  // independent of whether char is signed.
  for (char ch : w.id) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  // Lies in 0..11 and lengthens slides and barrels by that many pixels. As 12 is a multiple of 3,
  // wooden furniture goes with the values 0, 3, 6 and 9.
  const int v = static_cast<int>(hash % 12);
  const sf::Color32 metal{112, 118, 126, 255}, dark{74, 78, 86, 255}, wood{150, 102, 60, 255}, hi{196, 202, 210, 255};
  const sf::Color32 furniture = hash % 3 == 0 ? wood : sf::Color32{96, 104, 84, 255};
  switch (w.fireType) {
    case FireType::Pistol:
    case FireType::Dual:
      // Later shapes paint over earlier ones, so the highlight has to follow the metal it lies on.
      c.rect(40, 16, 62 + v, 12, metal);
      c.rect(40, 16, 62 + v, 3, hi);
      c.slant(52, 28, 16, 22, -8, dark);
      c.rect(66, 28, 10, 6, dark);
      if (w.fireType == FireType::Dual) {
        c.rect(58, 30, 62, 10, sf::Color32{90, 94, 100, 255});
        c.slant(70, 40, 14, 14, -6, dark);
      }
      break;
    case FireType::Knife:
      c.rect(30, 24, 48, 10, dark);
      // The blade tapers from one side: column 0 starts at y 24 and is 10 high, column 59 starts
      // at 31 and is 3 high, and both end at 34.
      for (int i = 0; i < 60; ++i) c.rect(78 + i, 24 + i * 8 / 60, 1, 10 - i * 8 / 60, hi);
      c.rect(74, 20, 5, 18, metal);
      break;
    case FireType::GRENADE_LAUNCHER:
    case FireType::FlashBang:
    case FireType::C4: {
      const sf::Color32 body = w.fireType == FireType::GRENADE_LAUNCHER ? sf::Color32{70, 88, 52, 255}
                               : w.fireType == FireType::FlashBang      ? sf::Color32{150, 154, 160, 255}
                                                                        : sf::Color32{170, 150, 100, 255};
      if (w.fireType == FireType::C4) {
        c.rect(38, 14, 74, 32, body);
        c.rect(46, 20, 26, 12, dark);
        c.rect(80, 18, 24, 4, sf::Color32{200, 40, 40, 255});
        c.rect(80, 26, 24, 4, sf::Color32{40, 90, 200, 255});
      } else {
        for (int j = 0; j < 34; ++j) {
          // Half the width grows from 10 to 18 over the first 17 rows and shrinks back to 10 over
          // the last 17, which gives a rounded body.
          const int half = j < 17 ? 10 + j / 2 : 18 - (j - 17) / 2;
          c.rect(75 - half, 16 + j, half * 2, 1, body);
        }
        c.rect(68, 8, 14, 9, dark);
        c.rect(82, 10, 12, 3, metal);
      }
      break;
    }
    default: {
      // Long guns: stock, receiver, barrel, magazine, grip.
      const bool sniper = w.fireType == FireType::SniperRifle || w.fireType == FireType::SniperRifleAuto;
      const bool shotgun = w.fireType == FireType::Shotgun;
      const bool lmg = w.fireType == FireType::m246;
      // The price matters only for guns that are none of the other kinds: a machine gun below 2000
      // gets the short shape.
      const bool compact = w.fireType == FireType::MachinePistol || (!sniper && !shotgun && !lmg && w.weaponCost < 2000);
      const int barrel = sniper ? 56 : compact ? 22 + v : 36 + v;
      // Both shapes end at the same x, as 34 + 52 and 22 + 64 are both 86, so the barrel starts at
      // one place for all long guns.
      const int bodyX = compact ? 34 : 22;
      const int bodyW = compact ? 52 : 64;
      c.slant(bodyX - 14, 20, compact ? 14 : 22, 14, 10, furniture);   // stock
      c.rect(bodyX, 17, bodyW, 13, metal);                              // receiver
      c.rect(bodyX, 17, bodyW, 3, hi);
      c.rect(bodyX + bodyW, 21, std::min(barrel, 150 - bodyX - bodyW - 2), shotgun ? 6 : 4, dark);  // barrel
      if (shotgun) c.rect(bodyX + bodyW, 28, barrel - 6, 5, furniture);  // pump tube
      if (!shotgun) c.slant(bodyX + bodyW / 2 + 6, 30, lmg ? 20 : 9, lmg ? 14 : 18, sniper ? 0 : -6, dark);  // magazine
      c.slant(bodyX + bodyW / 2 - 8, 30, 9, 16, 6, dark);               // grip
      if (sniper || w.aimType != AimType::None) c.rect(bodyX + 14, 9, 34, 7, dark);  // scope
      if (sniper) c.rect(bodyX + 10, 11, 4, 4, hi);
      break;
    }
  }
  return pic;
}

}  // namespace sitefall::content
