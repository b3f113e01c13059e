// The third-person body animation on the code-built soldier: leg clips by movement state and
// measured movement, aiming that turns the spine only, falls and the hit shake.

#include <gtest/gtest.h>

#include "content/soldier/soldier.h"
#include "platform/anim/animation.h"
#include "platform/core/harness.h"
#include "player/player_weapons.h"
#include "player/soldier_animation.h"

using namespace sitefall;

namespace {

struct Body {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  sf::soldier::SoldierBody body = sf::soldier::buildSoldier(d, nullptr, sf::soldier::SoldierLook::forTeam(1));
  SoldierAnimation& anim = body.root->addComponent<SoldierAnimation>();
  sf::GameObject& camera = d.createObject("Camera");
  PlayerWeapons& weapons = d.createObject("Weapons").addComponent<PlayerWeapons>();

  Body() {
    camera.transform().setPosition({0, 1.7f, 0});
    weapons.playerCamera = &camera.transform();
    anim.playerWeapons = &weapons;
    anim.Setup();
    h.step(20);  // past the reference pose capture at 0.15 s
  }
};

}  // namespace

TEST(SoldierAnimation, SetupUsesTheSoldiersClipsAndMixesUpperBodyFromTheLowerSpine) {
  Body b;
  ASSERT_TRUE(b.anim.doneSetup);
  EXPECT_EQ(b.anim.spine2, b.body.spine2);
  sf::Animation& a = *b.body.animation;
  for (const std::string& n : {b.anim.normalSet.idle, b.anim.C4Set.fire, b.anim.standingSet.walk_front,
                               b.anim.crouchSet.idle, b.anim.crouchSet.crouchDie, b.anim.jumpPose, b.anim.HeadFalls})
    EXPECT_TRUE(a.state(n)) << n;
  EXPECT_EQ(a.state(b.anim.normalSet.idle)->layer, 3);
  EXPECT_EQ(a.state(b.anim.normalSet.fire)->layer, 5);
  EXPECT_EQ(a.state(b.anim.reload)->layer, 4);
  EXPECT_TRUE(a.state(b.anim.normalSet.fire)->hasMixingTransforms());
  EXPECT_EQ(a.state(b.anim.standingSet.walk_front)->wrapMode, sf::WrapMode::Loop);
}

TEST(SoldierAnimation, LegClipFollowsMovementState) {
  Body b;
  const struct {
    int state;
    bool moving;
    const char* clip;
  } cases[] = {{0, false, "stand_idle"}, {1, true, "walk_front"}, {2, false, "crouch_idle"},
               {2, true, "crouch_walk_front"}, {3, true, "jump_pose"}, {0, false, "stand_idle"}};
  for (const auto& c : cases) {
    b.anim.movementState = c.state;
    b.anim.isMoving = c.moving;
    // Walking forwards 3 units a second.
    for (int i = 0; i < 30; ++i) {
      if (c.moving) b.body.root->transform().setPosition(b.body.root->transform().position() + sf::Vec3{0, 0, 0.05f});
      b.h.step();
    }
    EXPECT_EQ(b.anim.previousAnimationPlayed, c.clip) << c.state << " " << c.moving;
    EXPECT_TRUE(b.body.animation->isPlaying(c.clip)) << c.clip;
  }
  // The crouch idle plays at half speed.
  EXPECT_FLOAT_EQ(b.body.animation->state("crouch_idle")->speed, 0.5f);
}

TEST(SoldierAnimation, AimingPitchTurnsTheSpineOnly) {
  Body b;
  auto pose = [&] {
    std::vector<sf::Quat> r;
    for (sf::Transform* t : {b.body.spine1, b.body.spine2, b.body.leftUpperLeg, b.body.hips}) r.push_back(t->rotation());
    return r;
  };
  b.h.step(2);
  const auto level = pose();
  b.camera.transform().setEulerAngles({40, 0, 0});  // looking down
  b.h.step(2);
  const auto down = pose();
  auto angle = [](sf::Quat a, sf::Quat q) { return sf::Quat::angle(a, q); };
  EXPECT_GT(angle(level[0], down[0]), 5.0f);
  EXPECT_GT(angle(level[1], down[1]), 5.0f);
  EXPECT_LT(angle(level[2], down[2]), 0.01f);
  EXPECT_LT(angle(level[3], down[3]), 0.01f);
}

TEST(SoldierAnimation, FallsAndHitShake) {
  {
    Body b;
    b.anim.movementState = 2;
    b.anim.PlayKillAnimationHead();
    EXPECT_TRUE(b.anim.isKilled);
    EXPECT_TRUE(b.body.animation->isPlaying("crouch_die"));
    EXPECT_FALSE(b.body.animation->isPlaying("fall_head"));
  }
  {
    Body b;
    b.anim.movementState = 0;
    b.anim.PlayKillAnimation();
    // The last fall is never chosen.
    EXPECT_FALSE(b.body.animation->isPlaying(b.anim.killedFalls.back()));
    bool any = false;
    for (const std::string& n : b.anim.killedFalls) any = any || b.body.animation->isPlaying(n);
    EXPECT_TRUE(any);
  }
  {
    Body b;
    b.anim.DoHitMovement();
    b.h.step(3);
    EXPECT_GT(b.anim.currentHitPosition.magnitude(), 0.0f);
    b.h.stepSeconds(2);
    EXPECT_EQ(b.anim.currentHitPosition.magnitude(), 0.0f);
  }
}
