/*
 * Checks how a device swaps scenes and builds objects from templates. Scenes are registered first
 * under an index and a name, with a function that fills them, and are then loaded by either key. A
 * load asked for during a frame is applied at its end, while an asynchronous one advances with the
 * frames and reports progress through the returned operation. Bad requests are checked through the
 * device's log, since they leave the current scene in place.
 */
#include <gtest/gtest.h>

#include "platform/core/harness.h"
#include "probe.h"

using namespace sf;

namespace {
void registerScenes(Device& d) {
  // The last value sets how many frames an asynchronous load takes: MainMenu's 5 yields the five
  // progress readings checked below.
  d.registerScene({0, "Splash", [](Device& dev) { dev.createObject("SplashObject"); }, 1});
  d.registerScene({1, "Loader", [](Device& dev) { dev.createObject("LoaderObject"); }, 1});
  d.registerScene({2, "MainMenu", [](Device& dev) { dev.createObject("MenuAll"); }, 5});
}
}  // namespace

TEST(Scenes, SynchronousLoadTakesEffectAtEndOfFrame) {
  Harness h;
  Device& d = h.addDevice();
  registerScenes(d);
  d.loadScene(0);  // outside a frame: at once
  EXPECT_EQ(d.activeSceneIndex(), 0);
  ASSERT_NE(d.find("SplashObject"), nullptr);
  GameObject& kept = d.createObject("ConnectMenu");
  d.dontDestroyOnLoad(kept);
  Ref<GameObject> splash(d.find("SplashObject"));

  struct Loader : Behaviour {
    bool sawOldScene = false;
    void onUpdate() override {
      // Without this check the component, which survives the load, would ask for MainMenu again in
      // every later frame.
      if (device().activeSceneIndex() == 0) {
        device().loadScene("MainMenu");
        sawOldScene = device().find("SplashObject") != nullptr;
      }
    }
  };
  auto& l = kept.addComponent<Loader>();
  h.step();
  EXPECT_TRUE(l.sawOldScene);
  EXPECT_EQ(d.activeSceneIndex(), 2);
  EXPECT_EQ(d.activeSceneName(), "MainMenu");
  EXPECT_FALSE(splash.alive());
  EXPECT_NE(d.find("ConnectMenu"), nullptr);  // kept across the load
  EXPECT_NE(d.find("MenuAll"), nullptr);
}

TEST(Scenes, AsynchronousLoadReportsProgress) {
  Harness h;
  Device& d = h.addDevice();
  registerScenes(d);
  d.loadScene(1);
  auto op = d.loadSceneAsync(2);
  ASSERT_FALSE(op->failed());
  std::vector<float> progress;
  // The cap turns a load that does not finish into a failed size check instead of an endless loop.
  while (!op->isDone() && progress.size() < 20) {
    h.step();
    progress.push_back(op->progress());
  }
  ASSERT_EQ(progress.size(), 5u);
  // Loading fills the range up to 0.9 in equal parts, 0.9 / 5 = 0.18 a frame, so the fourth
  // reading is 0.72. The fifth jumps to 1.0 because the scene is activated in that frame.
  EXPECT_FLOAT_EQ(progress[0], 0.18f);
  EXPECT_FLOAT_EQ(progress[3], 0.72f);
  EXPECT_FLOAT_EQ(progress[4], 1.0f);
  EXPECT_EQ(d.activeSceneIndex(), 2);

  op = d.loadSceneAsync(1);
  // Holds the finished load at 0.9 with the old scene active, however many frames pass, until it
  // is set to true.
  op->allowSceneActivation = false;
  h.step(10);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_EQ(d.activeSceneIndex(), 2);
  op->allowSceneActivation = true;
  h.step();
  EXPECT_EQ(d.activeSceneIndex(), 1);
}

TEST(Scenes, UnknownScenesAndTemplatesAreLoggedNotFatal) {
  Harness h;
  Device& d = h.addDevice();
  registerScenes(d);
  d.loadScene(1);
  d.loadScene(42);
  d.loadScene("Nowhere");
  auto op = d.loadSceneAsync(99);
  EXPECT_TRUE(op->failed());
  // A failed operation also counts as done, so a loop that waits on isDone ends.
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(d.instantiate("NoSuchTemplate"), nullptr);
  // Runs a frame so that a load wrongly queued by the bad requests would show up as a changed
  // scene.
  h.step();
  EXPECT_EQ(d.activeSceneIndex(), 1);
  EXPECT_TRUE(d.log().contains("Scene with build index 42 couldn't be loaded: it is not registered."));
  EXPECT_TRUE(d.log().contains("Scene 'Nowhere' couldn't be loaded: it is not registered."));
  EXPECT_TRUE(d.log().contains("Template 'NoSuchTemplate' does not exist; nothing was created."));
}

TEST(Templates, InstanceIsPlacedBeforeItWakes) {
  std::vector<std::string> log;
  Harness h;
  Device& d = h.addDevice();
  struct AwakePos : Behaviour {
    Vec3 seen;
    void onAwake() override { seen = transform().position(); }
  };
  d.registerTemplate({"C4Box", [&](GameObject& root) {
                        root.setTag("C4Box");
                        root.addComponent<AwakePos>();
                        d.createObject("Light", &root.transform());
                      }});
  GameObject* box = d.instantiate("C4Box", {1, 2, 3}, Quat::euler(0, 90, 0));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->name(), "C4Box(Clone)");
  // Awake stored the position it saw, so this fails if the instance woke at the origin and was
  // moved afterwards.
  EXPECT_EQ(box->getComponent<AwakePos>()->seen, (Vec3{1, 2, 3}));
  EXPECT_NE(box->transform().find("Light"), nullptr);
  EXPECT_EQ(d.find("C4Box(Clone)"), box);
  d.destroy(box);
  EXPECT_EQ(d.find("C4Box(Clone)"), nullptr);  // pending destruction is no longer found
}
