// Navigation meshes built from the shipped maps: every bomb-mode spawn walks to both sites,
// and the ladders are links a path takes to reach what only a ladder reaches.

#include <gtest/gtest.h>

#include <cmath>

#include "bots/nav_mesh.h"
#include "content/maps/map_loader.h"
#include "platform/core/device.h"
#include "platform/core/game_object.h"

namespace sitefall::bots {
namespace {

// Holds the device together with the mesh built from it. Members are destroyed in reverse order,
// so the mesh goes before the device.
struct Built {
  std::unique_ptr<sf::Device> device;
  std::unique_ptr<NavMesh> nav;
};

// Builds the map whose scene name matches into a fresh device, then the mesh from that device. An
// unknown name builds no map at all, and the mesh check below reports it.
Built buildShippedMap(const std::string& scene) {
  Built b;
  b.device = std::make_unique<sf::Device>();
  const sf::maps::MapFolder folder = sf::maps::loadMapFolder(std::filesystem::path(SITEFALL_ASSETS_DIR) / "maps");
  for (const auto& m : folder.maps)
    if (m.scene == scene) {
      sf::maps::MapBuildOptions o;
      o.visuals = false;
      sf::maps::buildMap(*b.device, m, o);
    }
  b.device->frame(0.02);  // the static colliders join the physics world
  std::string error;
  b.nav = NavMesh::build(*b.device, &error);
  // ASSERT cannot be used in a function that returns a value, so the callers test nav themselves
  // before using it.
  EXPECT_TRUE(b.nav) << scene << ": " << error;
  return b;
}

// Distance on the ground plane; height is left out.
float flat(sf::Vec3 a, sf::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class ShippedMaps : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedMaps, EveryBombSpawnWalksToBothSites) {
  Built b = buildShippedMap(GetParam());
  ASSERT_TRUE(b.nav);
  EXPECT_GT(b.nav->stats().ladders, 0) << "both maps have a ladder";
  for (const char* site : {"SiteA", "SiteB"}) {
    sf::GameObject* s = b.device->find(site);
    ASSERT_TRUE(s) << site;
    sf::Vec3 goal;
    // Snaps the site's own position to the mesh, so that the paths below have a goal that lies on
    // it.
    ASSERT_TRUE(b.nav->nearest(s->transform().position(), goal)) << site << " is off the mesh";
    for (const char* team : {"TeamANormal", "TeamBNormal"}) {
      // Two teams with seven points each and two sites make 28 paths for each map.
      for (int i = 1; i <= 7; ++i) {
        const std::string name = "_ReferencePoints/SpawnPointsNormal/" + std::string(team) + std::to_string(i);
        sf::GameObject* spawn = b.device->find(name);
        ASSERT_TRUE(spawn) << name;
        const auto path = b.nav->path(spawn->transform().position(), goal);
        ASSERT_FALSE(path.empty()) << name << " to " << site;
        // A path that is not empty could still end early, so its last corner must lie within 1
        // unit of the goal.
        EXPECT_LT(flat(path.back().position, goal), 1.0f) << name << " does not reach " << site;
      }
    }
  }
}

TEST_P(ShippedMaps, ALadderIsTheWayUpToWhatItReaches) {
  Built b = buildShippedMap(GetParam());
  ASSERT_TRUE(b.nav);
  sf::GameObject* ladder = b.device->findWithTag("Ladder");
  ASSERT_TRUE(ladder);
  const sf::Transform& t = ladder->transform();
  const sf::Vec3 fwd = t.forward();
  // From the floor in front of the foot to the floor beyond the top.
  const sf::Vec3 below = t.position() - fwd * 2.5f + sf::Vec3{0, -1.5f, 0};
  const sf::Vec3 above = t.position() + fwd * 2.0f + sf::Vec3{0, 2.5f, 0};
  sf::Vec3 from, to;
  ASSERT_TRUE(b.nav->nearest(below, from));
  ASSERT_TRUE(b.nav->nearest(above, to));
  // Before snapping, the two points are 4 units apart in height (2.5 + 1.5). If nearest had pulled
  // both to the same floor, the path would need no ladder and the test would prove nothing.
  ASSERT_GT(to.y - from.y, 2.0f) << "the two ends are on different floors";
  const auto path = b.nav->path(from, to);
  ASSERT_FALSE(path.empty());
  bool climbs = false;
  std::string corners;
  for (const auto& c : path) {
    // One ladder corner anywhere on the path is enough. The corner list only serves the failure
    // message.
    climbs = climbs || c.ladder;
    corners += " (" + std::to_string(c.position.x) + "," + std::to_string(c.position.y) + "," +
               std::to_string(c.position.z) + (c.ladder ? " ladder)" : ")");
  }
  EXPECT_LT(sf::Vec3::distance(path.back().position, to), 1.0f);
  EXPECT_TRUE(climbs) << "the path to " << ladder->name() << "'s top floor does not use the ladder:" << corners << "; link "
                      << b.nav->stats().ladderLinks[0].first.y << "," << b.nav->stats().ladderLinks[0].first.z << " to "
                      << b.nav->stats().ladderLinks[0].second.y << "," << b.nav->stats().ladderLinks[0].second.z;
}

// Runs each TEST_P above once for each of the two scenes.
INSTANTIATE_TEST_SUITE_P(Maps, ShippedMaps, ::testing::Values("Dockside", "Foundry"));

TEST(NavMesh, ASceneWithoutGeometryHasNoMesh) {
  sf::Device d;
  std::string error;
  EXPECT_FALSE(NavMesh::build(d, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sitefall::bots
