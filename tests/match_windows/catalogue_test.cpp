// The weapon catalogue: the shipped file loads and passes; each rule catches its broken fixture.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>

#include "content/weapons/catalogue.h"

using namespace sitefall::content;
using nlohmann::json;

namespace {
// Each call reads and parses the file anew, so a case can edit its document without affecting the
// next one. If the file cannot be opened, the text stays empty and json::parse throws, which fails
// the calling test.
json shipped() {
  std::ifstream in(defaultCataloguePath());
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}
}  // namespace

TEST(WeaponCatalogue, ShippedCatalogueLoadsAndPasses) {
  WeaponCatalogue c;
  std::string error;
  ASSERT_TRUE(loadCatalogue(defaultCataloguePath(), c, error)) << error;
  // An empty list means no rule was broken. The second checkCatalogue call runs only on failure,
  // because gtest evaluates the streamed message only then.
  EXPECT_EQ(checkCatalogue(c), std::vector<std::string>{}) << joined(checkCatalogue(c));
  const TeamWeapons& t1 = c.team(1);
  EXPECT_TRUE(t1.lists[kPrimary][0].placeholder);
  EXPECT_EQ(t1.lists[kPrimary][7].name, "SG552");  // the scoped rifles the inventory looks up by name
  EXPECT_EQ(t1.lists[kPrimary][8].name, "AUG");
  EXPECT_EQ(t1.lists[kSecondary][0].weaponCost, 0);  // the spawn pistol
  EXPECT_EQ(t1.lists[kSpecial][0].fireType, FireType::Knife);
  EXPECT_EQ(c.team(2).lists[kC4][0].fireType, FireType::C4);
  // Every primary a player can buy at the start costs no more than the start cash... except
  // the long guns that need a round of savings.
  int affordable = 0;
  // The bool adds 0 or 1, so this counts weapons at 1600 or less. Placeholders are left out so
  // that an empty slot can never pass as an affordable weapon.
  for (const WeaponSpec& w : t1.lists[kPrimary]) affordable += !w.placeholder && w.weaponCost <= 1600;
  EXPECT_GE(affordable, 2);
}

TEST(WeaponCatalogue, EachRuleRejectsItsBrokenFixture) {
  // A null breakIt selects text that is not JSON at all; otherwise breakIt edits a parsed copy of
  // the shipped file.
  struct Case {
    const char* what;
    std::function<void(json&)> breakIt;
    const char* expected;  // part of the error
  };
  // Each edit starts from the shipped data, so the damage is limited to what the lambda changes.
  // The short-list case erases index 15 from both teams' lists: 16 entries become the 15 named in
  // the message, and the two teams stay equally long.
  const Case cases[] = {
      {"not JSON", nullptr, "catalogue.json: not a JSON document"},
      {"wrong format", [](json& j) { j["format"] = 2; }, "catalogue.json: format: unsupported"},
      {"missing field", [](json& j) { j["weapons"]["falcon"].erase("fireRate"); }, "weapons.falcon.fireRate: missing"},
      {"wrong type", [](json& j) { j["weapons"]["falcon"]["cost"] = "cheap"; }, "weapons.falcon.cost: expected a whole number"},
      {"unknown fire type", [](json& j) { j["weapons"]["falcon"]["fireType"] = "Laser"; }, "weapons.falcon.fireType: unknown fire type"},
      {"unknown id", [](json& j) { j["teams"]["1"]["primary"][5] = "ghost"; }, "teams.1.primary[5]: unknown weapon 'ghost'"},
      {"short list", [](json& j) { j["teams"]["1"]["primary"].erase(15); j["teams"]["2"]["primary"].erase(15); },
       "teams.1.primary: has 15 entries, needs at least 16"},
      {"placeholder slot used", [](json& j) { j["teams"]["1"]["grenade"][0] = "grenade"; }, "teams.1.grenade[0]: must be \"none\""},
      {"weapon slot empty", [](json& j) { j["teams"]["1"]["secondary"][0] = "none"; }, "teams.1.secondary[0]: must be a weapon"},
      {"wrong list", [](json& j) { j["teams"]["1"]["secondary"][1] = "longbow"; }, "teams.1.secondary[1]: fire type SniperRifle"},
      {"damage order", [](json& j) { j["weapons"]["falcon"]["damage"]["head"] = 5; }, "weapons.falcon.damage: must not grow"},
      {"negative cost", [](json& j) { j["weapons"]["falcon"]["cost"] = -5; }, "weapons.falcon.cost: must be 0..16000"},
      {"no fire rate", [](json& j) { j["weapons"]["falcon"]["fireRate"] = 0; }, "weapons.falcon.fireRate: must be in"},
      {"empty magazine", [](json& j) { j["weapons"]["falcon"]["magazine"] = 0; }, "weapons.falcon.magazine: must be positive"},
      {"aim without fov", [](json& j) { j["weapons"]["aug"]["aim"]["fov"] = 0; }, "weapons.aug.aim.fov"},
      {"duplicate name", [](json& j) { j["weapons"]["marlin"]["name"] = "Falcon AR"; }, "'Falcon AR' is used twice in team 1"},
      {"teams differ", [](json& j) { j["teams"]["2"]["primary"][9] = "kestrel"; j["teams"]["2"]["primary"][2] = "breacher"; },
       "teams.2.primary[2]: differs in kind from team 1's entry"},
  };
  for (const Case& c : cases) {
    // This text survives only for the case without an edit; the others replace it with their
    // dumped document.
    std::string text = "{ broken";
    if (c.breakIt) {
      json j = shipped();
      c.breakIt(j);
      // Dumping back to text sends the edited document through the same parser as a real file, so
      // parse rules and content rules are both exercised.
      text = j.dump();
    }
    WeaponCatalogue cat;
    std::string error;
    std::string all;
    // Errors come from two stages. Format, missing fields, types and unknown ids can stop the
    // parse, and then the rules are not run on the unfinished catalogue. A document that parses
    // goes on to checkCatalogue, which can report several errors at once.
    if (!parseCatalogue(text, "catalogue.json", cat, error)) {
      all = error;
    } else {
      all = joined(checkCatalogue(cat));
    }
    // A substring match leaves the rest of the wording free and tolerates further errors caused by
    // the same edit.
    EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << ": got\n" << all;
  }
}
