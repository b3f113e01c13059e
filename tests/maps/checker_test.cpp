// The map checker: a valid fixture passes; breaking it by one rule fails with that rule.

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <set>

#include "content/maps/map_checker.h"

namespace sf::maps {
namespace {

const std::string kFixture = (std::filesystem::path(SITEFALL_MAP_FIXTURES) / "small.json").string();

// Searches depth first, a parent before its children, so with duplicate names the earliest in
// document order wins. The pointer aims into the vectors themselves, so adding or erasing siblings
// can leave it dangling.
MapNode* findNode(std::vector<MapNode>& nodes, const std::string& name) {
  for (MapNode& n : nodes) {
    if (n.name == name) return &n;
    if (MapNode* c = findNode(n.children, name)) return c;
  }
  return nullptr;
}

void removeNode(std::vector<MapNode>& nodes, const std::string& name) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    if (it->name == name) {
      // Erasing invalidates the iterator, so the loop has to end here. The node's whole subtree
      // goes with it, and a name that is not found changes nothing.
      nodes.erase(it);
      return;
    }
    removeNode(it->children, name);
  }
}

MapNode box(const std::string& name, Vec3 position, Vec3 size) {
  MapNode n;
  n.type = NodeType::Box;
  n.name = name;
  n.position = position;
  n.size = size;
  n.material = "concrete";
  return n;
}

class Checker : public ::testing::Test {
 public:
  // Besides running before each test, this is called by hand to put back an undamaged map.
  void SetUp() override {
    auto r = loadMapFile(kFixture);
    ASSERT_TRUE(r.map) << r.errors.at(0).toString();
    map = *r.map;
  }
  // A missing name is recorded as a failure, but the caller still gets a spare node to write to
  // instead of a null reference. The reference is good only until the map's lists change or the
  // map is loaded again.
  MapNode& node(const std::string& name) {
    MapNode* n = findNode(map.objects, name);
    EXPECT_TRUE(n) << name;
    return n ? *n : none_;
  }
  MapDocument map;

 private:
  MapNode none_;
};

TEST_F(Checker, TheFixturePasses) {
  const CheckReport report = checkMap(map);
  EXPECT_TRUE(report.passed()) << (report.lines().empty() ? "" : report.lines()[0]);
  // The cell count shows that the checker really found floor to walk on, which an empty issue list
  // alone would not show.
  EXPECT_GT(report.walkableCells, 1000);
}

struct Breakage {
  // The rule must match exactly.
  const char* rule;
  const char* where;  // the object the issue names (a part of it)
  // Both arguments lead to the same map: the fixture finds a node by name to edit it, the document
  // gives access to the object lists to add or remove nodes.
  std::function<void(Checker&, MapDocument&)> apply;
};

TEST_F(Checker, EachRuleFailsOnAMapBrokenThatWay) {
  // The named place need not be the edited object: removing TeamASpawn5 is reported at
  // SpawnPoints, and removing the ladder at a TeamANormal spawn that can no longer reach its site.
  const Breakage cases[] = {
      {"names", "WelcomeCamera", [](Checker&, MapDocument& m) { removeNode(m.objects, "WelcomeCamera"); }},
      {"names", "TeamBNormal5", [](Checker&, MapDocument& m) { removeNode(m.objects, "TeamBNormal5"); }},
      {"names", "SpawnPoints", [](Checker&, MapDocument& m) { removeNode(m.objects, "TeamASpawn5"); }},
      {"names", "TeamANormal12",
       [](Checker& c, MapDocument&) { c.node("TeamANormal8").name = "TeamANormal12"; }},
      {"names", "C4Point", [](Checker&, MapDocument& m) { removeNode(m.objects, "C4Point"); }},
      {"names", "SiteB", [](Checker&, MapDocument& m) { removeNode(m.objects, "SiteB"); }},
      {"spawn-ground", "TeamASpawn1", [](Checker& c, MapDocument&) { c.node("TeamASpawn1").position.y = 4.0f; }},
      {"spawn-ground", "TeamBNormal2", [](Checker& c, MapDocument&) { c.node("TeamBNormal2").position.y = -0.3f; }},
      {"spawn-clear", "TeamBSpawn2",
       [](Checker&, MapDocument& m) { m.objects[0].children.push_back(box("Crate", {16, 0.5f, -4}, {1, 1, 1})); }},
      {"spawn-headroom", "TeamASpawn3",
       [](Checker&, MapDocument& m) { m.objects[0].children.push_back(box("Beam", {-16, 2.3f, 0}, {3, 0.2f, 3})); }},
      {"sites", "TeamANormal",
       [](Checker&, MapDocument& m) { removeNode(m.objects, "Ladder"); }},  // the platform with A is out of reach
      {"sites", "TeamBNormal",
       [](Checker&, MapDocument& m) { m.objects[0].children.push_back(box("Divide", {8, 2, 0}, {1, 4, 40})); }},
      {"ladders", "Ladder", [](Checker& c, MapDocument&) { c.node("Ladder").position = {10, 1.75f, 0}; }},
      {"spots", "Spot1", [](Checker& c, MapDocument&) { c.node("Spot1").position.y = 5.0f; }},
      {"camera", "WelcomeCamera", [](Checker& c, MapDocument&) { c.node("WelcomeCamera").position = {0, 1.5f, 14}; }},
  };
  for (const auto& b : cases) {
    SCOPED_TRACE(std::string(b.rule) + " / " + b.where);
    // Reloading keeps the damage of one case from leaking into the next, so each failure comes
    // from a single edit.
    SetUp();
    b.apply(*this, map);
    const CheckReport report = checkMap(map);
    EXPECT_FALSE(report.passed());
    bool found = false;
    // One issue must match both the rule and the place. Other issues may stand beside it, since
    // one edit can break several rules.
    for (const CheckIssue& i : report.issues)
      found = found || (i.rule == b.rule && i.where.find(b.where) != std::string::npos);
    std::string all;
    for (const auto& l : report.lines()) all += l + "\n";
    EXPECT_TRUE(found) << all;
  }
}

TEST_F(Checker, IssuesCarryTheLineOfTheObject) {
  node("TeamASpawn2").position.y = 6.0f;
  const CheckReport report = checkMap(map);
  ASSERT_FALSE(report.issues.empty());
  EXPECT_EQ(report.issues[0].line, node("TeamASpawn2").line);
  // Rules out a match between two line numbers that were never set.
  EXPECT_GT(report.issues[0].line, 0);
  // Searched for anywhere in the text, because the folder in front of small.json depends on the
  // build.
  EXPECT_NE(report.lines()[0].find("small.json:" + std::to_string(report.issues[0].line) + ": spawn-ground: "),
            std::string::npos);
}

TEST(CheckerFile, UnreadableFilesFailAsFormatProblems) {
  const CheckReport report = checkMapFile("/nonexistent/map.json");
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].rule, "format");
}

}  // namespace
}  // namespace sf::maps
