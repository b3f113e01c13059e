// Trigger volumes: enter and exit once, on both objects, in the fixed step.

#include "fixture.h"

namespace sf::testing {
namespace {

class Triggers : public PhysicsFixture {
 protected:
  void SetUp() override {
    floor();
    GameObject& site = trigger("SiteA", {0, 1, 10}, {6, 4, 6});  // z from 7 to 13
    site.setTag("A");
    siteRec = &site.addComponent<Recorder>();
    step();
  }
  Recorder* siteRec = nullptr;
};

TEST_F(Triggers, MoverEntersOnceAndLeavesOnce) {
  CharacterController& cc = mover({0, 0, 0});
  auto& rec = cc.gameObject().addComponent<Recorder>();
  for (int i = 0; i < 150; ++i) {  // 3 s at 8 units a second, through the site and out
    cc.move({0, -0.04f, 8 * 0.02f});
    step();
    if (i == 60) {
      // Inside now: told once, and only in the fixed step.
      EXPECT_EQ(rec.count("enter SiteA"), 1);
      EXPECT_EQ(world.triggerPairCount(), 1u);
    }
  }
  EXPECT_GT(cc.transform().position().z, 14.0f);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"enter SiteA", "exit SiteA"}));
  EXPECT_EQ(siteRec->events, (std::vector<std::string>{"enter Player", "exit Player"}));
}

TEST_F(Triggers, CopiesPlacedByTheirTransformAndDisabledBehavioursAreTold) {
  // A remote copy: its mover is never moved by move(), only placed, and the behaviour that
  // would move it is switched off.
  CharacterController& cc = mover({0, 0, 0}, "Remote");
  auto& rec = cc.gameObject().addComponent<Recorder>();
  rec.setEnabled(false);
  cc.transform().setPosition({0, 0, 10});
  step();
  cc.transform().setPosition({0, 0, 10.5f});
  step();
  cc.transform().setPosition({0, 0, 30});
  step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"enter SiteA", "exit SiteA"}));
}

TEST_F(Triggers, RigidBodyFallingThroughAVolume) {
  GameObject& water = trigger("Water", {20, 3, 0}, {4, 2, 4});  // y from 2 to 4
  water.setTag("Sea");
  auto& waterRec = water.addComponent<Recorder>();
  GameObject& grenade = device.createObject("Grenade");
  grenade.transform().setPosition({20, 8, 0});
  grenade.addComponent<SphereCollider>(0.1f);
  grenade.addComponent<Rigidbody>();
  auto& rec = grenade.addComponent<Recorder>();
  step(150);
  EXPECT_NEAR(grenade.transform().position().y, 0.1f, 0.02f);  // resting on the floor
  EXPECT_EQ(rec.count("enter Water"), 1);
  EXPECT_EQ(rec.count("exit Water"), 1);
  EXPECT_EQ(waterRec.events, (std::vector<std::string>{"enter Grenade", "exit Grenade"}));
  EXPECT_EQ(rec.count("collide Floor"), 1);
}

TEST_F(Triggers, KinematicBodiesCarriedByTheirTransform) {
  GameObject& lift = device.createObject("Lift");
  lift.addComponent<BoxCollider>(Vec3{1, 1, 1});
  lift.addComponent<Rigidbody>().setKinematic(true);
  auto& rec = lift.addComponent<Recorder>();
  // A collider on a child of the body moves with it and meets triggers as the body does.
  GameObject& cage = device.createObject("Cage", &lift.transform());
  cage.transform().setLocalPosition({0, 2, 0});
  cage.addComponent<BoxCollider>(Vec3{1, 1, 1});
  auto& cageRec = cage.addComponent<Recorder>();
  for (float z = 0; z <= 20; z += 0.5f) {
    lift.transform().setPosition({0, 1, z});
    step();
  }
  EXPECT_EQ(rec.events, (std::vector<std::string>{"enter SiteA", "exit SiteA"}));
  EXPECT_EQ(cageRec.events, (std::vector<std::string>{"enter SiteA", "exit SiteA"}));
}

TEST_F(Triggers, DisablingOrDestroyingInsideEndsThePairAtOnce) {
  CharacterController& cc = mover({0, 0, 10});
  auto& rec = cc.gameObject().addComponent<Recorder>();
  step();
  ASSERT_EQ(rec.count("enter SiteA"), 1);
  cc.setEnabled(false);
  EXPECT_EQ(siteRec->count("exit Player"), 1);
  EXPECT_EQ(world.triggerPairCount(), 0u);
  cc.setEnabled(true);
  step();
  EXPECT_EQ(siteRec->count("enter Player"), 2);
  device.destroy(&cc.gameObject());
  step();
  EXPECT_EQ(siteRec->count("exit Player"), 2);
  step(5);
  EXPECT_EQ(siteRec->events.size(), 4u);
}

TEST_F(Triggers, IgnoredLayersAndStaticPairsReportNothing) {
  CharacterController& cc = mover({0, 0, 10});
  cc.gameObject().setLayer(2);
  device.find("SiteA")->setLayer(8);
  world.ignoreLayerCollision(2, 8);
  auto& rec = cc.gameObject().addComponent<Recorder>();
  // A static collider inside a trigger is no actor: nothing to report.
  box("Crate", {0, 0.5f, 10}, {1, 1, 1});
  step(3);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(siteRec->events.empty());
  world.ignoreLayerCollision(2, 8, false);
  step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"enter SiteA"}));
}

TEST_F(Triggers, LevelLoadEndsPairsSilently) {
  SceneInfo empty;
  empty.buildIndex = 7;
  empty.name = "Empty";
  empty.build = [](Device&) {};
  device.registerScene(empty);
  GameObject& keeper = device.createObject("Keeper");
  keeper.transform().setPosition({0, 0, 10});
  keeper.addComponent<CharacterController>(2.0f, 0.4f, Vec3{0, 1, 0});
  auto& rec = keeper.addComponent<Recorder>();
  device.dontDestroyOnLoad(keeper);
  step();
  ASSERT_EQ(rec.count("enter SiteA"), 1);
  device.loadScene(7);
  step(2);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"enter SiteA"}));
  EXPECT_EQ(world.triggerPairCount(), 0u);
}

}  // namespace
}  // namespace sf::testing
