#include <gtest/gtest.h>

#include "platform/core/harness.h"
#include "probe.h"

using namespace sf;

TEST(Frame, RunsPhasesInOrder) {
  std::vector<std::string> log;  // outlives the devices, which report to it as they go
  Harness h(0.02);
  Device& d = h.addDevice();
  d.addSystem<PhaseProbe>(log);
  GameObject& o = d.createObject("o");
  o.addComponent<Probe>(log, "p");
  EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable"}));
  log.clear();
  h.step();
  EXPECT_EQ(log, (std::vector<std::string>{"sys:input", "sys:network", "p:start", "p:fixed", "sys:fixed", "p:update",
                                           "sys:animate", "p:late", "sys:render", "sys:gui", "sys:end"}));
}

TEST(Frame, FixedStepsFollowTheAccumulator) {
  // Frame durations in, fixed steps of 0.02 s out.
  const struct { std::vector<double> frames; std::vector<int> steps; } cases[] = {
      {{0.02, 0.02, 0.02}, {1, 1, 1}},
      {{0.01, 0.01, 0.01, 0.01}, {0, 1, 0, 1}},
      {{1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60}, {0, 1, 1, 1, 1, 1}},  // 0.1 s: five steps
      {{0.05, 0.05}, {2, 3}},
      {{0.0, -1.0, 0.04}, {0, 0, 2}},
      {{1.0}, {8}},  // a stall runs at most eight steps
  };
  for (const auto& c : cases) {
    FixedStepper s;
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(s.advance(c.frames[i]), c.steps[i]) << "frame " << i;
  }
}

TEST(Frame, TimeScaleAndFrameCount) {
  Harness h(0.1);
  Device& d = h.addDevice();
  h.step(2);
  EXPECT_EQ(d.time().frameCount(), 2);
  EXPECT_NEAR(d.time().time(), 0.2f, 1e-5f);
  d.time().setTimeScale(0.5f);
  h.step();
  EXPECT_NEAR(d.time().deltaTime(), 0.05f, 1e-6f);
  EXPECT_NEAR(d.time().unscaledDeltaTime(), 0.1f, 1e-6f);
  EXPECT_NEAR(d.time().time(), 0.25f, 1e-5f);
  d.time().setTimeScale(0);
  h.step(3);
  EXPECT_NEAR(d.time().time(), 0.25f, 1e-5f);  // frozen, with no fixed steps
}

TEST(Objects, ActiveInHierarchyDrivesEnableAndDisable) {
  std::vector<std::string> log;
  Device d;
  GameObject& parent = d.createObject("parent");
  GameObject& child = d.createObject("child", &parent.transform());
  child.setActive(false);
  child.addComponent<Probe>(log, "c");
  EXPECT_TRUE(log.empty());  // not awake while inactive
  child.setActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c:awake", "c:enable"}));
  log.clear();
  parent.setActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  EXPECT_EQ(log, (std::vector<std::string>{"c:disable"}));
  log.clear();
  child.getComponent<Probe>()->setEnabled(false);
  parent.setActive(true);
  EXPECT_TRUE(log.empty());  // a disabled component stays quiet
  child.getComponent<Probe>()->setEnabled(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c:enable"}));
}

TEST(Objects, TransformsThroughParentChains) {
  Device d;
  GameObject& a = d.createObject("A");
  GameObject& b = d.createObject("B", &a.transform());
  a.transform().setPosition({10, 0, 0});
  a.transform().setRotation(Quat::euler(0, 90, 0));
  a.transform().setLocalScale({2, 2, 2});
  b.transform().setLocalPosition({0, 0, 1});
  const Vec3 p = b.transform().position();
  EXPECT_NEAR(p.x, 12, 1e-4f);
  EXPECT_NEAR(p.z, 0, 1e-4f);
  const Vec3 back = a.transform().inverseTransformPoint(p);
  EXPECT_NEAR(back.z, 1, 1e-4f);
  const Vec3 dir = a.transform().transformDirection(Vec3::forward());
  EXPECT_NEAR(dir.x, 1, 1e-4f);
  EXPECT_NEAR(a.transform().inverseTransformDirection(dir).z, 1, 1e-4f);
  // Reparenting keeps the world pose.
  b.transform().setParent(nullptr);
  EXPECT_NEAR(b.transform().position().x, 12, 1e-4f);
  b.transform().lookAt(Vec3{12, 0, 10});
  EXPECT_NEAR(b.transform().forward().z, 1, 1e-4f);
  // A transform cannot become its own ancestor.
  a.transform().setParent(&b.transform());
  b.transform().setParent(&a.transform());
  EXPECT_EQ(b.transform().parent(), nullptr);
}

TEST(Objects, FindByNamePathAndTag) {
  Device d;
  GameObject& root = d.createObject("_ReferencePoints");
  GameObject& spawns = d.createObject("SpawnPoints", &root.transform());
  GameObject& s1 = d.createObject("TeamASpawn1", &spawns.transform());
  s1.setTag("Respawn");
  EXPECT_EQ(d.find("_ReferencePoints/SpawnPoints/TeamASpawn1"), &s1);
  EXPECT_EQ(d.find("/_ReferencePoints/SpawnPoints"), &spawns);
  EXPECT_EQ(d.find("TeamASpawn1"), &s1);
  EXPECT_EQ(d.find("SpawnPoints/TeamASpawn1"), nullptr);  // paths start at a root
  EXPECT_EQ(root.transform().find("SpawnPoints/TeamASpawn1"), &s1.transform());
  EXPECT_EQ(d.findWithTag("Respawn"), &s1);
  spawns.setActive(false);
  EXPECT_EQ(d.find("TeamASpawn1"), nullptr);  // inactive objects are not found from the device
  EXPECT_EQ(root.transform().find("SpawnPoints/TeamASpawn1"), &s1.transform());  // but are from a transform
  EXPECT_EQ(d.find("nothing/here"), nullptr);
}

TEST(Objects, DestroyAtEndOfFrameOrAfterDelay) {
  std::vector<std::string> log;
  Harness h(0.1);
  Device& d = h.addDevice();
  GameObject& a = d.createObject("a");
  GameObject& child = d.createObject("child", &a.transform());
  child.addComponent<Probe>(log, "c");
  GameObject& b = d.createObject("b");
  Ref<GameObject> ra(&a), rchild(&child), rb(&b);
  d.destroy(&a);
  EXPECT_TRUE(ra.alive());  // still there until the end of the frame
  h.step();
  EXPECT_FALSE(ra.alive());
  EXPECT_FALSE(rchild.alive());  // children go with their parent
  EXPECT_NE(std::find(log.begin(), log.end(), "c:destroy"), log.end());
  d.destroy(&b, 0.35f);
  h.step(3);
  EXPECT_TRUE(rb.alive());
  h.step(1);
  EXPECT_FALSE(rb.alive());
  d.destroy(static_cast<GameObject*>(nullptr));  // harmless
}

TEST(Objects, ComponentsAreFoundByType) {
  std::vector<std::string> log;
  Device d;
  GameObject& a = d.createObject("a");
  GameObject& b = d.createObject("b", &a.transform());
  auto& p = b.addComponent<Probe>(log, "p");
  EXPECT_EQ(a.getComponentInChildren<Probe>(), &p);
  EXPECT_EQ(b.getComponentInParent<Probe>(), &p);
  EXPECT_EQ(a.getComponent<Probe>(), nullptr);
  EXPECT_EQ(d.findObjectOfType<Probe>(), &p);
  b.setActive(false);
  EXPECT_EQ(a.getComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(a.getComponentInChildren<Probe>(true), &p);
}
