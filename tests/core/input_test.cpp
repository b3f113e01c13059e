/*
 * Exercises the platform core: keys, touches and the mouse, random numbers, device settings and
 * pictures. Input is queued first and read after a step, because a step makes the queued events
 * visible and states such as "key went down" last a single frame. Tests that need no frames build
 * a Device or Random directly, and no test shares state with another.
 */
#include <gtest/gtest.h>

#include "platform/core/harness.h"

using namespace sf;

TEST(Input, KeyDownHeldUpAcrossFrames) {
  Harness h;
  Device& d = h.addDevice();
  // The 2 is how many frames the key stays down: frame 1 reports down and held, frame 2 only held,
  // frame 3 up.
  h.tapKey(d, Key::Tab, 2);
  h.step();
  EXPECT_TRUE(d.input().getKeyDown(Key::Tab));
  EXPECT_TRUE(d.input().getKey(Key::Tab));
  h.step();
  EXPECT_FALSE(d.input().getKeyDown(Key::Tab));
  EXPECT_TRUE(d.input().getKey(Key::Tab));
  h.step();
  EXPECT_TRUE(d.input().getKeyUp(Key::Tab));
  EXPECT_FALSE(d.input().getKey(Key::Tab));
}

TEST(Input, TouchPhasesAndFingerIds) {
  Harness h;
  Device& d = h.addDevice();
  Input& in = d.input();
  auto phaseOf = [&](int finger) -> std::string {
    for (const Touch& t : in.touches())
      if (t.fingerId == finger) {
        // Indexed by the enum's value, so the names must stay in the order of TouchPhase.
        const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
        return names[static_cast<int>(t.phase)];
      }
    return "none";
  };
  in.queueTouch(3, TouchPhase::Began, {100, 100});
  h.step();
  EXPECT_EQ(phaseOf(3), "began");
  in.queueTouch(7, TouchPhase::Began, {800, 300});
  in.queueTouch(3, TouchPhase::Moved, {110, 95});
  h.step();
  EXPECT_EQ(phaseOf(3), "moved");
  EXPECT_EQ(phaseOf(7), "began");
  // Finger 3 went from (100, 100) to (110, 95). It began first and so is still at index 0 after
  // finger 7 joins.
  EXPECT_EQ(in.touches()[0].deltaPosition, (Vec2{10, -5}));
  // Nothing is queued for this frame, so a finger that is still down turns stationary.
  h.step();
  EXPECT_EQ(phaseOf(3), "stationary");
  in.queueTouch(3, TouchPhase::Ended, {110, 95});
  in.queueTouch(7, TouchPhase::Canceled, {800, 300});
  h.step();
  EXPECT_EQ(phaseOf(3), "ended");
  EXPECT_EQ(phaseOf(7), "canceled");
  // Ended and canceled touches are shown for one frame and are gone in the next.
  h.step();
  EXPECT_EQ(in.touchCount(), 0);
  // A tap inside one frame still shows its begin, then its end.
  in.queueTouch(1, TouchPhase::Began, {5, 5});
  in.queueTouch(1, TouchPhase::Ended, {5, 5});
  h.step();
  EXPECT_EQ(phaseOf(1), "began");
  h.step();
  EXPECT_EQ(phaseOf(1), "ended");
  // Moves of an unknown finger are ignored.
  in.queueTouch(9, TouchPhase::Moved, {1, 1});
  h.step(2);
  EXPECT_EQ(in.touchCount(), 0);
}

TEST(Input, MouseCanActAsOneTouch) {
  Harness h;
  Device& d = h.addDevice();
  d.input().setMouseActsAsTouch(true);
  d.input().queueMouseButton(0, true, {50, 60});
  h.step();
  ASSERT_EQ(d.input().touchCount(), 1);
  EXPECT_EQ(d.input().touches()[0].phase, TouchPhase::Began);
  // The button is still down, so the move from x = 50 to 70 continues the touch and also shows as
  // a mouse delta of 20.
  d.input().queueMouseMove({70, 60});
  h.step();
  EXPECT_EQ(d.input().touches()[0].phase, TouchPhase::Moved);
  EXPECT_EQ(d.input().mouseDelta(), (Vec2{20, 0}));
}

// The int overload leaves out its upper bound, while the float overload may return it.
TEST(Random, RangeRules) {
  Random r(7);
  bool sawLow = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = r.range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);  // upper bound excluded
    sawLow |= v == 0;
    const float f = r.range(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawLow);
  // An empty or reversed range returns the first argument.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(5, 2), 5);
  // Equal seeds must give equal sequences.
  Random a(42), b(42);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.nextU64(), b.nextU64());
}

// The loopback entry does not count as a connection. The second and third lists differ only in
// eth0's first flag, and that alone changes the answer.
TEST(Device, ReachabilityFromInterfacesAndOverride) {
  EXPECT_EQ(reachabilityFromInterfaces({{"lo", true, true, true}}), Reachability::NotReachable);
  EXPECT_EQ(reachabilityFromInterfaces({{"lo", true, true, true}, {"eth0", false, false, true}}),
            Reachability::NotReachable);
  EXPECT_EQ(reachabilityFromInterfaces({{"lo", true, true, true}, {"eth0", true, false, true}}),
            Reachability::ViaLocalAreaNetwork);
  // The real machine's answer agrees with its own interface list.
  EXPECT_EQ(Device().internetReachability(), reachabilityFromInterfaces(listNetworkInterfaces()));
  DeviceConfig cfg;
  cfg.reachabilityOverride = Reachability::NotReachable;
  EXPECT_EQ(Device(cfg).internetReachability(), Reachability::NotReachable);
}

TEST(Device, QualityLevelsAndScreen) {
  Device d;
  EXPECT_EQ(d.quality().count(), 6);
  EXPECT_EQ(d.quality().level(), 3);
  // Six levels are numbered 0 to 5, so 99 is clamped to 5.
  d.quality().setLevel(99);
  EXPECT_EQ(d.quality().level(), 5);
  int changes = 0;
  d.screen().setOnChange([&](int, int, bool) { ++changes; });
  d.screen().setResolution(1000, 562, true);
  // A zero width changes nothing and does not call the callback, hence one change in total.
  d.screen().setResolution(0, 100, true);  // ignored
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(d.screen().width(), 1000);
}

TEST(Assets, PicturesByNameWithPngRoundTrip) {
  Harness h;
  Device& d = h.addDevice();
  auto pic = Picture::make("dot", 2, 2, {255, 0, 0, 255});
  // A half-transparent pixel shows that colour is not scaled by alpha on the way: blue would then
  // come back near 128 instead of 255.
  pic->setPixel(1, 1, {0, 0, 255, 128});
  std::string err;
  const auto file = h.tempRoot() / "dot.png";
  ASSERT_TRUE(savePng(*pic, file, &err)) << err;
  auto back = loadPng(file, &err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(back->pixel(1, 1), (Color32{0, 0, 255, 128}));
  d.assets().add(pic);
  EXPECT_EQ(d.assets().picture("dot"), pic);
  EXPECT_EQ(d.assets().picture("missing"), nullptr);
  // A second request for the same missing name adds no second line to the log.
  d.assets().picture("missing");
  EXPECT_EQ(d.log().count("Picture 'missing' does not exist."), 1u);
  EXPECT_EQ(loadPng(h.tempRoot() / "nope.png", &err), nullptr);
}
