// The capsule character mover: collide and slide, steps, slopes, falls, crouching, speed.

#include <algorithm>

#include "fixture.h"

namespace sf::testing {
namespace {

// Drives a capsule mover with walk or a single move and checks where its feet end up among static
// boxes. SetUp's step has to come before the moves, because velocity is measured against the frame
// time; after it no test steps the world, so the motion comes from the move calls alone. At speed
// 5 a frame covers 0.1 units, and the radius of 0.4 stops the feet that far short of a wall, with
// slack in the checks for the 0.05 skin.
class Mover : public PhysicsFixture {
 protected:
  void SetUp() override {
    floor();
    step();  // so the frame time is the fixed step
  }
  static Vec3 feet(const CharacterController& cc) { return cc.transform().position(); }
};

TEST_F(Mover, IsGroundedAfterAFall) {
  CharacterController& cc = mover({0, 6, 0});
  walk(cc, {}, 5);
  EXPECT_FALSE(cc.isGrounded());
  // This walk starts again from zero fall speed and needs about 38 frames to cover the remaining
  // 5.88 units.
  walk(cc, {}, 100);
  EXPECT_TRUE(cc.isGrounded());
  EXPECT_GE(feet(cc).y, -0.01f);
  EXPECT_LE(feet(cc).y, 0.1f);
  EXPECT_NE(cc.collisionFlags() & kCollidedBelow, 0);
}

TEST_F(Mover, SlidesAlongAWall) {
  box("Wall", {1.5f, 1, 0}, {1, 2, 40});  // face at x = 1
  CharacterController& cc = mover({0, 0, 0});
  auto& rec = cc.gameObject().addComponent<Recorder>();
  walk(cc, {5, 0, 5}, 50);
  EXPECT_LE(feet(cc).x, 1.0f - 0.4f + 0.01f);
  EXPECT_GE(feet(cc).x, 1.0f - 0.4f - 0.1f);
  EXPECT_GT(feet(cc).z, 4.5f);  // kept its speed along the wall
  EXPECT_TRUE(cc.isGrounded());
  EXPECT_NE(std::find(rec.hits.begin(), rec.hits.end(), "Wall"), rec.hits.end());
}

TEST_F(Mover, ClimbsAStepButNotAHigherBlock) {
  // The top at 0.3 is within the mover's step offset of 0.4, while the block's 0.8 is beyond it.
  box("Step", {0, 0.15f, 4}, {4, 0.3f, 4});
  box("Block", {10, 0.4f, 4}, {4, 0.8f, 4});
  CharacterController& low = mover({0, 0, 0}, "Low");
  CharacterController& high = mover({10, 0, 0}, "High");
  walk(low, {0, 0, 5}, 40);
  walk(high, {0, 0, 5}, 40);
  EXPECT_GT(feet(low).z, 3.5f);
  EXPECT_NEAR(feet(low).y, 0.3f, 0.08f);
  EXPECT_TRUE(low.isGrounded());
  EXPECT_LT(feet(high).z, 2.0f - 0.4f + 0.01f);
  EXPECT_LT(feet(high).y, 0.1f);
}

TEST_F(Mover, WalksUpGentleSlopesAndStopsOnSteepOnes) {
  // Long planks through the floor, rising towards +z from about z = 10.
  box("Gentle", {0, 0, 10}, {4, 0.2f, 30}, {-30, 0, 0});
  // The slope limit is 45 degrees, so the 30 degree plank is walkable and this 60 degree one is
  // not.
  box("Steep", {10, 0, 10}, {4, 0.2f, 30}, {-60, 0, 0});
  CharacterController& a = mover({0, 0, 2}, "A");
  CharacterController& b = mover({10, 0, 2}, "B");
  walk(a, {0, 0, 5}, 150);
  walk(b, {0, 0, 5}, 150);
  EXPECT_GT(feet(a).z, 13.0f);
  EXPECT_GT(feet(a).y, 2.0f);
  EXPECT_LT(feet(b).z, 10.5f);
  EXPECT_LT(feet(b).y, 0.8f);
}

TEST_F(Mover, CrouchedFitsUnderALedgeThatStopsAStandingMover) {
  box("Ledge", {0, 1.7f, 6}, {4, 0.2f, 6});    // underside at 1.6, from z = 3 to 9
  box("Ledge2", {10, 1.7f, 6}, {4, 0.2f, 6});
  CharacterController& crouched = mover({0, 0, 0}, "Crouched");
  CharacterController& standing = mover({10, 0, 0}, "Standing");
  const float h = 2.0f / 1.5f;
  crouched.setHeight(h);
  // The centre must drop with the height to keep the capsule's bottom at the feet. Left at 1, the
  // capsule would span 0.33 to 1.67 and hit the underside at 1.6.
  crouched.setCenter({0, h * 0.5f, 0});
  EXPECT_NEAR(crouched.bounds().max.y, h, 1e-3f);
  walk(crouched, {0, 0, 5}, 60);
  walk(standing, {0, 0, 5}, 60);
  EXPECT_GT(feet(crouched).z, 5.0f);
  EXPECT_LT(feet(crouched).y, 0.1f);
  EXPECT_LT(feet(standing).z, 3.0f - 0.4f + 0.01f);
  // The stand-up test of the movement code: a sphere upward from the feet finds the ledge.
  const auto above = world.sphereCast(feet(crouched), 0.45f, {0, 1, 0}, 1.4f, layers::allBut(2));
  // Stops the test on a miss, since the result is dereferenced next. The 0.45 sphere should touch
  // the underside after rising 1.15.
  ASSERT_TRUE(above);
  EXPECT_EQ(above->gameObject()->name(), "Ledge");
}

TEST_F(Mover, PushesItselfOutOfGeometryItWasPlacedIn) {
  box("Wall", {1.5f, 1, 0}, {1, 2, 10});  // face at x = 1
  CharacterController& cc = mover({0.8f, 0, 0});  // 0.2 deep in the wall
  // No sideways velocity is given, so any change in x comes from the mover's own push-out.
  walk(cc, {}, 3);
  EXPECT_LE(feet(cc).x, 1.0f - 0.4f + 0.01f);
  EXPECT_GE(feet(cc).x, 1.0f - 0.4f - 0.05f);
}

TEST_F(Mover, DoesNotTunnelAtHighSpeed) {
  box("Thin", {0, 1, 10.05f}, {4, 2, 0.1f});
  CharacterController& cc = mover({0, 0, 0});
  walk(cc, {}, 2);
  cc.move({0, 0, 50});
  EXPECT_LT(feet(cc).z, 10.0f - 0.4f + 0.01f);
  EXPECT_GT(feet(cc).z, 10.0f - 0.4f - 0.2f);
  CharacterController& faller = mover({30, 100, 30}, "Faller");
  // One move spans the whole fall, so the floor has to be found along the path, not at its end.
  faller.move({0, -500, 0});
  EXPECT_TRUE(faller.isGrounded());
  EXPECT_NEAR(feet(faller).y, 0.05f, 0.06f);
}

TEST_F(Mover, VelocityIsTheLastMoveOverTheFrameTime) {
  CharacterController& cc = mover({0, 0, 0});
  walk(cc, {}, 2);
  cc.move({0.1f, 0, 0});
  EXPECT_NEAR(cc.velocity().x, 5.0f, 1e-2f);
  EXPECT_NEAR(cc.velocity().z, 0.0f, 1e-3f);
}

TEST_F(Mover, IgnoredLayersArePassedThrough) {
  GameObject& glass = box("Glass", {0, 1, 5}, {4, 2, 0.2f});
  glass.setLayer(8);
  CharacterController& cc = mover({0, 0, 0});
  cc.gameObject().setLayer(2);
  world.ignoreLayerCollision(2, 8);
  walk(cc, {0, 0, 5}, 80);
  EXPECT_GT(feet(cc).z, 6.0f);
  // Passing false makes the pair collide again. The mover is now beyond the glass, so walking back
  // must stop it at the far face, z = 5.1 plus the radius.
  world.ignoreLayerCollision(2, 8, false);
  walk(cc, {0, 0, -5}, 40);
  EXPECT_GT(feet(cc).z, 5.1f + 0.4f - 0.01f);
}

}  // namespace
}  // namespace sf::testing
