/*
 * Pins down the runtime's rules by building small object trees, running frames and comparing the
 * results. Tests that depend on elapsed time drive a Harness, which advances its devices by a set
 * duration per step; the others use a bare Device. Callback order is read from a shared log,
 * cleared between stages so that a comparison covers only the latest action. Destruction is
 * observed through Ref, because a plain reference would dangle once the object is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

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
  // The frame lasts 0.02 s, exactly one fixed step, so each fixed entry appears once. Start was
  // held back when the component was added and now comes before its first fixed step.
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
    // A new stepper per case keeps leftover time from leaking into the next one. Within a case it
    // carries over: 0.05 gives two steps and leaves 0.01, so the next 0.05 makes 0.06 and gives
    // three.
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
  // The scale affects only later frames: the 0.2 s already counted stay, and the next 0.1 s frame
  // adds 0.05, giving 0.25. The unscaled delta still reads 0.1.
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
  // Deactivated before the component is added; on an active object, awake and enable would be
  // logged during addComponent.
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
  // The parent is still inactive, so the component has already had its disable callback and
  // switching it off logs nothing more. Enable needs both the component's own flag and an active
  // hierarchy, which is why activating the parent alone stays silent.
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
  // Local (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0), then moved
  // by 10, giving x = 12.
  EXPECT_NEAR(p.x, 12, 1e-4f);
  EXPECT_NEAR(p.z, 0, 1e-4f);
  const Vec3 back = a.transform().inverseTransformPoint(p);
  EXPECT_NEAR(back.z, 1, 1e-4f);
  // Directions take the rotation but not the scale: forward becomes x = 1 here, not 2.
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
  // A is now a child of B, so this call would close a loop. It is refused and leaves B a root.
  b.transform().setParent(&a.transform());
  EXPECT_EQ(b.transform().parent(), nullptr);
}

// World poses are cached per transform; after any edit anywhere in a tree (local values, world
// setters, re-parenting, a parent destroyed) every transform must still read what its parent
// chain of local values gives, and its version must move whenever its pose did. Each step reads
// only some of them, so clean and stale poses mix in one tree as they do in a frame.
TEST(Objects, CachedWorldPosesFollowEveryChangeAbove) {
  // The reference answer: multiplies local matrices from the transform up to its root on every
  // call, parent on the left, and uses no cached world pose.
  auto chain = [](const Transform& t) {
    Mat4 m = Mat4::trs(t.localPosition(), t.localRotation(), t.localScale());
    for (const Transform* p = t.parent(); p; p = p->parent())
      m = Mat4::trs(p->localPosition(), p->localRotation(), p->localScale()) * m;
    return m;
  };
  // Fixed seeds make each run repeatable, and the seed and step in a failure message identify the
  // edit that led to it.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    Device d;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    auto value = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 1000) / 999.0f; };
    std::vector<Ref<GameObject>> objects;
    for (int i = 0; i < 12; ++i) {
      // The parent is picked among objects already created (index below i), so the starting tree
      // has one root and no loops.
      Transform* parent = i == 0 ? nullptr : &objects[static_cast<size_t>(pick(i))]->transform();
      objects.emplace_back(&d.createObject("o" + std::to_string(i), parent));
    }
    std::vector<Mat4> seen(objects.size());
    std::vector<std::uint64_t> versions(objects.size());
    for (int step = 0; step < 200; ++step) {
      std::vector<Transform*> live;
      for (auto& o : objects)
        if (o) live.push_back(&o->transform());
      // The list is not empty here: a destroyed transform has a parent that survives it, so at
      // least one object remains and pick does not divide by zero.
      Transform& t = *live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
      const Vec3 v{value(-5, 5), value(-5, 5), value(-5, 5)};
      switch (pick(8)) {
        case 0: t.setLocalPosition(v); break;
        case 1: t.setLocalRotation(Quat::euler(v * 30.0f)); break;
        case 2: t.setLocalScale({value(0.5f, 2), value(0.5f, 2), value(0.5f, 2)}); break;
        case 3: t.setPosition(v); break;
        case 4: t.setRotation(Quat::euler(v * 30.0f)); break;
        // The new parent may be the transform itself or one of its descendants. Such a request has
        // to be refused, or the walk up the parents in chain would not end. The second argument is
        // drawn at random so that both settings are covered.
        case 5: t.setParent(live[static_cast<size_t>(pick(static_cast<int>(live.size())))], pick(2) == 0); break;
        case 6: t.setParent(nullptr); break;
        case 7:
          if (live.size() > 6 && t.parent()) {
            d.destroy(&t.gameObject());
            // Destruction waits for the end of a frame, so a zero-length frame is run to make the
            // Refs of the whole subtree go dead before the checks below.
            d.frame(0.0);
          }
          break;
      }
      for (size_t i = 0; i < objects.size(); ++i) {
        // About a third of the live objects are left unread, which keeps their caches stale across
        // several edits. On every fifth step (step % 5 == 4) all of them are read.
        if (!objects[i] || (step % 5 != 4 && pick(3) == 0)) continue;
        const Transform& o = objects[i]->transform();
        // Read before the matrix is asked for, so the version must reflect a change above on its
        // own, without a pose read to refresh it first.
        const std::uint64_t version = o.worldVersion();
        const Mat4 want = chain(o), got = o.localToWorldMatrix();
        bool moved = false;
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) {
            // The first index is the column, so m[3] holds the translation and m[3][0] is the
            // world x used below.
            ASSERT_NEAR(got.m[c][r], want.m[c][r], 1e-3f) << "seed " << seed << " step " << step << " object " << i;
            moved = moved || seen[i].m[c][r] != got.m[c][r];
          }
        const Vec3 p = o.position();
        EXPECT_NEAR(p.x, want.m[3][0], 1e-3f);
        EXPECT_NEAR(o.transformPoint(Vec3::one()).y, want.transformPoint(Vec3::one()).y, 1e-3f);
        Quat q = o.localRotation();
        for (const Transform* a = o.parent(); a; a = a->parent()) q = a->localRotation() * q;
        // A quaternion and its negation are the same rotation, so the dot product may be 1 or -1;
        // its absolute value accepts both.
        EXPECT_NEAR(std::fabs(Quat::dot(o.rotation(), q)), 1.0f, 1e-3f);
        // One direction only: a changed pose needs a new version, but a new version without a
        // change is allowed. Step 0 is left out because seen still holds default matrices, not
        // earlier readings.
        if (moved && step > 0) EXPECT_NE(version, versions[i]) << "seed " << seed << " step " << step;
        // Stored only when the object is read, so the next comparison spans every edit since this
        // reading, not just the last step.
        seen[i] = got;
        versions[i] = version;
      }
    }
  }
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
  // Only the middle object is switched off. Its child keeps its own active flag but is inactive in
  // the hierarchy, which is enough to hide it from the device's search.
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
  // The Refs are taken while the objects live; after the step below, a and child dangle and only
  // the Refs may be asked about them.
  Ref<GameObject> ra(&a), rchild(&child), rb(&b);
  d.destroy(&a);
  EXPECT_TRUE(ra.alive());  // still there until the end of the frame
  h.step();
  EXPECT_FALSE(ra.alive());
  EXPECT_FALSE(rchild.alive());  // children go with their parent
  EXPECT_NE(std::find(log.begin(), log.end(), "c:destroy"), log.end());
  // At 0.1 s a frame, three steps reach 0.3 s, short of the 0.35 s delay; the fourth reaches 0.4 s
  // and the object goes.
  d.destroy(&b, 0.35f);
  h.step(3);
  EXPECT_TRUE(rb.alive());
  h.step(1);
  EXPECT_FALSE(rb.alive());
  d.destroy(static_cast<GameObject*>(nullptr));  // harmless
}

// A dereferenced Ref to a destroyed (or never set) object throws a DeadRefError naming the
// type, whatever the build's asserts; a living one reaches its object.
TEST(Objects, DereferencingADeadRefThrowsNamingTheType) {
  Harness h(0.1);
  Device& d = h.addDevice();
  GameObject& a = d.createObject("a");
  Ref<GameObject> ref(&a);
  EXPECT_EQ(ref->name(), "a");
  EXPECT_EQ(&*ref, &a);
  d.destroy(&a);
  h.step();
  // Covers both ways to be dead: a target that was destroyed and a Ref that had no target. The two
  // must give the same message.
  for (const Ref<GameObject>& dead : {ref, Ref<GameObject>()}) {
    try {
      (void)dead->name();
      ADD_FAILURE() << "no DeadRefError";
    } catch (const DeadRefError& e) {
      EXPECT_STREQ(e.what(), "dereferencing a destroyed sf::GameObject");
    }
    EXPECT_THROW((void)*dead, DeadRefError);
  }
}

TEST(Objects, ComponentsAreFoundByType) {
  std::vector<std::string> log;
  Device d;
  GameObject& a = d.createObject("a");
  GameObject& b = d.createObject("b", &a.transform());
  auto& p = b.addComponent<Probe>(log, "p");
  EXPECT_EQ(a.getComponentInChildren<Probe>(), &p);
  // The upward search starts at the object itself: the probe sits on b, not on its parent.
  EXPECT_EQ(b.getComponentInParent<Probe>(), &p);
  EXPECT_EQ(a.getComponent<Probe>(), nullptr);
  EXPECT_EQ(d.findObjectOfType<Probe>(), &p);
  b.setActive(false);
  EXPECT_EQ(a.getComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(a.getComponentInChildren<Probe>(true), &p);
}
