// The map loader: reference objects by the names the game uses, colliders with tags and
// layers, volumes, visuals, and maps as scenes.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/maps/map_loader.h"
#include "platform/core/harness.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace sf::maps {
namespace {

// Builds maps on one simulated device and checks the result through object lookup, components and
// physics queries. Each test starts from a freshly parsed small.json with nothing built yet: a
// test calls buildMap itself, with its own options or with a map parsed from inline text. The
// scene test instead hands the map to registerMapScenes and loads it by name.
const std::string kFixture = (std::filesystem::path(SITEFALL_MAP_FIXTURES) / "small.json").string();

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = loadMapFile(kFixture);
    // A failed assertion leaves SetUp before the dereference below, and GoogleTest then skips the
    // test body, so no test runs on an empty map.
    ASSERT_TRUE(r.map) << r.errors.at(0).toString();
    map = *r.map;
  }
  Harness harness{0.02};
  // Comes from harness, so harness has to stay declared above it: members are initialised in
  // declaration order.
  Device& device = harness.addDevice();
  MapDocument map;
};

TEST_F(Loader, BuildsTheReferenceObjectsAsNamedChildren) {
  buildMap(device, map);
  GameObject* ref = device.find("_ReferencePoints");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->transform().parent(), nullptr);
  ASSERT_TRUE(ref->transform().find("WelcomeCamera"));
  Transform* spawns = ref->transform().find("SpawnPointsNormal");
  ASSERT_TRUE(spawns);
  ASSERT_EQ(spawns->childCount(), 16);
  EXPECT_EQ(spawns->child(0)->gameObject().name(), "TeamANormal1");
  GameObject* b1 = device.find("_ReferencePoints/SpawnPoints/TeamBSpawn1");
  ASSERT_TRUE(b1);
  EXPECT_NEAR(b1->transform().eulerAngles().y, 270.0f, 1e-3f);
  GameObject* c4 = device.find("C4Point");
  ASSERT_TRUE(c4);
  ASSERT_TRUE(c4->getComponent<Light>());
  EXPECT_EQ(c4->getComponent<Light>()->range, 0.0f);
  EXPECT_TRUE(device.find("Environment")->getComponent<SceneSettings>());
}

TEST_F(Loader, GeometryCollidesWhereItIsDrawnWithItsMaterialTag) {
  buildMap(device, map);
  PhysicsWorld& world = PhysicsWorld::of(device);
  const auto hit = world.raycast({0, 10, 14}, Vec3::down(), 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject()->name(), "Platform");
  EXPECT_NEAR(hit->point.y, 3.0f, 1e-4f);
  EXPECT_TRUE(hit->collider->compareTag("Metal"));
  EXPECT_TRUE(hit->collider->isStatic());
  GameObject* platform = device.find("Geometry/Platform");
  ASSERT_TRUE(platform);
  EXPECT_TRUE(platform->getComponent<MeshRenderer>());
  EXPECT_TRUE(device.find("Geometry/Floor")->compareTag("Untagged"));
}

TEST_F(Loader, VolumesAreTaggedTriggersOnTheIgnoreRaycastLayer) {
  int ladderScripts = 0;
  MapBuildOptions options;
  // The tag is checked inside the callback, so the builder has to tag the object before it adds
  // the named component. The count is read right after buildMap, so the callback must run during
  // the build.
  options.components["LadderScript"] = [&](GameObject& o) {
    ++ladderScripts;
    EXPECT_EQ(o.tag(), "Ladder");
  };
  buildMap(device, map, options);
  EXPECT_EQ(ladderScripts, 1);
  GameObject* site = device.find("SiteA");
  ASSERT_TRUE(site);
  EXPECT_EQ(site->tag(), "A");
  EXPECT_EQ(site->layer(), kVolumeLayer);
  auto* col = site->getComponent<BoxCollider>();
  ASSERT_TRUE(col);
  EXPECT_TRUE(col->isTrigger());
  // Default casts pass the volumes; overlaps that ask for triggers find them.
  PhysicsWorld& world = PhysicsWorld::of(device);
  const auto through = world.raycast({0, 3.5f, 5}, {0, 0, 1}, 20);
  ASSERT_TRUE(through);
  EXPECT_EQ(through->gameObject()->name(), "WallN");
  // The sphere spans y 1 to 2 and must touch nothing but the volume, since exactly one hit is
  // expected.
  const auto found = world.overlapSphere({0, 1.5f, -14}, 0.5f, layers::kAll, QueryTriggers::Collide);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name(), "SiteB");
}

TEST_F(Loader, RampsAndStairsHaveTheirTopsWhereTheFileSays) {
  const char* text = R"({"format": 1, "scene": "Shapes",
    "materials": {"m": {"color": "#ffffff"}},
    "objects": [
      {"type": "ramp", "name": "Ramp", "from": [0, 0, 0], "to": [0, 2, 8], "width": 3, "material": "m"},
      {"type": "stairs", "name": "Stairs", "from": [10, 0, 0], "to": [10, 2, 4], "steps": 4, "width": 2, "material": "m"},
      {"type": "water", "name": "Pool", "position": [30, 0, 0], "size": [4, 2, 4]}
    ]})";
  auto r = parseMap(text, "shapes.json");
  ASSERT_TRUE(r.map) << r.errors.at(0).toString();
  buildMap(device, *r.map);
  PhysicsWorld& world = PhysicsWorld::of(device);
  // A miss gives -1, which differs from every height expected of a solid shape here.
  auto top = [&](float x, float z) {
    const auto h = world.raycast({x, 10, z}, Vec3::down(), 20);
    return h ? h->point.y : -1.0f;
  };
  // The ramp rises 2 over a length of 8, so the top at z 4 is 4 / 8 * 2 = 1, and at z 6 it is 1.5.
  EXPECT_NEAR(top(0, 4), 1.0f, 1e-3f);
  EXPECT_NEAR(top(0, 6), 1.5f, 1e-3f);
  // Four steps share a length of 4 and a rise of 2, so each is 1 deep and 0.5 high: z 0.5 lies on
  // the first, z 3.5 on the fourth at 4 * 0.5 = 2.
  EXPECT_NEAR(top(10, 0.5f), 0.5f, 1e-3f);
  EXPECT_NEAR(top(10, 3.5f), 2.0f, 1e-3f);
  GameObject* pool = device.find("Pool");
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->tag(), "Sea");
  EXPECT_EQ(top(30, 0), -1.0f);  // water is a volume, not a floor
}

TEST_F(Loader, MapsBecomeScenesLoadedByName) {
  MapBuildOptions options;
  options.components["Unused"] = [](GameObject&) {};
  // The first map gets build index 20. The repeat at the end uses 30, so the name and not the
  // index is what clashes there.
  const auto names = registerMapScenes(device, {map}, 20, options);
  ASSERT_EQ(names, (std::vector<std::string>{"Fixture"}));
  EXPECT_TRUE(device.hasScene("Fixture"));
  device.loadScene("Fixture");
  harness.step(2);
  EXPECT_EQ(device.activeSceneIndex(), 20);
  EXPECT_TRUE(device.find("_ReferencePoints/Hegrenades/Spot1"));
  // No LadderScript was registered: logged, not fatal.
  EXPECT_TRUE(device.log().containsSubstring("no component called LadderScript"));
  // A second map with the same scene name is refused.
  EXPECT_TRUE(registerMapScenes(device, {map}, 30).empty());
}

}  // namespace
}  // namespace sf::maps
