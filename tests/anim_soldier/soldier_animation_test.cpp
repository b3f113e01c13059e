// The third-person body animation on the code-built soldier: leg clips by movement state and
// measured movement, aiming that turns the spine only, falls and the hit shake.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "content/soldier/soldier.h"
#include "platform/anim/animation.h"
#include "platform/core/harness.h"
#include "platform/physics/physics.h"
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

// The body poses lazily after set-up. Two devices play the same script on the same body, one
// lazily, one eagerly; whatever the script, a shot from anywhere hits the same box at the same
// distance on both, and a shot that passes far away leaves the lazy body unposed.
TEST(SoldierAnimation, ShotsAtALazilyPosedBodyHitWhatEagerPosingWouldHave) {
  sf::Harness h;
  struct Side {
    sf::Device& d;
    sf::soldier::SoldierBody body;
    SoldierAnimation& anim;
    sf::GameObject& camera;
    PlayerWeapons& weapons;
    explicit Side(sf::Device& dev)
        : d(dev),
          body(sf::soldier::buildSoldier(d, nullptr, sf::soldier::SoldierLook::forTeam(2))),
          anim(body.root->addComponent<SoldierAnimation>()),
          camera(d.createObject("Camera")),
          weapons(d.createObject("Weapons").addComponent<PlayerWeapons>()) {
      // A trigger box on every bone but the root, named by the bone.
      for (sf::Transform* bone : body.bones())
        if (bone != &body.root->transform())
          bone->gameObject().addComponent<sf::BoxCollider>(sf::Vec3{0.2f, 0.3f, 0.2f}, sf::Vec3{0, 0.05f, 0}).setTrigger(true);
      camera.transform().setPosition({0, 1.7f, 0});
      weapons.playerCamera = &camera.transform();
      anim.playerWeapons = &weapons;
      anim.Setup();
    }
  };
  Side lazy(h.addDevice()), eager(h.addDevice());
  ASSERT_TRUE(lazy.body.animation->lazyPose());
  eager.body.animation->setLazyPose(false);
  h.step(20);

  // Rays from a ring around the body at several heights, aimed at the body's centre line.
  auto volley = [&](Side& s) {
    std::vector<std::pair<std::string, float>> out;
    const sf::Vec3 at = s.body.root->transform().position();
    for (int k = 0; k < 12; ++k)
      for (float y : {0.15f, 0.5f, 0.9f, 1.15f, 1.4f, 1.65f, 1.8f}) {
        const float a = static_cast<float>(k) * 0.5236f;
        const sf::Vec3 from = at + sf::Vec3{std::sin(a) * 6, y + 0.3f, std::cos(a) * 6};
        const auto hit = sf::PhysicsWorld::of(s.d).raycast(from, at + sf::Vec3{0, y, 0} - from, 20, sf::layers::kAll,
                                                           sf::QueryTriggers::Collide);
        out.emplace_back(hit ? hit->gameObject()->name() : "-", hit ? hit->distance : -1.0f);
      }
    return out;
  };
  const struct Step {
    const char* what;
    std::function<void(Side&)> act;
    int frames;
  } steps[] = {
      {"standing", [](Side&) {}, 10},
      {"walking off, turning the aim",
       [](Side& s) {
         s.anim.movementState = 1;
         s.anim.isMoving = true;
         s.camera.transform().setEulerAngles({25, 40, 0});
       },
       25},
      {"crouching", [](Side& s) { s.anim.movementState = 2; }, 17},
      {"reloading while hit", [](Side& s) {
         s.anim.PlayReloadAnimation(0.8f);
         s.anim.hitPosition = {9, -6};
         s.anim.currentHitPosition = {4, -3};
       }, 13},
      {"falling", [](Side& s) { s.anim.PlayKillAnimationHead(); }, 40},
  };
  int shots = 0;
  for (const Step& st : steps) {
    for (Side* s : {&lazy, &eager}) st.act(*s);
    for (int f = 0; f < st.frames; ++f) {
      // Both walk the same way; the lazy body goes unread all along.
      for (Side* s : {&lazy, &eager})
        if (s->anim.isMoving) s->body.root->transform().setPosition(s->body.root->transform().position() + sf::Vec3{0.02f, 0, 0.04f});
      h.step();
    }
    // Far from the body the lazy one stays unposed.
    const sf::Vec3 at = lazy.body.root->transform().position();
    EXPECT_FALSE(sf::PhysicsWorld::of(lazy.d).raycast(at + sf::Vec3{8, 1, -10}, {0, 0, 1}, 20, sf::layers::kAll,
                                                      sf::QueryTriggers::Collide));
    EXPECT_TRUE(lazy.body.leftLowerLeg->posePending()) << st.what;
    const auto l = volley(lazy), e = volley(eager);
    EXPECT_FALSE(lazy.body.leftLowerLeg->posePending()) << st.what;
    ASSERT_EQ(l.size(), e.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_EQ(l[i].first, e[i].first) << st.what << " shot " << i;
      EXPECT_EQ(l[i].second, e[i].second) << st.what << " shot " << i;
      shots += l[i].first != "-";
    }
  }
  EXPECT_GT(shots, 100);
}
