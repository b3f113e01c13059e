// Ray, line and sphere casts and overlaps against a small fixture world.

#include <algorithm>
#include <functional>
#include <iterator>

#include "fixture.h"

namespace sf::testing {
namespace {

// Queries run against a small scene of primitives at round coordinates, so that each expected
// distance, point and normal can be worked out by hand. Google Test runs SetUp on a fresh fixture
// before every test, and tests add their own objects on top without disturbing one another. The
// earlier tests check what casts and overlaps report and how masks and trigger settings filter it.
// The later ones disable, destroy or move colliders and query again, first proving the collider
// was found at its old place, so that a stale position would show up.
class Queries : public PhysicsFixture {
 protected:
  // Seen from (0, 1, 0), the nearest faces lie at z = 9 (Wall), x = 9 (Ball), x = -9.5 (Post), z =
  // -9 (Hidden) and z = 18 (Site). The expected numbers below depend on these positions, so moving
  // or resizing anything here means reworking them. The Post's height of 4 includes its caps: it
  // spans y = -1 to 3.
  void SetUp() override {
    GameObject& wall = box("Wall", {0, 1, 10}, {4, 2, 2});
    wall.setTag("Metal");
    GameObject& ball = device.createObject("Ball");
    ball.transform().setPosition({10, 1, 0});
    ball.addComponent<SphereCollider>(1.0f);
    GameObject& post = device.createObject("Post");
    post.transform().setPosition({-10, 1, 0});
    post.addComponent<CapsuleCollider>(0.5f, 4.0f);
    GameObject& hidden = box("Hidden", {0, 1, -10}, {2, 2, 2});
    hidden.setLayer(8);
    trigger("Site", {0, 1, 20}, {4, 4, 4});
  }
};

// One row of the ray table. When `expected` is null, `distance` and `normal` are not looked at.
// `distance` is in world units, whatever the length of `dir`.
struct RayCase {
  const char* label;
  Vec3 origin, dir;
  float maxDistance;
  LayerMask mask;
  QueryTriggers triggers;
  const char* expected;  // nullptr: no hit
  float distance;
  Vec3 normal;
};

TEST_F(Queries, RaysReportTheNearestSurfaceWithItsNormal) {
  // Limits sit close to the surfaces on purpose: 8.9 stops 0.1 short of the Wall's face at 9. The
  // Post is hit from above after 10 - 3 = 7 units. Zero and NaN directions must give no hit even
  // with all layers and triggers included.
  const RayCase cases[] = {
      {"box face", {0, 1, 0}, {0, 0, 1}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Wall", 9, {0, 0, -1}},
      {"unnormalised direction", {0, 1, 0}, {0, 0, 7}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Wall", 9, {0, 0, -1}},
      {"too short", {0, 1, 0}, {0, 0, 1}, 8.9f, layers::kDefaultRaycast, QueryTriggers::UseGlobal, nullptr, 0, {}},
      {"sphere", {0, 1, 0}, {1, 0, 0}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Ball", 9, {-1, 0, 0}},
      {"capsule side", {0, 1, 0}, {-1, 0, 0}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Post", 9.5f, {1, 0, 0}},
      {"capsule cap from above", {-10, 10, 0}, {0, -1, 0}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Post", 7, {0, 1, 0}},
      {"miss", {0, 1, 0}, {0, 1, 0}, 100, layers::kAll, QueryTriggers::Collide, nullptr, 0, {}},
      {"layer in mask", {0, 1, 0}, {0, 0, -1}, 100, layers::kAll, QueryTriggers::UseGlobal, "Hidden", 9, {0, 0, 1}},
      {"layer masked out", {0, 1, 0}, {0, 0, -1}, 100, layers::allBut(8), QueryTriggers::UseGlobal, nullptr, 0, {}},
      {"trigger hit by default", {0, 1, 15}, {0, 0, 1}, 100, layers::kDefaultRaycast, QueryTriggers::UseGlobal, "Site", 3, {0, 0, -1}},
      {"trigger ignored", {0, 1, 15}, {0, 0, 1}, 100, layers::kDefaultRaycast, QueryTriggers::Ignore, nullptr, 0, {}},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, 100, layers::kAll, QueryTriggers::Collide, nullptr, 0, {}},
      {"not a number", {0, 1, 0}, {0, 0, std::nanf("")}, 100, layers::kAll, QueryTriggers::Collide, nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto hit = world.raycast(c.origin, c.dir, c.maxDistance, c.mask, c.triggers);
    // A row without a hit ends here, since the checks below dereference both the hit and the
    // expected name.
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->gameObject()->name(), c.expected);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    expectNear(hit->normal, c.normal);
    // The point is rebuilt from the normalised direction. For the row with direction (0, 0, 7)
    // that gives z = 9, where the raw vector would give 63.
    expectNear(hit->point, c.origin + c.dir.normalized() * c.distance);
  }
}

TEST_F(Queries, RotatedAndScaledBoxesAreHitWhereTheyAre) {
  GameObject& slab = box("Slab", {0, 5, 30}, {1, 1, 1}, {0, 45, 0});
  slab.transform().setLocalScale({4, 1, 4});
  // Refreshing by hand brings the new scale into the world without running a step.
  slab.getComponent<Collider>()->refresh();  // static colliders are re-read in the fixed step
  const auto hit = world.raycast({0, 5, 40}, {0, 0, -1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject()->name(), "Slab");
  // A 4 x 4 square turned 45 degrees reaches 2 * sqrt(2) along z from its centre.
  EXPECT_NEAR(hit->distance, 10.0f - 2.0f * std::sqrt(2.0f), 1e-3f);
  // The ray meets the square exactly at a corner, so either adjoining face may supply the normal.
  // Their x components differ only in sign, hence the absolute value.
  EXPECT_NEAR(std::fabs(hit->normal.x), std::sqrt(0.5f), 1e-3f);
  // Moving it by its transform moves the collider for the next query.
  slab.transform().setPosition({0, 50, 30});
  slab.getComponent<Collider>()->refresh();
  EXPECT_FALSE(world.raycast({0, 5, 40}, {0, 0, -1}, 100, layers::kDefaultRaycast, QueryTriggers::Ignore));
}

TEST_F(Queries, ThinWallThenSecondRayFromJustBehindItFindsWhatIsBehind) {
  // The plaster fills z = 29.9 to 30.1. The first ray starts at z = 25, already past the Site
  // trigger that ends at 22, so the plaster is the first thing in its way.
  box("Plaster", {0, 1, 30}, {4, 2, 0.2f});
  GameObject& target = box("Target", {0, 1, 33}, {1, 2, 1});
  target.setTag("Body");
  const Vec3 dir{0, 0, 1};
  const auto first = world.raycast({0, 1, 25}, dir, 500);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->gameObject()->name(), "Plaster");
  EXPECT_NEAR(first->point.z, 29.9f, 1e-3f);
  // The second ray starts inside the wall: that wall is not reported again.
  const auto second = world.raycast(first->point + dir * 0.001f, dir, 250);
  ASSERT_TRUE(second);
  // The second ray starts at z = 29.901, still within the plaster, and must travel on to the
  // target's near face at 33 - 0.5 = 32.5.
  EXPECT_EQ(second->gameObject()->name(), "Target");
  EXPECT_NEAR(second->point.z, 32.5f, 1e-3f);
  EXPECT_TRUE(second->collider->compareTag("Body"));
  // A ray starting inside a solid block gets out without a hit.
  EXPECT_FALSE(world.raycast({0, 1, 33}, {0, 1, 0}, 10, layers::kAll, QueryTriggers::Ignore));
}

TEST_F(Queries, RaycastAllAndLinecast) {
  box("Second", {0, 1, 14}, {4, 2, 2});
  const auto all = world.raycastAll({0, 1, 0}, {0, 0, 1}, 100, layers::kAll, QueryTriggers::Collide);
  // Three results also mean that each collider appears once, at its entry face: 9 for Wall, 13 for
  // Second, 18 for Site. The assert has to come before the indexing below.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].gameObject()->name(), "Wall");
  EXPECT_EQ(all[1].gameObject()->name(), "Second");
  EXPECT_EQ(all[2].gameObject()->name(), "Site");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.distance < b.distance; }));

  // The segment's end is the limit: z = 12 lies beyond the Wall's face at 9, while 8.5 falls short
  // of it.
  EXPECT_TRUE(world.linecast({0, 1, 0}, {0, 1, 12}));
  EXPECT_FALSE(world.linecast({0, 1, 0}, {0, 1, 8.5f}));
  EXPECT_FALSE(world.linecast({0, 1, 0}, {0, 1, 0}));  // zero length
}

TEST_F(Queries, SphereCastsTouchEdgesAndSkipWhatTheyStartIn) {
  floor();
  // Just clears the wall's top edge as a ray, but a sphere of radius 0.5 clips it.
  const Vec3 origin{0, 2.3f, 0};
  // Ignoring triggers matters here: at y = 2.3 the ray clears the Wall's top at 2 but runs
  // straight through Site, which reaches up to y = 3.
  EXPECT_FALSE(world.raycast(origin, {0, 0, 1}, 100, layers::kDefaultRaycast, QueryTriggers::Ignore));
  const auto hit = world.sphereCast(origin, 0.5f, {0, 0, 1}, 100, layers::kDefaultRaycast, QueryTriggers::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject()->name(), "Wall");
  EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
  EXPECT_NEAR(hit->point.z, 9.0f, 1e-3f);
  EXPECT_NEAR(hit->distance, 9.0f - 0.4f, 1e-2f);  // sqrt(0.5^2 - 0.3^2) = 0.4 before the edge
  // Standing on the floor, the stand-up probe ignores the floor it overlaps and finds a ceiling.
  const Vec3 feet{30, 0, 30};
  // The probe's top travels from 0.45 to 0.45 + 1.4 = 1.85, so it is free until a ceiling with its
  // underside at 1.6 is added. It then stops after 1.15.
  EXPECT_FALSE(world.sphereCast(feet, 0.45f, {0, 1, 0}, 1.4f));
  box("Ceiling", {30, 1.7f, 30}, {4, 0.2f, 4});
  const auto ceiling = world.sphereCast(feet, 0.45f, {0, 1, 0}, 1.4f);
  ASSERT_TRUE(ceiling);
  EXPECT_EQ(ceiling->gameObject()->name(), "Ceiling");
  EXPECT_NEAR(ceiling->distance, 1.6f - 0.45f, 1e-3f);
}

TEST_F(Queries, OverlapSpheresFindWhatIsWithinTheRadius) {
  // Unit spheres whose surfaces are 5, 10, 14, 20 and 28 units from the blast centre.
  const Vec3 blast{100, 1, 100};
  const float gaps[] = {5, 10, 14, 20, 28};
  for (float g : gaps) {
    GameObject& o = device.createObject("P" + std::to_string(static_cast<int>(g)));
    o.setTag("Player");
    o.setLayer(layers::kIgnoreRaycast);  // players keep their mover there; overlaps still see it
    // The extra 1 is the sphere's own radius, which leaves a gap of g between the blast centre and
    // the surface: P5 has its centre 6 away and its surface 5 away.
    o.transform().setPosition(blast + Vec3{0, 0, g + 1.0f});
    o.addComponent<SphereCollider>(1.0f);
  }
  struct Case {
    float radius;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {6, {"P5"}},
      {12, {"P5", "P10"}},
      {15, {"P5", "P10", "P14"}},
      {25, {"P5", "P10", "P14", "P20"}},
      {30, {"P5", "P10", "P14", "P20", "P28"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    std::vector<std::string> names;
    for (Collider* col : world.overlapSphere(blast, c.radius)) names.push_back(col->name());
    // The vectors are compared in order, so the colliders must come back as P5, P10, P14 and so
    // on, which here is both creation order and nearest first.
    EXPECT_EQ(names, c.expected);
  }
  // Masks and triggers apply to overlaps too; a layer's collision mask leaves out what it ignores.
  world.ignoreLayerCollision(layers::kIgnoreRaycast, 9);
  EXPECT_EQ(world.collisionMask(9) & layers::bit(layers::kIgnoreRaycast), 0u);
  // Layer 9's mask has just lost the players' layer, and nothing else stands within 30 units of
  // the blast, so the result is empty.
  EXPECT_TRUE(world.overlapSphere(blast, 30, world.collisionMask(9)).empty());
  EXPECT_TRUE(world.overlapSphere(blast, 30, layers::allBut(layers::kIgnoreRaycast)).empty());
  EXPECT_EQ(world.overlapSphere({0, 1, 20}, 1, layers::kAll, QueryTriggers::Ignore).size(), 0u);
  EXPECT_EQ(world.overlapSphere({0, 1, 20}, 1, layers::kAll, QueryTriggers::Collide).size(), 1u);
}

TEST_F(Queries, CapsuleAndBoxOverlaps) {
  // The Wall's face is at z = 9: a radius of 0.5 around z = 8.6 reaches 9.1 and touches it, around
  // 8.4 it reaches only 8.9.
  EXPECT_TRUE(world.checkCapsule({0, 0.5f, 8.6f}, {0, 2.5f, 8.6f}, 0.5f));
  EXPECT_FALSE(world.checkCapsule({0, 0.5f, 8.4f}, {0, 2.5f, 8.4f}, 0.5f));
  // This box lies wholly inside the Wall without crossing any face, and must still count as
  // overlapping.
  const auto found = world.overlapBox({0, 1, 10}, {0.5f, 0.5f, 0.5f});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name(), "Wall");
  EXPECT_TRUE(world.overlapBox({0, 1, 5}, {0.5f, 0.5f, 0.5f}).empty());
}

TEST_F(Queries, DisabledAndDestroyedCollidersLeaveTheWorld) {
  Collider* wall = device.find("Wall")->getComponent<Collider>();
  wall->setEnabled(false);
  // The limit of 15 keeps the ray short of the Site trigger at 18, which would otherwise be hit
  // once the Wall is gone.
  EXPECT_FALSE(world.raycast({0, 1, 0}, {0, 0, 1}, 15));
  wall->setEnabled(true);
  EXPECT_TRUE(world.raycast({0, 1, 0}, {0, 0, 1}, 15));
  device.find("Wall")->setActive(false);
  EXPECT_FALSE(world.raycast({0, 1, 0}, {0, 0, 1}, 15));
  // Counted after the Wall was deactivated, so that the difference below comes from the Ball
  // alone. The step after destroy() comes before the second count.
  const std::size_t before = world.colliderCount();
  device.destroy(device.find("Ball"));
  step();
  EXPECT_EQ(world.colliderCount(), before - 1);
}

// Queries between two frames see a movable collider where its transform (or a parent's) put
// it last, whichever way it was moved.
TEST_F(Queries, MovableCollidersAreFoundWhereTheyWereJustMoved) {
  GameObject& rig = device.createObject("Rig");
  GameObject& ball = *device.find("Ball");
  ball.transform().setParent(&rig.transform(), true);
  const Vec3 ray{10, 1, -5}, along{0, 0, 1};
  ASSERT_TRUE(world.raycast(ray, along, 20));
  // Each move takes the ball off the line x = 10: to x = 30, or to x = 0 for the quarter turn
  // about the origin. They cover the ball's own setters, its parent's, and a change of parent.
  const std::function<void()> moves[] = {
      [&] { ball.transform().setPosition({30, 1, 0}); },
      [&] { ball.transform().setLocalPosition({30, 1, 0}); },
      [&] { ball.transform().translate({20, 0, 0}, true); },
      [&] { rig.transform().setPosition({20, 0, 0}); },
      [&] { rig.transform().rotateAround({0, 0, 0}, {0, 1, 0}, 90); },
      [&] { ball.transform().setParent(nullptr, false); ball.transform().setLocalPosition({30, 1, 0}); },
  };
  for (size_t i = 0; i < std::size(moves); ++i) {
    SCOPED_TRACE(i);
    // Every round rebuilds the starting pose, because earlier moves leave the rig displaced or
    // turned and the last one leaves the ball without a parent.
    rig.transform().setParent(nullptr, false);
    rig.transform().setPosition({0, 0, 0});
    rig.transform().setRotation({});
    ball.transform().setParent(&rig.transform(), false);
    ball.transform().setLocalPosition({10, 1, 0});
    // Finding the ball first makes sure the world has seen it at the old place. No step follows
    // the move, so the next ray must pick up the change by itself.
    ASSERT_TRUE(world.raycast(ray, along, 20));
    moves[i]();
    EXPECT_FALSE(world.raycast(ray, along, 20));
  }
}

// Moving triggers (hit boxes on animated bones) are posed only when a query that can see them
// asks; queries and steps that cannot see them in between must not leave any query looking at
// an old pose.
TEST_F(Queries, MovableTriggersAreFoundWhereTheyWereJustMovedByEveryQuery) {
  GameObject& rig = device.createObject("Rig");
  GameObject& bone = device.createObject("Bone", &rig.transform());
  bone.transform().setLocalPosition({0, 1, 0});
  GameObject& head = device.createObject("Head", &bone.transform());
  auto& box = head.addComponent<BoxCollider>(Vec3{0.4f, 0.4f, 0.4f}, Vec3{0, 0.2f, 0});
  box.setTrigger(true);
  head.setLayer(8);
  mover({0, 0, 40});  // an actor on layer 0: the steps pose the box only while layer 0 meets 8
  struct Probe {
    const char* label;
    std::function<bool(Vec3 at)> finds;  // whether the query finds the box centred at `at`
  };
  auto is = [&](Collider* c) { return c == &box; };
  // Each probe is placed relative to the box centre, and several reach it only through their size.
  // The cube's faces are 0.2 from its centre, so a sphere 0.5 away with radius 0.35 has a gap of
  // 0.3 to bridge; the sphere cast runs 0.3 off centre, where a plain ray would miss. All turns
  // below are quarter turns, so the cube stays aligned with the axes and these offsets hold before
  // and after.
  const Probe probes[] = {
      {"raycast", [&](Vec3 at) {
         auto h = world.raycast(at - Vec3{0, 0, 5}, {0, 0, 1}, 10, layers::kAll, QueryTriggers::Collide);
         return h && is(h->collider.get());
       }},
      {"raycastAll", [&](Vec3 at) {
         auto hs = world.raycastAll(at - Vec3{5, 0, 0}, {1, 0, 0}, 10, layers::kAll, QueryTriggers::Collide);
         return std::any_of(hs.begin(), hs.end(), [&](const RaycastHit& h) { return is(h.collider.get()); });
       }},
      {"sphereCast", [&](Vec3 at) {
         auto h = world.sphereCast(at + Vec3{0, 5, 0.3f}, 0.2f, {0, -1, 0}, 10, layers::kAll, QueryTriggers::Collide);
         return h && is(h->collider.get());
       }},
      {"overlapSphere", [&](Vec3 at) {
         auto cs = world.overlapSphere(at + Vec3{0.5f, 0, 0}, 0.35f, layers::kAll, QueryTriggers::Collide);
         return std::any_of(cs.begin(), cs.end(), is);
       }},
      {"overlapBox", [&](Vec3 at) {
         auto cs = world.overlapBox(at + Vec3{0, 0.5f, 0}, {0.1f, 0.35f, 0.1f}, {}, layers::kAll, QueryTriggers::Collide);
         return std::any_of(cs.begin(), cs.end(), is);
       }},
      {"overlapCapsule", [&](Vec3 at) {
         auto cs = world.overlapCapsule(at - Vec3{1, 0, 0}, at - Vec3{0.5f, 0, 0}, 0.35f, layers::kAll,
                                        QueryTriggers::Collide);
         return std::any_of(cs.begin(), cs.end(), is);
       }},
      {"bounds", [&](Vec3 at) { return box.bounds().contains(at); }},
  };
  const std::function<void()> moves[] = {
      [&] { rig.transform().setPosition({6, 0, 3}); },
      [&] { rig.transform().rotateAround({2, 0, 0}, {0, 1, 0}, 90); },
      [&] { bone.transform().setLocalRotation(Quat::euler({0, 0, 90})); },
      [&] { head.transform().setLocalPosition({1.5f, 3.0f, 1.5f}); },
  };
  for (const bool actorMeetsBox : {true, false})
  for (const Probe& p : probes)
    for (size_t i = 0; i < std::size(moves); ++i) {
      // The last argument says whether to ignore the pair, hence the negation. It is set in every
      // round, so no round depends on the previous one.
      world.ignoreLayerCollision(0, 8, !actorMeetsBox);
      SCOPED_TRACE(std::string(p.label) + " after move " + std::to_string(i) + (actorMeetsBox ? "" : ", no actor meets it"));
      rig.transform().setPosition({});
      rig.transform().setRotation({});
      bone.transform().setLocalRotation({});
      head.transform().setLocalPosition({0, 1.5f, 0});
      const Vec3 before = head.transform().transformPoint({0, 0.2f, 0});
      // The starting centre is at y = 1 + 1.5 + 0.2 = 2.7. This query makes the world pose the box
      // there, giving a later query an old pose it could wrongly use.
      ASSERT_TRUE(p.finds(before));
      moves[i]();
      // What a frame does in between: a step, the ground probe and a mover's move (no triggers).
      step();
      world.raycast({0, 5, 40}, {0, -1, 0}, 10, layers::kAll, QueryTriggers::Ignore);
      const Vec3 after = head.transform().transformPoint({0, 0.2f, 0});
      // Guards the test itself: if the two places were close, a probe could reach the box from
      // both. The shortest move, the bone's quarter turn with an arm of 1.7, shifts the centre by
      // about 2.4.
      ASSERT_GT(Vec3::distance(before, after), 1.0f);
      EXPECT_TRUE(p.finds(after));
      EXPECT_FALSE(p.finds(before));
    }
}

}  // namespace
}  // namespace sf::testing
