/*
 * Checks the soldier that buildSoldier puts together in code: its bones, its clip sets, the poses
 * those clips give and the boxes that dress it. The fixture builds a new device and body for each
 * test. Most pose tests put the skeleton at a chosen moment with sampleClip or sample and read the
 * bones straight away, so no frame timing enters into them. The last test instead runs device
 * frames and lets the body animate by itself.
 */
#include "content/soldier/soldier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/core/device.h"
#include "platform/render/components.h"

namespace sf::soldier {
namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class SoldierTest : public ::testing::Test {
 protected:
  Device device;
  // Built from device, so it has to stay declared below it: members are initialised in declaration
  // order.
  SoldierBody body = buildSoldier(device, nullptr, SoldierLook::forTeam(1));

  float lowestFoot() const {
    // Takes the lower foot, so a walk pose in which one foot swings high still counts as grounded
    // while the other is planted.
    return std::min(body.leftFoot->position().y, body.rightFoot->position().y);
  }
  Quat rot(Transform* t) const { return t->localRotation(); }
};

TEST_F(SoldierTest, BonesAndClipSetsAreComplete) {
  ASSERT_EQ(body.bones().size(), 19u);
  for (Transform* t : body.bones()) EXPECT_EQ(body.animation->findBone(t->gameObject().name()), t);
  // spine2 is the lower of the two despite its number: spine1 hangs from it and follows its turns.
  EXPECT_TRUE(body.spine1->isChildOf(*body.spine2));
  EXPECT_TRUE(body.weaponHold->isChildOf(*body.rightHand));

  const SoldierClips& c = body.clips;
  for (const WeaponClips* w : {&c.normalSet, &c.ShotGunSet, &c.pistolSet, &c.knifeSet, &c.bombSet, &c.eliteSet,
                               &c.m246Set, &c.C4Set}) {
    ASSERT_TRUE(w->idle && w->fire);
    EXPECT_NE(body.animation->state(w->idle->name()), nullptr);
    EXPECT_NE(body.animation->state(w->fire->name()), nullptr);
  }
  // Own reloads exactly where the body animation looks for them.
  EXPECT_TRUE(c.ShotGunSet.ReloadT && c.pistolSet.ReloadT && c.eliteSet.ReloadT && c.m246Set.ReloadT);
  EXPECT_FALSE(c.normalSet.ReloadT || c.knifeSet.ReloadT || c.bombSet.ReloadT || c.C4Set.ReloadT);
  for (const LegClips* l : {&c.standingSet, &c.crouchSet})
    EXPECT_TRUE(l->idle && l->walk_front && l->walk_front_left && l->walk_front_right && l->crouchDie);
  EXPECT_TRUE(c.reload && c.jumpPose && c.HeadFalls && c.hitReaction);
  // The last fall is never picked, so at least two real choices plus the spare.
  EXPECT_GE(c.killedFalls.size(), 3u);
  // Equal counts catch a clip that was put in the list but not in the animation, or the reverse.
  EXPECT_EQ(body.animation->clipCount(), static_cast<int>(c.all.size()));

  // Planting runs 3.1 s at speed 1.2275.
  EXPECT_NEAR(c.C4Set.fire->length() / 1.2275f, 3.1f, 0.01f);
}

TEST_F(SoldierTest, EveryClipBindsAndStaysFiniteOverItsLength) {
  for (const auto& clip : body.clips.all) {
    for (int i = 0; i <= 10; ++i) {
      // Steps of a tenth, from 0 to the full length, so the first and the last pose are both
      // covered.
      body.animation->sampleClip(clip->name(), clip->length() * static_cast<float>(i) / 10.0f);
      for (Transform* t : body.bones()) ASSERT_TRUE(finite(t->position())) << clip->name() << " " << t->gameObject().name();
    }
  }
  // Read after the loop, so a complaint logged while building or while sampling counts alike.
  EXPECT_FALSE(device.log().containsSubstring("no bone"));
}

TEST_F(SoldierTest, StandingAndCrouchingClipsKeepTheFeetOnTheGround) {
  const SoldierClips& c = body.clips;
  for (const AnimationClipRef& clip : {c.standingSet.idle, c.standingSet.walk_front, c.standingSet.walk_front_left,
                                       c.standingSet.walk_front_right, c.crouchSet.idle, c.crouchSet.walk_front,
                                       c.crouchSet.walk_front_left, c.crouchSet.walk_front_right}) {
    for (int i = 0; i <= 8; ++i) {
      body.animation->sampleClip(clip->name(), clip->length() * static_cast<float>(i) / 8.0f);
      const float foot = lowestFoot();
      // The ankle sits 0.08 above the sole; a planted foot is at about that height.
      EXPECT_GT(foot, 0.0f) << clip->name() << " at " << i;
      // Together the two bounds fail both a body that sinks into the floor and one that floats.
      // Around the ankle height of 0.08 they leave 0.08 below and 0.12 above.
      EXPECT_LT(foot, 0.2f) << clip->name() << " at " << i;
    }
  }
  body.animation->sampleClip("stand_idle", 0);
  const float standingHead = body.head->position().y;
  body.animation->sampleClip("crouch_idle", 0);
  EXPECT_LT(body.head->position().y, standingHead - 0.3f);
}

TEST_F(SoldierTest, FallsEndLyingDown) {
  const SoldierClips& c = body.clips;
  std::vector<AnimationClipRef> falls = c.killedFalls;
  falls.push_back(c.HeadFalls);
  falls.push_back(c.crouchSet.crouchDie);
  for (const auto& f : falls) {
    // Sampling at the clip's length gives its final pose, the one the body is left lying in.
    body.animation->sampleClip(f->name(), f->length());
    EXPECT_LT(body.head->position().y, 0.6f) << f->name();
    EXPECT_LT(body.hips->position().y, 0.4f) << f->name();
  }
}

TEST_F(SoldierTest, UpperBodyLayerLeavesTheWalkingLegsAlone) {
  setupStates(body);
  Animation& a = *body.animation;
  // Keeps the body's own idle from starting and mixing into the poses compared below.
  a.playAutomatically = false;
  // Reference: the walk alone, then the rifle idle alone, at the same times.
  a.sampleClip("walk_front", 0.2f);
  const Quat legRef = rot(body.leftUpperLeg), kneeRef = rot(body.rightLowerLeg);
  const Vec3 hipsRef = body.hips->localPosition();
  a.sampleClip("normal_idle", 0.2f);
  const Quat armRef = rot(body.rightUpperArm), spineRef = rot(body.spine1);

  a.play("walk_front");
  a.play("normal_idle");
  // Setting the times by hand puts both states at exactly the 0.2 s of the references, so a
  // difference can only come from the mixing.
  a.state("walk_front")->time = 0.2f;
  a.state("normal_idle")->time = 0.2f;
  a.sample();
  EXPECT_LT(Quat::angle(rot(body.leftUpperLeg), legRef), 0.01f);
  EXPECT_LT(Quat::angle(rot(body.rightLowerLeg), kneeRef), 0.01f);
  EXPECT_LT(Vec3::distance(body.hips->localPosition(), hipsRef), 1e-4f);
  EXPECT_LT(Quat::angle(rot(body.rightUpperArm), armRef), 0.01f);
  EXPECT_LT(Quat::angle(rot(body.spine1), spineRef), 0.01f);

  // A shot on layer 5 moves the arms and still not the legs.
  a.rewind("normal_fire");
  a.play("normal_fire");
  a.state("normal_fire")->time = 0.04f;
  a.sample();
  EXPECT_GT(Quat::angle(rot(body.rightUpperArm), armRef), 1.0f);
  EXPECT_LT(Quat::angle(rot(body.leftUpperLeg), legRef), 0.01f);
  // The shot lies over the idle and the walk without stopping them, so the arms have a pose to
  // return to.
  EXPECT_TRUE(a.isPlaying("normal_idle"));
  EXPECT_TRUE(a.isPlaying("walk_front"));
}

TEST_F(SoldierTest, VisualsAreBoxesInTheTeamColours) {
  auto renderers = body.root->getComponentsInChildren<MeshRenderer>();
  ASSERT_GE(renderers.size(), 18u);
  Transform* headBox = body.head->find("HeadMesh");
  ASSERT_NE(headBox, nullptr);
  EXPECT_EQ(headBox->gameObject().getComponent<MeshRenderer>()->primitive, PrimitiveType::Box);

  Transform* torso = body.spine1->find("Spine1Mesh");
  ASSERT_NE(torso, nullptr);
  // A copy, so it keeps the team 1 colour when applyLook recolours the same renderer.
  const Color before = torso->gameObject().getComponent<MeshRenderer>()->material.color;
  EXPECT_EQ(before, SoldierLook::forTeam(1).vest);
  applyLook(body, SoldierLook::forTeam(2));
  EXPECT_EQ(torso->gameObject().getComponent<MeshRenderer>()->material.color, SoldierLook::forTeam(2).vest);
  EXPECT_NE(SoldierLook::forTeam(1).uniform, SoldierLook::forTeam(2).uniform);
  // Dressing twice adds nothing.
  attachVisuals(body, SoldierLook::forTeam(2));
  EXPECT_EQ(body.root->getComponentsInChildren<MeshRenderer>().size(), renderers.size());
}

TEST_F(SoldierTest, PlaysItsIdleOnItsOwnWithTheDeviceFrames) {
  // Five frames of 0.05 s make 0.25 s. Nothing here calls play or setupStates, so the idle has to
  // start by itself.
  for (int i = 0; i < 5; ++i) device.frame(0.05);
  EXPECT_TRUE(body.animation->isPlaying("stand_idle"));
  EXPECT_NEAR(body.hips->localPosition().y, 1.0f, 0.02f);
}

}  // namespace
}  // namespace sf::soldier
