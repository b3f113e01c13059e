// Lookups by type, name, path and tag and the cached active-in-hierarchy state, checked against a
// brute-force walk of the scene after every step of seeded random edits (creation, components,
// activation, re-parenting, renaming, tags, destruction, frames, a level load).

#include <gtest/gtest.h>

#include <random>

#include "platform/core/device.h"

using namespace sf;

namespace {

// Not derived from Component, so looking it up by type needs a cast across to another base, not
// just a match on the component's class.
struct Listener {
  virtual ~Listener() = default;
  virtual void heard() = 0;
};
// Records its updates, so a frame's walk over the behaviours can be checked.
struct Walker : Behaviour {
  // Both lists belong to the Scene and are set by Scene::watch; while they are null nothing is
  // recorded.
  std::vector<const Walker*>* updates = nullptr;
  std::vector<const Walker*>* lateUpdates = nullptr;
  void onUpdate() override {
    if (updates) updates->push_back(this);
  }
  void onLateUpdate() override {
    if (lateUpdates) lateUpdates->push_back(this);
  }
};
// Must be found as a Walker, a Behaviour and a Listener alike.
struct Runner : Walker, Listener {
  int count = 0;
  void heard() override { ++count; }
};
struct Marker : Component {};
// Adds a marker to another object when it wakes, as builders of UI do.
struct Spawner : Behaviour {
  Ref<GameObject> target;
  void onAwake() override {
    // The target may be null, destroyed or waiting for destruction by the time this object wakes.
    if (GameObject* t = target.get(); t && t->isAlive() && !t->pendingDestroy()) t->addComponent<Marker>();
  }
};

// Works out the active state from scratch by climbing to the root: one inactive ancestor is enough
// to make the object inactive. It never reads the cached state it is compared with.
bool walkActive(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (!t->gameObject().activeSelf()) return false;
  return true;
}

// The reference answer for lookups by type: objects in order of creation, and on each object its
// components in their own order. Lookups are compared with this list element by element, so a
// right set in the wrong order fails too.
template <class T>
std::vector<T*> bruteForce(const std::vector<Ref<GameObject>>& created) {
  std::vector<T*> out;
  for (const auto& r : created) {
    GameObject* o = r.get();
    if (!o || o->pendingDestroy() || !walkActive(*o)) continue;
    for (const auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->isAlive()) out.push_back(t);
  }
  return out;
}

// With only three values for names and tags, many objects share one, and the lookups have to pick
// the right one among duplicates.
constexpr const char* kNames[] = {"a", "b", "Untagged"};

// Applies random edits to a device and keeps its own record of each object and walker made, as the
// reference to check the device against. The records are Refs, whose get() is tested for null
// before use, so destroyed entries can stay in the lists without upsetting the order. All choices
// come from the seeded generator, so a failing seed can be replayed.
class Scene {
 public:
  explicit Scene(std::uint64_t seed) : rng_(seed) {
    d_.registerScene({0, "Empty", {}, 1});
    // Objects made by a level load must enter the record as well. The callback holds this pointer,
    // so a Scene must stay where it was constructed.
    d_.registerScene({1, "Rooms", [this](Device& dev) { created_.emplace_back(&dev.createObject("room")); }, 1});
  }

  void randomEdit() {
    std::vector<GameObject*> live;
    for (const auto& r : created_)
      if (GameObject* o = r.get(); o && !o->pendingDestroy()) live.push_back(o);
    // With no live object pick(1) can only give 0, creation, which is the one case that does
    // without o.
    const int op = pick(live.empty() ? 1 : 15);
    GameObject* o = live.empty() ? nullptr : live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
    GameObject* other = live.empty() ? nullptr : live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
    switch (op) {
      case 0: {
        Transform* parent = other && pick(2) ? &other->transform() : nullptr;
        created_.emplace_back(&d_.createObject(kNames[pick(3)], parent));
        break;
      }
      case 1: watch(o->addComponent<Walker>()); break;
      case 2: watch(o->addComponent<Runner>()); break;
      case 3: o->addComponent<Marker>(); break;
      // The target is set after addComponent returns, so a wake inside that call finds it null;
      // only a later wake can add a marker.
      case 4: o->addComponent<Spawner>().target = other; break;
      case 5: o->setActive(!o->activeSelf()); break;
      // One time in three the object becomes a root. The other object is drawn independently and
      // may be o itself or one of its descendants; walkActive ends only if parent chains stay free
      // of cycles.
      case 6: o->transform().setParent(pick(3) ? &other->transform() : nullptr, pick(2) != 0); break;
      case 7: d_.destroy(o); break;
      case 8:
        if (!o->components().empty())
          d_.destroy(o->components()[static_cast<size_t>(pick(static_cast<int>(o->components().size())))].get());
        break;
      case 9:
        for (const auto& c : o->components()) c->setEnabled(!c->enabled());
        break;
      case 10: frameChecked(); break;
      case 11:
        // Loads are kept rare, since they can clear the scene: 1 in 15 times 1 in 20 is about one
        // edit in 300, or roughly one load for each seed.
        if (pick(20) == 0) {
          if (pick(2)) d_.dontDestroyOnLoad(*o);
          d_.loadScene(pick(2));
        }
        break;
      case 12: o->transform().detachChildren(); break;
      case 13: o->setName(kNames[pick(3)]); break;
      case 14: o->setTag(kNames[pick(3)]); break;
      default: break;
    }
  }

