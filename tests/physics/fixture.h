#pragma once
// A small world for the physics tests: one headless device stepped at the fixed step.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/harness.h"
#include "platform/physics/physics.h"

namespace sf::testing {

// Records the physics callbacks its object receives, in order.
class Recorder : public Behaviour {
 public:
  std::vector<std::string> events;  // triggers and collisions
  std::vector<std::string> hits;    // mover hits
  void onTriggerEnter(Collider& other) override { events.push_back("enter " + other.name()); }
  void onTriggerExit(Collider& other) override { events.push_back("exit " + other.name()); }
  void onCollisionEnter(const Collision& c) override { events.push_back("collide " + c.gameObject->name()); }
  void onControllerColliderHit(const ControllerColliderHit& h) override { hits.push_back(h.gameObject->name()); }
  int count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e ? 1 : 0;
    return n;
  }
};

class PhysicsFixture : public ::testing::Test {
 protected:
  Harness harness{0.02};
  Device& device = harness.addDevice();
  PhysicsWorld& world = PhysicsWorld::of(device);

  GameObject& box(const std::string& name, Vec3 center, Vec3 size, Vec3 euler = {}, bool isStatic = true) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(center);
    o.transform().setEulerAngles(euler);
    auto& c = o.addComponent<BoxCollider>(size);
    c.setStatic(isStatic);
    return o;
  }
  GameObject& trigger(const std::string& name, Vec3 center, Vec3 size) {
    GameObject& o = box(name, center, size);
    o.getComponent<BoxCollider>()->setTrigger(true);
    return o;
  }
  GameObject& floor(float top = 0.0f) { return box("Floor", {0, top - 0.5f, 0}, {100, 1, 100}); }

  // A player-sized mover with its origin at the feet.
  CharacterController& mover(Vec3 feet, const std::string& name = "Player") {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(feet);
    auto& cc = o.addComponent<CharacterController>(2.0f, 0.4f, Vec3{0, 1, 0});
    cc.setStepOffset(0.4f);
    cc.setSkinWidth(0.05f);
    cc.setSlopeLimit(45.0f);
    return cc;
  }
  // Moves the mover as a walking player would: `velocity` per second with gravity, for n frames.
  void walk(CharacterController& cc, Vec3 velocity, int frames, float dt = 0.02f) {
    float fall = 0;
    for (int i = 0; i < frames; ++i) {
      fall = cc.isGrounded() ? -2.0f : fall - 20.0f * dt;
      cc.move(Vec3{velocity.x, velocity.y + fall, velocity.z} * dt);
    }
  }
  void step(int frames = 1) { harness.step(frames); }
};

inline void expectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol) << toString(a) << " vs " << toString(b);
  EXPECT_NEAR(a.y, b.y, tol) << toString(a) << " vs " << toString(b);
  EXPECT_NEAR(a.z, b.z, tol) << toString(a) << " vs " << toString(b);
}

}  // namespace sf::testing
