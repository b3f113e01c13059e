// Rigid bodies for thrown objects: gravity, local impulses, bouncing, frozen rotation,
// layer ignoring and fast bodies against thin walls.

#include "fixture.h"

namespace sf::testing {
namespace {

// Drops, throws and teleports small spheres in a world stepped at 0.02 s and compares the outcome
// with motion worked out by hand. SetUp lays the shared floor with both material values at 1, so a
// product with a ball's own values leaves those unchanged, and steps once before a ball exists.
// Tests then set a ball's state through its Rigidbody or transform, and step to let the world act
// on it.
class Bodies : public PhysicsFixture {
 protected:
  void SetUp() override {
    floor().getComponent<Collider>()->setMaterial({1.0f, 1.0f});
    step();
  }
  Rigidbody& ball(const std::string& name, Vec3 at, float radius = 0.1f, PhysicsMaterial m = {}) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(at);
    o.addComponent<SphereCollider>(radius).setMaterial(m);
    return o.addComponent<Rigidbody>();
  }
};

TEST_F(Bodies, FallsUnderGravityAndComesToRest) {
  Rigidbody& rb = ball("Ball", {0, 5, 0});
  step(10);  // 0.2 s
  EXPECT_NEAR(rb.transform().position().y, 5.0f - 0.5f * 9.81f * 0.2f * 0.2f, 0.05f);
  EXPECT_NEAR(rb.velocity().y, -9.81f * 0.2f, 0.05f);
  step(200);
  EXPECT_NEAR(rb.transform().position().y, 0.1f, 0.02f);
  EXPECT_LT(rb.velocity().magnitude(), 0.05f);
}

TEST_F(Bodies, RelativeImpulseActsInTheObjectsOwnAxes) {
  Rigidbody& rb = ball("Thrown", {0, 10, 0});
  rb.setUseGravity(false);
  rb.transform().setEulerAngles({0, 90, 0});  // facing +x
  rb.setMass(0.5f);
  // The mass has to be set first, since the impulse is divided by it: yaw 90 turns local (0, 2,
  // 10) into world (10, 2, 0), and dividing by 0.5 gives (20, 4, 0).
  rb.addRelativeForce({0, 2, 10}, ForceMode::Impulse);
  expectNear(rb.velocity(), {20, 4, 0}, 1e-3f);
  step(5);
  expectNear(rb.transform().position(), Vec3{0, 10, 0} + Vec3{20, 4, 0} * 0.1f, 0.02f);
}

TEST_F(Bodies, BouncesOnTheMapByItsOwnMaterial) {
  Rigidbody& dead = ball("Dead", {0, 3, 0}, 0.1f, {0.6f, 0.0f});
  Rigidbody& lively = ball("Lively", {5, 3, 0}, 0.1f, {0.6f, 0.6f});
  float liveMax = 0, deadMax = 0;
  bool liveLanded = false, deadLanded = false;
  for (int i = 0; i < 150; ++i) {
    step();
    const float ly = lively.transform().position().y, dy = dead.transform().position().y;
    liveLanded = liveLanded || ly < 0.15f;
    deadLanded = deadLanded || dy < 0.15f;
    // Heights count only after landing, otherwise the drop height of 3 would be the maximum for
    // both balls.
    if (liveLanded) liveMax = std::max(liveMax, ly);
    if (deadLanded) deadMax = std::max(deadMax, dy);
  }
  EXPECT_GT(liveMax, 0.5f);  // a bounce back up (0.6^2 of 2.9 is about 1 unit)
  EXPECT_LT(deadMax, 0.2f);
}

TEST_F(Bodies, FrozenRotationStaysPut) {
  box("Bump", {0, 0.05f, 2}, {4, 0.1f, 0.3f});
  Rigidbody& frozen = ball("Frozen", {0.05f, 0.1f, 0}, 0.1f, {0.9f, 0.0f});
  Rigidbody& free = ball("Free", {3.05f, 0.1f, 0}, 0.1f, {0.9f, 0.0f});
  box("Bump2", {3, 0.05f, 2}, {4, 0.1f, 0.3f});
  frozen.setFreezeRotation(true);
  // Neither ball has been turned yet, so this one rotation is the reference for both.
  const Quat start = frozen.transform().rotation();
  frozen.setVelocity({0, 0, 6});
  free.setVelocity({0, 0, 6});
  step(50);
  EXPECT_LT(Quat::angle(frozen.transform().rotation(), start), 0.01f);
  EXPECT_GT(Quat::angle(free.transform().rotation(), start), 5.0f);
}

TEST_F(Bodies, IgnoredLayersFallThroughAndTeleportsAreHonoured) {
  Rigidbody& rb = ball("Ghost", {0, 2, 0});
  rb.gameObject().setLayer(10);
  device.find("Floor")->setLayer(11);
  world.ignoreLayerCollision(10, 11);
  step(60);
  EXPECT_LT(rb.transform().position().y, -1.0f);
  // Putting it somewhere by its transform moves the body there.
  rb.transform().setPosition({0, 5, 0});
  // Clears the speed gained in the fall, about 11.8 after 1.2 s, which would move the ball 0.24 in
  // the next step and break the 0.05 tolerance.
  rb.setVelocity({});
  step();
  EXPECT_NEAR(rb.transform().position().y, 5.0f, 0.05f);
}

TEST_F(Bodies, FastBodiesDoNotPassThinWalls) {
  box("Thin", {0, 1, 10}, {4, 2, 0.05f});
  Rigidbody& rb = ball("Bullet", {0, 1, 0}, 0.05f);
  rb.setUseGravity(false);
  // Covers 2.4 units a step, so positions checked only at step ends would go from z = 9.6 to 12
  // and miss the wall.
  rb.setVelocity({0, 0, 120});
  step(10);
  EXPECT_LT(rb.transform().position().z, 10.0f);
}

TEST_F(Bodies, KinematicBodiesFollowTheirTransform) {
  Rigidbody& rb = ball("Lift", {0, 1, 0}, 0.5f);
  rb.setKinematic(true);
  rb.transform().setPosition({0, 3, 0});
  step(10);
  EXPECT_NEAR(rb.transform().position().y, 3.0f, 1e-4f);
  // The floor has a collider but no Rigidbody, so only the lift is counted.
  EXPECT_EQ(world.bodyCount(), 1u);
}

}  // namespace
}  // namespace sf::testing