  void watch(Walker& w) {
    w.updates = &updates_;
    w.lateUpdates = &lateUpdates_;
    walkers_.emplace_back(&w);
  }

  // Every live, enabled walker on an active object updates, in the order they were added (none
  // of them changes the scene in its callbacks).
  void frameChecked() {
    // Collected before the frame runs, so it describes the scene the frame starts from.
    std::vector<const Walker*> expected;
    for (const auto& r : walkers_)
      if (Walker* w = r.get(); w && w->isActiveAndEnabled()) expected.push_back(w);
    updates_.clear();
    lateUpdates_.clear();
    d_.frame(1.0 / 60);
    EXPECT_EQ(updates_, expected);
    EXPECT_EQ(lateUpdates_, expected);
  }

  void expectConsistent() {
    // Objects waiting for destruction are checked here too; the lookups below leave them out.
    for (const auto& r : created_)
      if (GameObject* o = r.get()) ASSERT_EQ(o->activeInHierarchy(), walkActive(*o)) << o->instanceId();
    EXPECT_EQ(d_.findObjectsOfType<Walker>(), bruteForce<Walker>(created_));
    EXPECT_EQ(d_.findObjectsOfType<Runner>(), bruteForce<Runner>(created_));
    EXPECT_EQ(d_.findObjectsOfType<Marker>(), bruteForce<Marker>(created_));
    EXPECT_EQ(d_.findObjectsOfType<Behaviour>(), bruteForce<Behaviour>(created_));
    EXPECT_EQ(d_.findObjectsOfType<Listener>(), bruteForce<Listener>(created_));
    const auto markers = bruteForce<Marker>(created_);
    EXPECT_EQ(d_.findObjectOfType<Marker>(), markers.empty() ? nullptr : markers.front());
    // By name, path and tag.
    for (const char* key : kNames) {
      std::vector<GameObject*> named, tagged;
      for (const auto& r : created_)
        if (GameObject* o = r.get(); o && !o->pendingDestroy() && walkActive(*o)) {
          if (o->name() == key) named.push_back(o);
          if (o->tag() == key) tagged.push_back(o);
        }
      EXPECT_EQ(d_.find(key), named.empty() ? nullptr : named.front()) << key;
      EXPECT_EQ(d_.findWithTag(key), tagged.empty() ? nullptr : tagged.front()) << key;
      EXPECT_EQ(d_.findObjectsWithTag(key), tagged) << key;
      for (const char* child : kNames) {
        const std::string path = std::string(key) + "/" + child;
        // The first root with this name that has an active child of the wanted name wins. A root
        // without one does not end the search, so a later root of the same name can still match.
        GameObject* expected = nullptr;
        for (const auto& r : created_)
          if (GameObject* o = r.get(); o && !expected && !o->pendingDestroy() && !o->transform().parent() &&
                                       o->name() == key)
            if (Transform* t = o->transform().find(child); t && walkActive(t->gameObject()))
              expected = &t->gameObject();
        EXPECT_EQ(d_.find(path), expected) << path;
      }
    }
    // The typed walk visits what the walk over every behaviour does, in the same order.
    std::vector<Listener*> typed, all;
    d_.forEachActiveBehaviourOfType<Listener>([&](Listener& l) { typed.push_back(&l); });
    d_.forEachActiveBehaviour([&](Behaviour& b) {
      if (auto* l = dynamic_cast<Listener*>(&b)) all.push_back(l);
    });
    EXPECT_EQ(typed, all);
    // Lookups on one object agree with casts too.
    for (const auto& r : created_)
      if (GameObject* o = r.get(); o && o->isAlive()) {
        // Activity plays no part here: the first live listener counts even on an inactive object.
        Listener* first = nullptr;
        for (const auto& c : o->components())
          if (auto* l = dynamic_cast<Listener*>(c.get()); l && c->isAlive() && !first) first = l;
        ASSERT_EQ(o->getComponent<Listener>(), first);
      }
  }

 private:
  // Uniform over 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937_64 rng_;
  Device d_;
  std::vector<Ref<GameObject>> created_;
  std::vector<Ref<Walker>> walkers_;
  std::vector<const Walker*> updates_, lateUpdates_;
};

}  // namespace

TEST(Lookups, AgreeWithAWalkOfTheSceneThroughRandomEdits) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scene scene(seed);
    // The first lookups come late, after the registries' types already have components.
    for (int i = 0; i < 30; ++i) scene.randomEdit();
    for (int i = 0; i < 300; ++i) {
      scene.randomEdit();
      scene.expectConsistent();
      // A failed ASSERT only leaves expectConsistent, so the test has to stop itself here. Failed
      // EXPECTs let the run go on.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}
