// Triggers below a rig root with a pose bound: queries and steps pose (sync) only the groups
// they may reach, never hit a group where it was before it moved unposed, and a collider that
// leaves its bound is reported and from then on posed for every query.

#include <functional>

#include "fixture.h"
#include "platform/core/pose_source.h"

namespace sf::testing {
namespace {

// A root with one bone whose position is decided early and written when somebody looks; the
// bone carries a 0.4 m trigger box.
class LateRig : public PoseSource {
 public:
  LateRig(Device& d, const std::string& name, Vec3 at, float bound)
      : root(d.createObject(name)), bone(d.createObject(name + "Bone", &root.transform())), bound_(bound) {
    root.transform().setPosition(at);
    bone.transform().setPoseSource(this);
    root.transform().setPoseGroup(this);
    bone.addComponent<BoxCollider>(Vec3{0.4f, 0.4f, 0.4f}).setTrigger(true);
  }
  ~LateRig() override {
    if (root.isAlive()) root.transform().setPoseGroup(nullptr);
    if (bone.isAlive()) bone.transform().setPoseSource(nullptr);
  }
  // The bone goes to `local` below the root once somebody reads it.
  void decide(Vec3 local) {
    decided = local;
    bone.transform().setPosePending();
  }
  bool pending() const { return bone.transform().posePending(); }

  void poseBone(Transform& t) override { t.setLocalPosition(decided); }
  void poseAll() override { bone.transform().resolvePose(); }
  float boundRadius() const override { return bound_; }

  GameObject& root;
  GameObject& bone;
  Vec3 decided;

 private:
  float bound_;
};

class PoseGroups : public PhysicsFixture {};

TEST_F(PoseGroups, QueriesPoseOnlyTheGroupsTheyMayReachAndHitThemWherePosed) {
  using Query = std::function<bool(PhysicsWorld&, Vec3 rig)>;  // found the rig's box?
  const Vec3 up{0, 1, 0};
  const struct Case {
    const char* what;
    Query query;
    bool posed, found;
  } cases[] = {
      {"ray far to the side", [](PhysicsWorld& w, Vec3 r) { return w.raycast(r + Vec3{6, 1, -5}, {0, 0, 1}, 10).has_value(); }, false, false},
      {"ray that stops short", [](PhysicsWorld& w, Vec3 r) { return w.raycast(r + Vec3{0, 1, -9}, {0, 0, 1}, 5).has_value(); }, false, false},
      {"ray through the bound, past the box", [](PhysicsWorld& w, Vec3 r) { return w.raycast(r + Vec3{0, 0.3f, -5}, {0, 0, 1}, 10).has_value(); }, true, false},
      {"ray through the box", [](PhysicsWorld& w, Vec3 r) { return w.raycast(r + Vec3{0, 1, -5}, {0, 0, 1}, 10).has_value(); }, true, true},
      {"fat sphere cast beside the box", [](PhysicsWorld& w, Vec3 r) { return w.sphereCast(r + Vec3{1.1f, 1, -5}, 1.0f, {0, 0, 1}, 10).has_value(); }, true, true},
      {"sphere overlap far", [](PhysicsWorld& w, Vec3 r) { return !w.overlapSphere(r + Vec3{0, 4, 0}, 1).empty(); }, false, false},
      {"sphere overlap on the box", [](PhysicsWorld& w, Vec3 r) { return !w.overlapSphere(r + Vec3{0, 1, 0}, 0.3f).empty(); }, true, true},
      {"box overlap far", [](PhysicsWorld& w, Vec3 r) { return !w.overlapBox(r + Vec3{5, 0, 0}, {0.5f, 0.5f, 0.5f}).empty(); }, false, false},
      {"box overlap on the box", [](PhysicsWorld& w, Vec3 r) { return !w.overlapBox(r + Vec3{0, 1, 0}, {0.3f, 0.3f, 0.3f}).empty(); }, true, true},
      {"capsule overlap on the box", [](PhysicsWorld& w, Vec3 r) { return w.checkCapsule(r + Vec3{-1, 1, 0}, r + Vec3{1, 1, 0}, 0.1f); }, true, true},
  };
  float x = 0;
  for (const Case& c : cases) {
    const Vec3 at{x += 50, 0, 0};
    LateRig rig(device, c.what, at, 1.5f);
    harness.step();
    rig.decide(up);
    const bool found = c.query(world, at);
    EXPECT_EQ(!rig.pending(), c.posed) << c.what;
    EXPECT_EQ(found, c.found) << c.what;
    // Whatever the query did, a reader sees the decided pose.
    EXPECT_EQ(rig.bone.transform().position(), at + up) << c.what;
  }
}

TEST_F(PoseGroups, AGroupThatMovedUnposedIsNotHitWhereItWas) {
  LateRig rig(device, "Rig", {0, 0, 0}, 1.5f);
  rig.decide({0, 1, 0});
  auto hit = world.raycast({0, 1, -5}, {0, 0, 1}, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.z, -0.2f, 1e-4f);
  // Off it goes, its new pose decided but unwritten: the old place is empty.
  rig.root.transform().setPosition({20, 0, 0});
  rig.decide({0, 1, 0});
  EXPECT_FALSE(world.raycast({0, 1, -5}, {0, 0, 1}, 10).has_value());
  EXPECT_TRUE(world.overlapSphere({0, 1, 0}, 0.5f).empty());
  EXPECT_TRUE(world.overlapBox({0, 1, 0}, {0.5f, 0.5f, 0.5f}).empty());
  EXPECT_TRUE(rig.pending());
  // And the new one is hit.
  hit = world.raycast({20, 1, -5}, {0, 0, 1}, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->gameObject(), &rig.bone);
}

TEST_F(PoseGroups, AColliderBeyondItsBoundIsReportedAndThenPosedForEveryQuery) {
  LateRig rig(device, "Tall", {0, 0, 0}, 0.5f);
  rig.decide({0, 3, 0});
  // A query reaching the bound syncs the group and finds the box outside it.
  EXPECT_FALSE(world.raycast({0, 0.2f, -5}, {0, 0, 1}, 10).has_value());
  EXPECT_TRUE(device.log().containsSubstring("reach past their pose bound"));
  // From now on a query far from the bound still finds the box where it is.
  rig.decide({0, 4, 0});
  const auto hit = world.raycast({0, 4, -5}, {0, 0, 1}, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->gameObject(), &rig.bone);
}

TEST_F(PoseGroups, StepsPoseTheGroupsNearAnActorAndReportTheirTriggers) {
  floor();
  CharacterController& cc = mover({0, 0, 0});
  LateRig near(device, "Near", {0.8f, 0, 0}, 1.5f);
  LateRig far(device, "Far", {30, 0, 0}, 1.5f);
  auto& seen = near.bone.addComponent<Recorder>();
  auto& unseen = far.bone.addComponent<Recorder>();
  harness.step();
  // The near box lands inside the player, the far one somewhere nobody is.
  near.decide({-0.5f, 1, 0});
  far.decide({0, 1, 0});
  harness.step();
  EXPECT_FALSE(near.pending());
  EXPECT_TRUE(far.pending());
  EXPECT_EQ(seen.count("enter Player"), 1);
  EXPECT_TRUE(unseen.events.empty());
  // The player walks over to the far one and the step poses it.
  cc.gameObject().transform().setPosition({30.3f, 0, 0});
  harness.step();
  EXPECT_FALSE(far.pending());
  EXPECT_EQ(unseen.count("enter Player"), 1);
  EXPECT_EQ(seen.count("exit Player"), 1);
}

}  // namespace
}  // namespace sf::testing
