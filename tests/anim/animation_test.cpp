/*
 * Tests keyframe curves, clips and the Animation component by comparing sampled values with ones
 * worked out by hand. Most cases build small clips, add them to a rig of named bones, start or
 * fade states, and then read the bones back. advance() moves time and weights on before posing,
 * while sample() poses from the states as they stand, which lets a test set weights and times
 * directly. The last test plays one script on an eager and a lazy rig and expects identical bones.
 */
#include "platform/anim/animation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/device.h"

namespace sf {
namespace {

constexpr float kEps = 1e-4f;

// Rig
//   Hips ─ Spine ─ Arm
//        └ Leg
struct Rig {
  // Declared first because the references below are initialised from objects it creates, and
  // members are initialised in declaration order.
  Device device;
  GameObject& root;
  GameObject& hips;
  GameObject& spine;
  GameObject& arm;
  GameObject& leg;
  Animation& anim;
  Rig()
      : root(device.createObject("Rig")),
        hips(device.createObject("Hips", &root.transform())),
        spine(device.createObject("Spine", &hips.transform())),
        arm(device.createObject("Arm", &spine.transform())),
        leg(device.createObject("Leg", &hips.transform())),
        anim(root.addComponent<Animation>()) {
    // Keeps the first added clip from starting by itself, so a test sees just the states it
    // starts.
    anim.playAutomatically = false;
  }
  float legX() const { return leg.transform().localPosition().x; }
};

// A clip holding `bone` at local x = value.
std::shared_ptr<AnimationClip> hold(const std::string& name, const std::string& bone, float value, float length = 1) {
  // The length is passed explicitly because the single key at time 0 gives the clip no duration of
  // its own.
  auto c = std::make_shared<AnimationClip>(name, length);
  c->move(bone, 0, {value, 0, 0});
  return c;
}

// A clip moving the leg linearly from x = 0 to x = 10 over one second.
std::shared_ptr<AnimationClip> ramp(WrapMode mode) {
  // No length is given, so it comes from the last key, one second. With linear interpolation the
  // leg's x is ten times the clip time, which lets tests read the time off the bone.
  auto c = std::make_shared<AnimationClip>("ramp");
  c->move("Leg", 0, {0, 0, 0}).move("Leg", 1, {10, 0, 0});
  c->setInterpolation(Interpolation::Linear);
  c->setWrapMode(mode);
  return c;
}

// The smooth value at 0.25 is 10 * 0.25² * (3 - 2 * 0.25) = 1.5625. Step holds the earlier key
// right up to the next one, hence 0 at 0.99 and 10 at 1.
TEST(AnimationCurve, InterpolationModesThroughThreeKeys) {
  struct Case {
    Interpolation mode;
    float time;
    float expected;
  };
  // Keys (0, 0), (1, 10), (2, 0). Smooth: flat tangents at every key here, so the segments
  // are smoothsteps; it passes through the keys and holds outside them.
  const Case cases[] = {
      {Interpolation::Linear, 0.5f, 5.0f},   {Interpolation::Linear, 1.5f, 5.0f},
      {Interpolation::Step, 0.99f, 0.0f},    {Interpolation::Step, 1.0f, 10.0f},
      {Interpolation::Smooth, 0.25f, 1.5625f}, {Interpolation::Smooth, 1.0f, 10.0f},
      {Interpolation::Smooth, -1.0f, 0.0f},  {Interpolation::Smooth, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Vec3Curve curve;
    curve.interpolation = c.mode;
    curve.addKey(2, {0, 0, 0});  // out of order on purpose
    curve.addKey(0, {0, 0, 0});
    curve.addKey(1, {10, 0, 0});
    EXPECT_NEAR(curve.evaluate(c.time).x, c.expected, kEps) << "mode " << int(c.mode) << " t " << c.time;
  }
}

TEST(AnimationCurve, SmoothTangentsFollowNeighbours) {
  Vec3Curve curve;
  curve.addKey(0, {0, 0, 0});
  curve.addKey(1, {1, 0, 0});
  curve.addKey(2, {2, 0, 0});
  // The middle key's tangent is its neighbours' slope (1); the last key's is flat, so the
  // last segment runs ahead of the straight line and eases into its end.
  EXPECT_NEAR(curve.evaluate(1.5f).x, 1.625f, kEps);
  // The first segment mirrors the last: it leaves a flat tangent and arrives with slope 1, so
  // halfway it lags the straight line by 0.125.
  EXPECT_NEAR(curve.evaluate(0.5f).x, 0.375f, kEps);
  EXPECT_NEAR(curve.evaluate(1.0f).x, 1.0f, kEps);
}

// From 170 to -170 degrees is 20 degrees through 180. The two quaternions have a negative dot
// product, so blending them without flipping one would pass through the identity, half a turn away
// from the expected middle.
TEST(AnimationCurve, RotationsTakeTheShortWayRound) {
  for (Interpolation mode : {Interpolation::Linear, Interpolation::Smooth}) {
    QuatCurve curve;
    curve.interpolation = mode;
    curve.addKey(0, Quat::euler(0, 170, 0));
    curve.addKey(1, Quat::euler(0, -170, 0));
    EXPECT_LT(Quat::angle(curve.evaluate(0.5f), Quat::euler(0, 180, 0)), 0.5f) << int(mode);
    EXPECT_LT(Quat::angle(curve.evaluate(0.0f), Quat::euler(0, 170, 0)), 0.01f);
  }
}

// The length is the latest key over all bones, here Y's at 1.5 and not X's at 0.25, until
// setLength() replaces it.
TEST(AnimationClip, LengthIsGivenOrLastKey) {
  AnimationClip a("a");
  a.move("X", 0.25f, {}).rotate("Y", 1.5f, Vec3{0, 0, 0});
  EXPECT_FLOAT_EQ(a.length(), 1.5f);
  a.setLength(2);
  EXPECT_FLOAT_EQ(a.length(), 2.0f);
}

// Five steps are 1.25 s. Loop wraps that to 0.25 and gives 2.5, while PingPong is on its way back
// at 0.75 and gives 7.5. After nine steps, 2.25 s, both are at 0.25 again. ClampForever holds the
// end pose but still counts as playing, unlike Once.
TEST(AnimationWrap, ModesSampledAfterSteps) {
  struct Case {
    WrapMode mode;
    int steps;  // of 0.25 s
    float legX;
    bool playing;
  };
  const Case cases[] = {
      {WrapMode::Once, 2, 5.0f, true},
      {WrapMode::Once, 4, 10.0f, false},  // ends on the end pose, then stops
      {WrapMode::Once, 6, 10.0f, false},  // a stopped state leaves the bone alone
      {WrapMode::Loop, 5, 2.5f, true},
      {WrapMode::Loop, 9, 2.5f, true},
      {WrapMode::PingPong, 5, 7.5f, true},
      {WrapMode::PingPong, 9, 2.5f, true},
      {WrapMode::ClampForever, 7, 10.0f, true},
  };
  for (const Case& c : cases) {
    // A new rig for each case, since the bone pose and the state's time would carry over.
    Rig rig;
    rig.anim.addClip(ramp(c.mode));
    ASSERT_TRUE(rig.anim.play("ramp"));
    for (int i = 0; i < c.steps; ++i) rig.anim.advance(0.25f);
    EXPECT_NEAR(rig.legX(), c.legX, kEps) << "mode " << int(c.mode) << " steps " << c.steps;
    EXPECT_EQ(rig.anim.isPlaying("ramp"), c.playing) << "mode " << int(c.mode) << " steps " << c.steps;
  }
}

// The clip's Default mode becomes Once on its state. The fourth step reaches the end and stops the
// state, and the fifth must leave it rewound at 0, so playing it again starts from the beginning:
// one step gives 2.5.
TEST(AnimationWrap, FinishedOnceStateIsRewoundAndRestartsOnPlay) {
  Rig rig;
  AnimationState& s = rig.anim.addClip(ramp(WrapMode::Default));
  EXPECT_EQ(s.wrapMode, WrapMode::Once);
  rig.anim.play("ramp");
  for (int i = 0; i < 5; ++i) rig.anim.advance(0.25f);
  EXPECT_FALSE(s.enabled);
  EXPECT_FLOAT_EQ(s.time, 0.0f);
  rig.anim.play("ramp");
  rig.anim.advance(0.25f);
  EXPECT_NEAR(rig.legX(), 2.5f, kEps);
}

// Weights are divided by their sum: 1 and 3 give (1 * 1 + 3 * 3) / 4 = 2.5, and 0.1 and 0.3 give
// the same. A lone weight of 0.2 still produces the full pose.
TEST(AnimationBlend, SameLayerStatesBlendByNormalisedWeights) {
  struct Case {
    float wa, wb, expected;
  };
  // A holds x = 1, B holds x = 3.
  const Case cases[] = {{1, 3, 2.5f}, {1, 1, 2.0f}, {0.1f, 0.3f, 2.5f}, {0.2f, 0, 1.0f}};
  for (const Case& c : cases) {
    Rig rig;
    AnimationState& a = rig.anim.addClip(hold("A", "Leg", 1));
    AnimationState& b = rig.anim.addClip(hold("B", "Leg", 3));
    // Enabled by hand because play() would stop the other state of the same layer.
    a.enabled = b.enabled = true;
    a.weight = c.wa;
    b.weight = c.wb;
    rig.anim.sample();
    EXPECT_NEAR(rig.legX(), c.expected, kEps) << c.wa << " " << c.wb;
  }
}

// The upper layer is mixed over the lower by its own weight: at 0.25 the leg is at 1 + 0.25 * (3 -
// 1) = 1.5. A weight of 2 acts as 1, so the result never overshoots 3.
TEST(AnimationBlend, HigherLayersOverrideByTheirWeight) {
  struct Case {
    float upperWeight, expected;
  };
  const Case cases[] = {{1.0f, 3.0f}, {0.5f, 2.0f}, {0.25f, 1.5f}, {2.0f, 3.0f}};
  for (const Case& c : cases) {
    Rig rig;
    rig.anim.addClip(hold("low", "Leg", 1));
    AnimationState& up = rig.anim.addClip(hold("up", "Leg", 3));
    up.layer = 2;
    rig.anim.play("low");
    rig.anim.play("up");
    // Set after play(), so that the case's weight is the one sample() uses.
    up.weight = c.upperWeight;
    rig.anim.sample();
    EXPECT_NEAR(rig.legX(), c.expected, kEps) << c.upperWeight;
    EXPECT_TRUE(rig.anim.isPlaying("low"));  // another layer: play() left it running
  }
}

// A and B share the default layer, so starting B stops A but not C on layer 3. StopAll reaches
// across layers. An unknown clip name is reported by the return value, with no state created for
// it.
TEST(AnimationBlend, PlayStopsItsLayerOrEverythingWithStopAll) {
  Rig rig;
  rig.anim.addClip(hold("A", "Leg", 1));
  rig.anim.addClip(hold("B", "Leg", 2));
  rig.anim.addClip(hold("C", "Arm", 3)).layer = 3;
  rig.anim.play("A");
  rig.anim.play("C");
  rig.anim.play("B");
  EXPECT_FALSE(rig.anim.isPlaying("A"));
  EXPECT_TRUE(rig.anim.isPlaying("B"));
  EXPECT_TRUE(rig.anim.isPlaying("C"));
  rig.anim.play("A", PlayMode::StopAll);
  EXPECT_FALSE(rig.anim.isPlaying("B"));
  EXPECT_FALSE(rig.anim.isPlaying("C"));
  EXPECT_FALSE(rig.anim.play("missing"));
  EXPECT_EQ(rig.anim.state("missing"), nullptr);
}

TEST(AnimationCrossFade, WeightsAndPoseSampledDuringTheFade) {
  Rig rig;
  AnimationState& a = rig.anim.addClip(hold("A", "Leg", 1));
  AnimationState& b = rig.anim.addClip(hold("B", "Leg", 3));
  AnimationState& other = rig.anim.addClip(hold("Other", "Arm", 5));
  other.layer = 4;
  rig.anim.play("A");
  rig.anim.play("Other");
  // Poses A at full weight first, so the fade starts from a known pose.
  rig.anim.advance(0.1f);
  ASSERT_NEAR(rig.legX(), 1.0f, kEps);

  rig.anim.crossFade("B", 0.4f);
  struct Sample {
    float wa, wb, legX;
  };
  // A 0.4 s fade moves each weight by 0.25 per 0.1 s step. After the first step the leg is at 0.75
  // * 1 + 0.25 * 3 = 1.5.
  const Sample samples[] = {{0.75f, 0.25f, 1.5f}, {0.5f, 0.5f, 2.0f}, {0.25f, 0.75f, 2.5f}};
  for (const Sample& s : samples) {
    rig.anim.advance(0.1f);
    EXPECT_NEAR(a.weight, s.wa, kEps);
    EXPECT_NEAR(b.weight, s.wb, kEps);
    EXPECT_NEAR(rig.legX(), s.legX, kEps);
  }
  rig.anim.advance(0.1f);
  rig.anim.advance(0.01f);  // float steps may leave a sliver of the fade
  EXPECT_NEAR(rig.legX(), 3.0f, kEps);
  // A state faded out to zero is stopped, not left running without weight.
  EXPECT_FALSE(rig.anim.isPlaying("A"));
  EXPECT_TRUE(rig.anim.isPlaying("B"));
  EXPECT_TRUE(rig.anim.isPlaying("Other"));  // a cross-fade stays within its layer
  EXPECT_FLOAT_EQ(other.weight, 1.0f);
}

// The ramp isn't playing when the fade begins, so it enters with weight 0 at time 0 instead of
// jumping in at full strength.
TEST(AnimationCrossFade, StoppedTargetStartsAtItsTimeAndZeroWeight) {
  Rig rig;
  rig.anim.addClip(hold("A", "Leg", 1));
  AnimationState& r = rig.anim.addClip(ramp(WrapMode::Loop));
  rig.anim.play("A");
  rig.anim.crossFade("ramp", 1.0f);
  EXPECT_FLOAT_EQ(r.weight, 0.0f);
  EXPECT_FLOAT_EQ(r.time, 0.0f);
  rig.anim.advance(0.5f);
  // A at 1 and the ramp at 5, half each.
  EXPECT_NEAR(rig.legX(), 3.0f, kEps);
  // Fading back to A from the middle of the fade takes the whole fade length again.
  rig.anim.crossFade("A", 0.5f);
  rig.anim.advance(0.25f);
  // The ramp had weight 0.5 when the second fade began. It goes from there to zero over the full
  // 0.5 s, so half of that time leaves 0.25.
  EXPECT_NEAR(r.weight, 0.25f, kEps);
}

// A fade of no length must switch at once, without needing an advance(). blend() differs from
// crossFade() in that it raises its target and leaves the other states of the layer playing.
TEST(AnimationCrossFade, ZeroLengthActsAsPlayAndBlendLeavesOthers) {
  Rig rig;
  rig.anim.addClip(hold("A", "Leg", 1));
  AnimationState& b = rig.anim.addClip(hold("B", "Leg", 3));
  rig.anim.play("A");
  rig.anim.crossFade("B", 0.0f);
  EXPECT_FALSE(rig.anim.isPlaying("A"));
  EXPECT_FLOAT_EQ(b.weight, 1.0f);

  // This also stops B, so the blend below raises it from zero although its weight was 1 a moment
  // ago.
  rig.anim.play("A");
  rig.anim.blend("B", 1.0f, 0.5f);
  rig.anim.advance(0.25f);
  EXPECT_TRUE(rig.anim.isPlaying("A"));
  EXPECT_NEAR(b.weight, 0.5f, kEps);
  // A keeps weight 1 beside B's 0.5. Normalised, B's share is a third, which puts the leg at about
  // 1.67.
  EXPECT_NEAR(rig.legX(), 1.0f + 2.0f * (0.5f / 1.5f), kEps);
}

// The upper clip also keys the leg and hips, which lie outside the spine's branch, so the mixing
// transform must filter those keys out. On the spine both clips apply and the higher layer wins
// with 40 degrees. The arm is included as the spine's child.
TEST(AnimationMixing, UpperBodyStateLeavesTheLegsAlone) {
  Rig rig;
  auto legs = std::make_shared<AnimationClip>("legs");
  legs->rotate("Leg", 0, Vec3{30, 0, 0}).rotate("Spine", 0, Vec3{0, 10, 0}).move("Hips", 0, {0, 1, 0});
  auto upper = std::make_shared<AnimationClip>("upper");
  upper->rotate("Leg", 0, Vec3{-60, 0, 0}).rotate("Spine", 0, Vec3{0, 40, 0}).rotate("Arm", 0, Vec3{0, 0, 80});
  upper->move("Hips", 0, {0, 5, 0});
  rig.anim.addClip(legs);
  AnimationState& up = rig.anim.addClip(upper);
  up.layer = 3;
  up.addMixingTransform(rig.spine.transform());
  rig.anim.play("legs");
  rig.anim.play("upper");
  rig.anim.sample();
  EXPECT_LT(Quat::angle(rig.leg.transform().localRotation(), Quat::euler(30, 0, 0)), 0.01f);
  EXPECT_NEAR(rig.hips.transform().localPosition().y, 1.0f, kEps);
  EXPECT_LT(Quat::angle(rig.spine.transform().localRotation(), Quat::euler(0, 40, 0)), 0.01f);
  EXPECT_LT(Quat::angle(rig.arm.transform().localRotation(), Quat::euler(0, 0, 80)), 0.01f);

  // Not recursive: the spine itself only. The arm, which only the upper clip animates, is
  // then left where game code put it.
  rig.arm.transform().setLocalRotation(Quat::identity());
  // The recursive entry is removed before the single-bone one is added, otherwise the arm could
  // still count as mixed. Resetting the arm above matters too: the earlier sample left it at 80
  // degrees, and a bone that nothing animates keeps its last value.
  up.removeMixingTransform(rig.spine.transform());
  up.addMixingTransform(rig.spine.transform(), false);
  rig.anim.sample();
  EXPECT_LT(Quat::angle(rig.arm.transform().localRotation(), Quat::identity()), 0.01f);
  EXPECT_LT(Quat::angle(rig.spine.transform().localRotation(), Quat::euler(0, 40, 0)), 0.01f);
  EXPECT_LT(Quat::angle(rig.leg.transform().localRotation(), Quat::euler(30, 0, 0)), 0.01f);
}

// Sampling a clip at a given time writes the bones and nothing else. The state stays disabled at
// time 0, so the later play() starts from the beginning and 0.2 s gives 2, unaffected by the
// samples at 0.3 and 0.7.
TEST(AnimationSampling, SampleClipPosesWithoutTouchingStates) {
  Rig rig;
  AnimationState& r = rig.anim.addClip(ramp(WrapMode::Loop));
  rig.anim.sampleClip("ramp", 0.3f);
  EXPECT_NEAR(rig.legX(), 3.0f, kEps);
  EXPECT_FALSE(r.enabled);
  EXPECT_FLOAT_EQ(r.time, 0.0f);

  // The free function does the same from a clip alone.
  sampleAnimation(*ramp(WrapMode::Once), rig.root, 0.7f);
  EXPECT_NEAR(rig.legX(), 7.0f, kEps);

  // Untouched channels keep what game code set.
  rig.arm.transform().setLocalPosition({4, 4, 4});
  rig.anim.play("ramp");
  rig.anim.advance(0.2f);
  EXPECT_EQ(rig.arm.transform().localPosition(), Vec3(4, 4, 4));
  EXPECT_NEAR(rig.legX(), 2.0f, kEps);
  rig.anim.rewind("ramp");
  // Poses the rewound state without moving time on, so the leg returns to exactly the start of the
  // ramp.
  rig.anim.sample();
  EXPECT_NEAR(rig.legX(), 0.0f, kEps);
}

// At speed 2, a quarter second of real time is half a second of clip time, so the leg is at 5. The
// clip is one second long, which makes normalised time and clip time equal.
TEST(AnimationSampling, SpeedNormalisedTimeAndMissingBones) {
  Rig rig;
  auto c = ramp(WrapMode::ClampForever);
  // A bone absent from the rig costs a log line, and the leg's channel still plays.
  c->move("NoSuchBone", 0, {1, 1, 1});
  AnimationState& r = rig.anim.addClip(c);
  r.speed = 2.0f;
  rig.anim.play("ramp");
  rig.anim.advance(0.25f);
  EXPECT_NEAR(rig.legX(), 5.0f, kEps);
  EXPECT_NEAR(r.normalizedTime(), 0.5f, kEps);
  r.setNormalizedTime(0.1f);
  rig.anim.sample();
  EXPECT_NEAR(rig.legX(), 1.0f, kEps);
  EXPECT_TRUE(rig.device.log().containsSubstring("no bone \"NoSuchBone\""));
}

// Built without Rig because automatic play, which Rig turns off, is what's under test here. The
// clip is started and advanced by device.frame() alone.
TEST(AnimationComponent, PlaysItsDefaultClipWithTheDeviceFrames) {
  Device device;
  GameObject& root = device.createObject("Rig");
  GameObject& leg = device.createObject("Leg", &root.transform());
  Animation& anim = root.addComponent<Animation>();
  anim.addClip(ramp(WrapMode::Loop));
  for (int i = 0; i < 3; ++i) device.frame(0.1);
  // Started in the first frame, so three frames of time have been applied.
  EXPECT_NEAR(leg.transform().localPosition().x, 3.0f, 1e-3f);
  // A disabled component gets no time from the frame, and the leg keeps its last pose instead of
  // returning to its start.
  anim.setEnabled(false);
  device.frame(0.1);
  EXPECT_NEAR(leg.transform().localPosition().x, 3.0f, 1e-3f);

  // Automatic play leaves alone what set-up code started before the first frame.
  GameObject& other = device.createObject("Other");
  GameObject& otherLeg = device.createObject("Leg", &other.transform());
  Animation& b = other.addComponent<Animation>();
  b.addClip(ramp(WrapMode::Loop));
  b.addClip(hold("still", "Leg", 7));
  // The first clip added is the default, so the ramp is what automatic play would have started if
  // "still" weren't already playing.
  ASSERT_EQ(b.defaultClip(), "ramp");
  b.play("still");
  device.frame(0.1);
  EXPECT_TRUE(b.isPlaying("still"));
  EXPECT_FALSE(b.isPlaying("ramp"));
  EXPECT_NEAR(otherLeg.transform().localPosition().x, 7.0f, 1e-4f);
}

// Lazy posing: one script played on an eager and a lazy rig leaves the same bones, exactly,
// wherever it is read, however many frames the lazy one went unread (fades that end, layers
// that come and go, a clip that ends, game code turning a bone after the advance).
TEST(AnimationLazyPose, ReadersSeeWhatEagerPosingWouldHaveLeft) {
  // Walk moves the leg and turns the spine. While it plays, the lazy leg has a pose waiting to be
  // written, and this is what the pending flags in the steps rely on.
  auto walk = std::make_shared<AnimationClip>("walk", 1.0f);
  walk->move("Leg", 0, {0, 0, 0}).move("Leg", 0.5f, {0.3f, 0.1f, 0}).move("Leg", 1, {0, 0, 0});
  walk->rotate("Spine", 0, Vec3{0, -10, 0}).rotate("Spine", 0.5f, Vec3{0, 10, 0}).rotate("Spine", 1, Vec3{0, -10, 0});
  walk->setWrapMode(WrapMode::Loop);
  auto wave = std::make_shared<AnimationClip>("wave", 0.8f);
  wave->rotate("Arm", 0, Vec3{0, 0, 20}).rotate("Arm", 0.4f, Vec3{0, 0, 80}).rotate("Arm", 0.8f, Vec3{0, 0, 20});
  wave->rotate("Leg", 0, Vec3{50, 0, 0});  // mixed away: the wave stays above the spine
  wave->setWrapMode(WrapMode::Loop);
  // Keys nothing but the spine. Once a fade to it has finished and walk has stopped, no state
  // writes the leg any more.
  auto lean = std::make_shared<AnimationClip>("lean", 1.0f);
  lean->rotate("Spine", 0, Vec3{20, 0, 0}).rotate("Spine", 1, Vec3{35, 5, 0});
  lean->setWrapMode(WrapMode::ClampForever);
  // No wrap mode is set, so it plays once. At 0.4 s it ends well within the 30 frames its step
  // runs, which covers a layer that goes away while unread.
  auto kick = std::make_shared<AnimationClip>("kick", 0.4f);
  kick->move("Leg", 0, {0, 0, 0.1f}).move("Leg", 0.4f, {0, 0.2f, 0.6f}).rotate("Leg", 0.4f, Vec3{-70, 0, 0});

  // Both rigs share the same clip objects and get the same set-up, so the posing mode is the one
  // difference between them.
  Rig eager, lazy;
  for (Rig* r : {&eager, &lazy}) {
    r->anim.addClip(walk);
    AnimationState& w = r->anim.addClip(wave);
    w.layer = 1;
    w.addMixingTransform(r->spine.transform());
    r->anim.addClip(lean);
    r->anim.addClip(kick).layer = 2;
  }
  lazy.anim.setLazyPose(true);

  // The steps build on each other: each begins with the states and bones the previous one left, so
  // reordering them changes the expected pending flags.
  const struct Step {
    const char* what;
    std::function<void(Rig&)> before;  // before the frames
    int frames;
    std::function<void(Rig&)> after;  // after them, unread
    bool leftPending;                 // the lazy leg is still unwritten when read
  } steps[] = {
      {"walk", [](Rig& r) { r.anim.play("walk"); }, 5, nullptr, true},
      {"wave fading in over it", [](Rig& r) { r.anim.blend("wave", 1.0f, 0.2f); }, 9, nullptr, true},
      {"cross-fade to the lean, which leaves the leg", [](Rig& r) { r.anim.crossFade("lean", 0.25f); }, 20, nullptr, false},
      {"a kick that plays to its end", [](Rig& r) { r.anim.play("kick"); }, 30, nullptr, false},
      {"game code turns the arm after the advance",
       nullptr, 3, [](Rig& r) { r.arm.transform().setRotation(Quat::euler(0, 90, 0)); }, false},
      {"and moves the leg", nullptr, 2, [](Rig& r) { r.leg.transform().setLocalPosition({1, 2, 3}); }, false},
      {"walk again, unread for long", [](Rig& r) { r.anim.crossFade("walk", 0.3f); }, 47, nullptr, true},
      {"game code sets the walking leg", nullptr, 3,
       [](Rig& r) {
         // The walk has just posed this leg and the lazy rig hasn't written it yet. The value set
         // here must win over that waiting pose, as it does on the eager rig, and leave nothing
         // pending.
         r.leg.transform().setLocalPosition({-1, 0, 2});
         r.spine.transform().setLocalEulerAngles({0, 0, 45});
       },
       false},
      {"stop everything", [](Rig& r) { r.anim.stop(); }, 4, nullptr, false},
  };
  for (const Step& st : steps) {
    for (Rig* r : {&eager, &lazy}) {
      if (st.before) st.before(*r);
      // Both rigs take the same number of equal steps, so rounding is identical and the
      // comparisons below can be exact.
      for (int f = 0; f < st.frames; ++f) r->anim.advance(1.0f / 30.0f);
      if (st.after) st.after(*r);
    }
    // Checked before any bone is read, because reading a bone writes its waiting pose and clears
    // the flag.
    EXPECT_EQ(lazy.leg.transform().posePending(), st.leftPending) << st.what;
    const GameObject* eagerBones[] = {&eager.hips, &eager.spine, &eager.arm, &eager.leg};
    const GameObject* lazyBones[] = {&lazy.hips, &lazy.spine, &lazy.arm, &lazy.leg};
    for (int i = 0; i < 4; ++i) {
      const Transform& e = eagerBones[i]->transform();
      const Transform& l = lazyBones[i]->transform();
      // The world position comes first since it depends on the parents as well, so the lazy rig
      // has to bring the whole chain up to date and not just the bone asked for.
      EXPECT_EQ(l.position(), e.position()) << st.what << " " << e.gameObject().name();
      const Quat qe = e.localRotation(), ql = l.localRotation();
      // Compared by component without tolerance. An angle test would hide small differences
      // between the two ways of posing.
      EXPECT_TRUE(qe.x == ql.x && qe.y == ql.y && qe.z == ql.z && qe.w == ql.w) << st.what << " " << e.gameObject().name();
      EXPECT_EQ(l.localPosition(), e.localPosition()) << st.what << " " << e.gameObject().name();
    }
  }
  // Turning it off leaves nothing pending and the bones to eager posing.
  lazy.anim.play("walk");
  eager.anim.play("walk");
  lazy.anim.advance(0.1f);
  eager.anim.advance(0.1f);
  // Switched off right after an advance, with no read in between, so the switch itself has to
  // write the waiting pose.
  lazy.anim.setLazyPose(false);
  EXPECT_FALSE(lazy.leg.transform().posePending());
  EXPECT_EQ(lazy.leg.transform().localPosition(), eager.leg.transform().localPosition());
  // From here on an advance poses the bones directly and must leave nothing waiting.
  lazy.anim.advance(0.1f);
  EXPECT_FALSE(lazy.leg.transform().posePending());
}

}  // namespace
}  // namespace sf
