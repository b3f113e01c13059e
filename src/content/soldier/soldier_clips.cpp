// The soldier's clips, keyed in code. Angles are local Euler degrees (x pitch, y yaw, z roll):
// for a limb hanging down, negative x swings it forward, positive x backward; positive z moves
// it towards +x (the soldier's right). A bent knee is a positive x on the lower leg, a bent
// elbow a negative x on the lower arm.

#include <memory>
#include <string>

#include "content/soldier/soldier.h"

namespace sf::soldier {

namespace {

using namespace bone;
using ClipPtr = std::shared_ptr<AnimationClip>;

constexpr float kStandHips = 1.0f;  // rest height of the hips joint
// Used by crouchPose only. The crouch walk poses set their own slightly lower heights, 0.56 and
// 0.58, so changing this value moves the crouch idle and the start of the crouch death but not the
// crouch walk.
constexpr float kCrouchHips = 0.6f;

// Spine2 and everything above it.
struct Upper {
  // Angles are absolute local rotations, not offsets from a hold. A pose built from scratch sets
  // only the joints it needs and leaves the rest at the Vec3 default; a variation copies a hold
  // first and then overwrites joints.
  Vec3 spine2, spine1, neck, head;
  Vec3 lUpper, lLower, lHand;
  Vec3 rUpper, rLower, rHand;
};

// The hips and the legs.
struct Legs {
  // The hips are the only joint with a position as well as a rotation, so raising, lowering or
  // shifting the whole body is done here. A pose that doesn't set it stands at full height.
  Vec3 hipsPos{0, kStandHips, 0};
  Vec3 hipsRot;
  Vec3 lUpper, lLower, lFoot;
  Vec3 rUpper, rLower, rFoot;
};

// Writes a key for all ten upper-body joints at time t, even those that don't change. A clip keyed
// with whole poses therefore never leaves one of these joints without a value, and two keys with
// the same pose hold it still between them.
void key(AnimationClip& c, float t, const Upper& u) {
  c.rotate(kSpine2, t, u.spine2).rotate(kSpine1, t, u.spine1).rotate(kNeck, t, u.neck).rotate(kHead, t, u.head);
  c.rotate(kLeftUpperArm, t, u.lUpper).rotate(kLeftLowerArm, t, u.lLower).rotate(kLeftHand, t, u.lHand);
  c.rotate(kRightUpperArm, t, u.rUpper).rotate(kRightLowerArm, t, u.rLower).rotate(kRightHand, t, u.rHand);
}

// The leg counterpart of the overload above. The two touch separate bones, so one clip can take
// both with different key times, which is what fall relies on.
void key(AnimationClip& c, float t, const Legs& l) {
  c.move(kHips, t, l.hipsPos).rotate(kHips, t, l.hipsRot);
  c.rotate(kLeftUpperLeg, t, l.lUpper).rotate(kLeftLowerLeg, t, l.lLower).rotate(kLeftFoot, t, l.lFoot);
  c.rotate(kRightUpperLeg, t, l.rUpper).rotate(kRightLowerLeg, t, l.rLower).rotate(kRightFoot, t, l.rFoot);
}

ClipPtr clip(const char* name, float length, WrapMode mode) {
  auto c = std::make_shared<AnimationClip>(name, length);
  c->setWrapMode(mode);
  return c;
}

// Gives the other half of a stride by swapping the legs. Thigh roll and hips yaw change sign, but
// thigh yaw is kept on purpose: turned puts the same yaw on both legs, and negating it would send
// a diagonal walk to the opposite side every half cycle. Hips roll, sideways hips offset and roll
// on shins or feet are not mirrored, so poses passed here should leave them at zero, as the four
// walk poses do.
Legs mirrored(const Legs& l) {
  Legs m = l;
  std::swap(m.lUpper, m.rUpper);
  std::swap(m.lLower, m.rLower);
  std::swap(m.lFoot, m.rFoot);
  m.lUpper.z = -m.lUpper.z;
  m.rUpper.z = -m.rUpper.z;
  m.hipsRot.y = -m.hipsRot.y;
  return m;
}

// Turns the stride plane: the legs swing towards `yaw` degrees off straight ahead.
Legs turned(Legs l, float yaw) {
  // Only the thighs turn; shins and feet follow as their children, and the hips keep facing ahead.
  // At yaw 40 both legs stride 40 degrees off the facing direction while the body above does not
  // turn.
  l.lUpper.y += yaw;
  l.rUpper.y += yaw;
  return l;
}

// ---- legs -------------------------------------------------------------------------------

Legs standPose() {
  Legs l;
  l.lUpper = {0, 0, -3};
  l.rUpper = {0, 0, 3};
  // The foot roll cancels the thigh roll, -3 + 3 = 0, so the soles stay level while the legs are
  // slightly spread.
  l.lFoot = {0, 0, 3};
  l.rFoot = {0, 0, -3};
  return l;
}

Legs crouchPose() {
  // Thigh 70 degrees forward, shin 40 back from vertical, foot flat: hips at 0.6.
  Legs l;
  // The crouch idle and both crouch walk poses share the hips offset of -0.05 in z, so changing
  // between them doesn't slide the body forward or back. The pitches down each leg sum to zero to
  // keep the foot flat: -70 + 110 - 40 on the left, -62 + 104 - 42 on the right.
  l.hipsPos = {0, kCrouchHips, -0.05f};
  l.lUpper = {-70, 0, -4};
  l.lLower = {110, 0, 0};
  l.lFoot = {-40, 0, 0};
  l.rUpper = {-62, 0, 4};
  l.rLower = {104, 0, 0};
  l.rFoot = {-42, 0, 0};
  return l;
}

ClipPtr idleLegs(const char* name, const Legs& base, float bob) {
  auto c = clip(name, 2.0f, WrapMode::Loop);
  Legs low = base;
  // Only the hips sink, with no knee bend to make up for it, so the feet move down by the same
  // amount. Keep the bob tiny: 0.01 standing, 0.005 crouched.
  low.hipsPos.y -= bob;
  key(*c, 0.0f, base);
  key(*c, 1.0f, low);
  key(*c, 2.0f, base);
  return c;
}

// A stride cycle: contact, passing, contact mirrored, passing mirrored.
ClipPtr walkCycle(const char* name, float length, const Legs& contact, const Legs& passing, float yaw) {
  auto c = clip(name, length, WrapMode::Loop);
  // The yaw goes on before mirroring, so both half strides share one direction. With a length of
  // 0.7 the keys fall at 0, 0.175, 0.35, 0.525 and 0.7 s, and the last repeats the first so the
  // loop closes without a jump.
  const Legs a = turned(contact, yaw), b = turned(passing, yaw);
  key(*c, 0.0f, a);
  key(*c, length * 0.25f, b);
  key(*c, length * 0.5f, mirrored(a));
  key(*c, length * 0.75f, mirrored(b));
  key(*c, length, a);
  return c;
}

Legs walkContact() {
  Legs l;
  // The hips are lowest at contact, 0.97, and highest in passing, 1.02. As each cycle has two
  // contacts and two passings, the body bobs twice per cycle, once for each step.
  l.hipsPos.y = kStandHips - 0.03f;
  l.hipsRot = {0, -5, 0};
  // The left leg leads with its toes up (-28 + 8 - 8 = -28 degrees), while the right trails with
  // its heel raised (22 + 22 + 12 = 56).
  l.lUpper = {-28, 0, 0};
  l.lLower = {8, 0, 0};
  l.lFoot = {-8, 0, 0};
  l.rUpper = {22, 0, 0};
  l.rLower = {22, 0, 0};
  l.rFoot = {12, 0, 0};
  return l;
}

Legs walkPassing() {
  Legs l;
  l.hipsPos.y = kStandHips + 0.02f;
  // The left leg carries the weight with its foot flat, -2 + 6 - 4 = 0. The right knee bends 62
  // degrees to lift that foot past the ground as it swings through.
  l.lUpper = {-2, 0, 0};
  l.lLower = {6, 0, 0};
  l.lFoot = {-4, 0, 0};
  l.rUpper = {-12, 0, 0};
  l.rLower = {62, 0, 0};
  l.rFoot = {-10, 0, 0};
  return l;
}

Legs crouchContact() {
  Legs l;
  l.hipsPos = {0, 0.56f, -0.05f};
  // Both feet stay flat at contact: -90 + 100 - 10 = 0 and -50 + 120 - 70 = 0. When changing one
  // angle, adjust another in the same leg to keep the sum.
  l.lUpper = {-90, 0, 0};
  l.lLower = {100, 0, 0};
  l.lFoot = {-10, 0, 0};
  l.rUpper = {-50, 0, 0};
  l.rLower = {120, 0, 0};
  l.rFoot = {-70, 0, 0};
  return l;
}

Legs crouchPassing() {
  Legs l;
  l.hipsPos = {0, 0.58f, -0.05f};
  l.lUpper = {-70, 0, 0};
  l.lLower = {110, 0, 0};
  l.lFoot = {-40, 0, 0};
  l.rUpper = {-75, 0, 0};
  l.rLower = {135, 0, 0};
  l.rFoot = {-50, 0, 0};
  return l;
}

ClipPtr jumpPose() {
  auto c = clip("jump_pose", 1.0f, WrapMode::Loop);
  Legs l;
  l.lUpper = {-48, 0, -4};
  l.lLower = {75, 0, 0};
  l.lFoot = {-20, 0, 0};
  l.rUpper = {-12, 0, 4};
  l.rLower = {45, 0, 0};
  l.rFoot = {10, 0, 0};
  Legs l2 = l;
  // A small drift of the thighs, left from -48 to -52 and right from -12 to -9, keeps a long jump
  // from looking frozen. The first and last keys match so the loop has no seam.
  l2.lUpper.x -= 4;
  l2.rUpper.x += 3;
  key(*c, 0.0f, l);
  key(*c, 0.5f, l2);
  key(*c, 1.0f, l);
  return c;
}

// ---- upper body -------------------------------------------------------------------------

struct Kind {
  const char* prefix;
  Upper idle;
  // Kick and fireLength feed fireRecoil only. Knife, bomb and c4 have fire clips of their own and
  // leave both at zero.
  float kick;        // degrees the arms ride up on a shot
  float fireLength;  // seconds
};

Upper rifleHold() {
  Upper u;
  u.spine1 = {0, 15, 0};
  u.neck = {0, -8, 0};
  u.head = {0, -7, 0};
  u.rUpper = {-55, 0, -15};
  u.rLower = {-70, 0, 0};
  u.lUpper = {-75, 0, 25};
  u.lLower = {-35, 0, 0};
  return u;
}

Upper pistolHold() {
  Upper u;
  u.spine1 = {0, 5, 0};
  u.head = {0, -5, 0};
  u.rUpper = {-85, 0, -12};
  u.rLower = {-5, 0, 0};
  u.lUpper = {-80, 0, 30};
  u.lLower = {-20, 0, 0};
  return u;
}

Upper shotgunHold() {
  // Starts from the rifle hold to keep its spine, neck and head turn; only the arms differ, so a
  // change to the rifle's torso also changes the shotgun's.
  Upper u = rifleHold();
  u.rUpper = {-50, 0, -12};
  u.rLower = {-75, 0, 0};
  u.lUpper = {-70, 0, 28};
  u.lLower = {-45, 0, 0};
  return u;
}

Upper knifeHold() {
  Upper u;
  u.spine1 = {0, 8, 0};
  u.rUpper = {-35, 0, -5};
  u.rLower = {-60, 0, 0};
  u.rHand = {-20, 0, 0};
  u.lUpper = {-20, 0, -8};
  u.lLower = {-30, 0, 0};
  return u;
}

Upper grenadeHold() {
  Upper u;
  u.rUpper = {-40, 0, -10};
  u.rLower = {-95, 0, 0};
  u.lUpper = {-45, 0, 15};
  u.lLower = {-50, 0, 0};
  return u;
}

Upper dualHold() {
  Upper u;
  u.rUpper = {-85, 0, -5};
  u.rLower = {-5, 0, 0};
  u.lUpper = {-85, 0, 5};
  u.lLower = {-5, 0, 0};
  return u;
}

Upper heavyHold() {
  Upper u;
  u.spine1 = {-4, 20, 0};
  u.neck = {0, -10, 0};
  u.head = {2, -8, 0};
  u.rUpper = {-35, 0, -15};
  u.rLower = {-80, 0, 0};
  u.lUpper = {-55, 0, 30};
  u.lLower = {-60, 0, 0};
  return u;
}

Upper bombHold() {
  Upper u;
  u.rUpper = {-30, 0, -15};
  u.rLower = {-60, 0, 0};
  u.lUpper = {-30, 0, 15};
  u.lLower = {-60, 0, 0};
  return u;
}

// A breathing loop around the hold.
ClipPtr idleUpper(const std::string& name, const Upper& hold) {
  auto c = clip(name.c_str(), 2.0f, WrapMode::Loop);
  Upper in = hold;
  in.spine1.x += 1.5f;
  in.head.x -= 1.0f;
  in.rUpper.x -= 1.5f;
  in.lUpper.x -= 1.5f;
  key(*c, 0.0f, hold);
  key(*c, 1.0f, in);
  key(*c, 2.0f, hold);
  return c;
}

Upper kicked(Upper u, float kick) {
  // Negative x raises the arms, so the kick is subtracted. For the shotgun's kick of 18, the right
  // arm goes from -50 to -68, the chest leans back 9 degrees and the head 5.4.
  u.rUpper.x -= kick;
  u.lUpper.x -= kick;
  u.spine1.x -= kick * 0.5f;
  u.head.x -= kick * 0.3f;
  return u;
}

ClipPtr fireRecoil(const std::string& name, const Upper& hold, float kick, float length) {
  auto c = clip(name.c_str(), length, WrapMode::Once);
  key(*c, 0.0f, hold);
  // The recoil peaks early and settles slowly: for the 0.18 s normal shot the peak is at about
  // 0.04 s. Starting and ending on the hold lets the clip hand over to the idle without a jump.
  key(*c, length * 0.22f, kicked(hold, kick));
  key(*c, length, hold);
  return c;
}

ClipPtr knifeStab(const Upper& hold) {
  auto c = clip("knife_fire", 0.4f, WrapMode::Once);
  Upper thrust = hold;
  // The chest swings from a yaw of 8 to -15 while the elbow opens from -60 to -5, so the reach
  // comes from torso and arm together.
  thrust.spine1 = {8, -15, 0};
  thrust.rUpper = {-85, 0, -15};
  thrust.rLower = {-5, 0, 0};
  thrust.rHand = {0, 0, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.12f, thrust);
  key(*c, 0.4f, hold);
  return c;
}

ClipPtr grenadeThrow(const Upper& hold) {
  auto c = clip("bomb_fire", 0.6f, WrapMode::Once);
  Upper wind = hold;
  wind.spine1 = {-8, 25, 0};
  wind.rUpper = {-160, 0, -10};
  wind.rLower = {-45, 0, 0};
  wind.lUpper = {-70, 0, 10};
  Upper release = hold;
  release.spine1 = {15, -15, 0};
  release.rUpper = {-70, 0, -10};
  release.rLower = {-10, 0, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.18f, wind);
  key(*c, 0.32f, release);
  key(*c, 0.6f, hold);
  return c;
}

// Kneeling over the bomb and keying it in: 3.8 s, played at 1.2275 times over the 3.1 s plant.
ClipPtr planting(const Upper& hold) {
  auto c = clip("c4_fire", 3.8f, WrapMode::Once);
  Upper bent = hold;
  bent.spine2 = {25, 0, 0};
  bent.spine1 = {20, 0, 0};
  bent.head = {-15, 0, 0};
  bent.rUpper = {-40, 0, -10};
  bent.rLower = {-30, 0, 0};
  bent.lUpper = {-40, 0, 10};
  bent.lLower = {-30, 0, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.5f, bent);
  // Eleven taps, 0.25 s apart, run from 0.75 to 3.25 s, so they end before the bent key at 3.5 s.
  // Even taps move the right forearm and odd ones the left, from -30 to -44. Each key holds the
  // whole pose, so a tap also brings the other forearm back up without a key of its own.
  for (int i = 0; i < 11; ++i) {
    Upper tap = bent;
    (i % 2 == 0 ? tap.rLower : tap.lLower).x -= 14.0f;
    key(*c, 0.75f + 0.25f * static_cast<float>(i), tap);
  }
  key(*c, 3.5f, bent);
  // Ends still bent over, unlike the other fire clips, which return to the hold.
  key(*c, 3.8f, bent);
  return c;
}

// Magazine change: left hand to the magazine, to the pouch, back, then the right hand works
// the bolt.
ClipPtr magazineReload(const char* name, const Upper& hold, float length) {
  auto c = clip(name, length, WrapMode::Once);
  // The key times below are written for a two-second reload and scaled by s. The 1.4 s pistol
  // reload has s = 0.7, so the hand reaches the magazine at 0.21 s and the hold returns at 1.225
  // s.
  const float s = length / 2.0f;
  Upper atMag = hold;
  atMag.lUpper = {-20, 0, 10};
  atMag.lLower = {-90, 0, 0};
  // Looks down at the weapon but keeps the hold's head yaw, so the head doesn't also swing
  // sideways. The pouch pose is copied from this one and keeps looking down.
  atMag.head = {15, hold.head.y, 0};
  Upper atPouch = atMag;
  atPouch.lUpper = {-8, 0, -6};
  atPouch.lLower = {-40, 0, 0};
  Upper bolt = hold;
  bolt.rUpper = {hold.rUpper.x + 10, 0, hold.rUpper.z};
  bolt.rLower = {-95, 0, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.3f * s, atMag);
  key(*c, 0.7f * s, atPouch);
  key(*c, 1.1f * s, atMag);
  key(*c, 1.4f * s, bolt);
  key(*c, 1.75f * s, hold);
  key(*c, length, hold);
  return c;
}

// Shells one by one into the loading port.
ClipPtr shellReload(const Upper& hold) {
  auto c = clip("shotgun_reload", 1.6f, WrapMode::Once);
  Upper port = hold;
  port.lUpper = {-45, 0, 20};
  port.lLower = {-75, 0, 0};
  Upper pouch = hold;
  pouch.lUpper = {-10, 0, 0};
  pouch.lLower = {-50, 0, 0};
  key(*c, 0.0f, hold);
  // Pouch keys fall at 0.15, 0.60 and 1.05 s, each followed by the port 0.25 s later, the last at
  // 1.30 s. A fourth shell would put its port key at 1.75 s, past the clip's 1.6 s, so more shells
  // need a longer clip.
  for (int i = 0; i < 3; ++i) {
    const float t0 = 0.15f + 0.45f * static_cast<float>(i);
    key(*c, t0, pouch);
    key(*c, t0 + 0.25f, port);
  }
  key(*c, 1.6f, hold);
  return c;
}

ClipPtr dualReload(const Upper& hold) {
  auto c = clip("elite_reload", 1.8f, WrapMode::Once);
  Upper low = hold;
  low.rUpper = {-20, 0, -5};
  low.rLower = {-60, 0, 0};
  low.lUpper = {-20, 0, 5};
  low.lLower = {-60, 0, 0};
  low.head = {20, 0, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.4f, low);
  // Repeats the same pose to keep both pistols low from 0.4 to 1.3 s; without this key the arms
  // would start drifting back at once.
  key(*c, 1.3f, low);
  key(*c, 1.8f, hold);
  return c;
}

ClipPtr beltReload(const Upper& hold) {
  auto c = clip("m246_reload", 3.0f, WrapMode::Once);
  Upper lid = hold;
  lid.lUpper = {-110, 0, 20};
  lid.lLower = {-40, 0, 0};
  lid.head = {10, -8, 0};
  Upper belt = hold;
  belt.lUpper = {-15, 0, 0};
  belt.lLower = {-80, 0, 0};
  belt.head = {20, -8, 0};
  key(*c, 0.0f, hold);
  key(*c, 0.4f, lid);
  key(*c, 0.9f, belt);
  key(*c, 1.6f, belt);
  key(*c, 2.1f, lid);
  key(*c, 2.5f, hold);
  key(*c, 3.0f, hold);
  return c;
}

ClipPtr hitFlinch() {
  auto c = clip("hit_react", 0.3f, WrapMode::Once);
  // The flinch is built on the rifle hold whatever the weapon, so on a soldier holding something
  // else the arms move towards the rifle pose while it plays.
  const Upper hold = rifleHold();
  Upper hit = hold;
  hit.spine1 = {-10, 20, 4};
  hit.head = {-12, -7, 6};
  key(*c, 0.0f, hold);
  key(*c, 0.06f, hit);
  key(*c, 0.3f, hold);
  return c;
}

// ---- falls ------------------------------------------------------------------------------

struct Fall {
  Vec3 hipsRot;     // the body's final tilt
  Vec3 hipsEnd;     // final hips position
  Upper limp;       // final upper body
  Legs legsEnd;     // final legs (hipsPos and hipsRot are taken from above)
};

ClipPtr fall(const char* name, float length, const Legs& start, const Upper& startUpper, const Fall& f,
             float buckle) {
  auto c = clip(name, length, WrapMode::Once);
  // Legs and upper body have separate key times: legs at 0, 25, 60 and 100 percent of the length,
  // upper body at 0, 50 and 100. The torso is limp by half time and stays so while the hips finish
  // falling.
  key(*c, 0.0f, start);
  key(*c, 0.0f, startUpper);
  // Knees give way first.
  Legs kneel = start;
  // The drop is relative to the start pose, so the same code serves standing and crouching. For
  // fall_back the hips go from 1.0 to 0.85 here, then to 0.36 at the next key (70 percent of the
  // way to 0.15), and the tilt goes through -18 and -67.5 to -90 degrees.
  kneel.hipsPos.y = start.hipsPos.y - buckle;
  kneel.hipsRot = f.hipsRot * 0.2f;
  kneel.lUpper.x -= 25;
  kneel.lLower.x += 45;
  kneel.rUpper.x -= 15;
  kneel.rLower.x += 35;
  key(*c, length * 0.25f, kneel);
  Legs mid = f.legsEnd;
  mid.hipsPos = Vec3::lerp(kneel.hipsPos, f.hipsEnd, 0.7f);
  mid.hipsRot = f.hipsRot * 0.75f;
  key(*c, length * 0.6f, mid);
  Legs end = f.legsEnd;
  end.hipsPos = f.hipsEnd;
  end.hipsRot = f.hipsRot;
  key(*c, length, end);
  key(*c, length * 0.5f, f.limp);
  key(*c, length, f.limp);
  return c;
}

Upper limpBack() {
  Upper u;
  u.head = {-20, 25, 0};
  u.lUpper = {-20, 0, -70};
  u.lLower = {-30, 0, 0};
  u.rUpper = {-10, 0, 85};
  u.rLower = {-15, 0, 0};
  return u;
}

// Lying on a side: both arms fall forward onto the ground in front of the chest.
Upper limpSide(float roll) {
  Upper u;
  u.spine1 = {10, 0, 0};
  // The head rolls against the body by a fifth of its tilt: a roll of 86 gives -17.2. Pass the
  // same sign as the fall's hips roll, or the head bends the wrong way.
  u.head = {-10, 0, -roll * 0.2f};
  u.lUpper = {-75, 0, 10};
  u.lLower = {-40, 0, 0};
  u.rUpper = {-55, 0, -10};
  u.rLower = {-60, 0, 0};
  return u;
}

Legs legsLying() {
  Legs l;
  l.lUpper = {-5, 0, -8};
  l.lLower = {10, 0, 0};
  l.lFoot = {-30, 0, 0};
  l.rUpper = {-25, 0, 6};
  l.rLower = {40, 0, 0};
  l.rFoot = {-20, 0, 0};
  return l;
}

}  // namespace

SoldierClips buildSoldierClips() {
  SoldierClips s;

  const Kind kinds[] = {
      {"normal", rifleHold(), 8.0f, 0.18f}, {"shotgun", shotgunHold(), 18.0f, 0.4f},
      {"pistol", pistolHold(), 12.0f, 0.22f}, {"knife", knifeHold(), 0.0f, 0.0f},
      {"bomb", grenadeHold(), 0.0f, 0.0f},   {"elite", dualHold(), 10.0f, 0.16f},
      {"m246", heavyHold(), 5.0f, 0.12f},    {"c4", bombHold(), 0.0f, 0.0f},
  };
  // Parallel to kinds: entry i of one belongs to entry i of the other, so additions and reordering
  // must be made in both. The pointers refer to the local s and are used only inside this
  // function.
  WeaponClips* sets[] = {&s.normalSet, &s.ShotGunSet, &s.pistolSet, &s.knifeSet,
                         &s.bombSet,   &s.eliteSet,   &s.m246Set,   &s.C4Set};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& k = kinds[i];
    WeaponClips& w = *sets[i];
    const std::string p = k.prefix;
    w.idle = idleUpper(p + "_idle", k.idle);
    if (p == "knife") {
      w.fire = knifeStab(k.idle);
    } else if (p == "bomb") {
      w.fire = grenadeThrow(k.idle);
    } else if (p == "c4") {
      w.fire = planting(k.idle);
    } else {
      w.fire = fireRecoil(p + "_fire", k.idle, k.kick, k.fireLength);
    }
  }
  // Only these four kinds get their own reload; normal, knife, bomb and C4 keep an empty ReloadT.
  s.ShotGunSet.ReloadT = shellReload(shotgunHold());
  s.pistolSet.ReloadT = magazineReload("pistol_reload", pistolHold(), 1.4f);
  s.eliteSet.ReloadT = dualReload(dualHold());
  s.m246Set.ReloadT = beltReload(heavyHold());
  s.reload = magazineReload("reload", rifleHold(), 2.0f);

  s.standingSet.idle = idleLegs("stand_idle", standPose(), 0.01f);
  s.standingSet.walk_front = walkCycle("walk_front", 0.7f, walkContact(), walkPassing(), 0);
  s.standingSet.walk_front_left = walkCycle("walk_front_left", 0.7f, walkContact(), walkPassing(), -40);
  s.standingSet.walk_front_right = walkCycle("walk_front_right", 0.7f, walkContact(), walkPassing(), 40);
  s.crouchSet.idle = idleLegs("crouch_idle", crouchPose(), 0.005f);
  s.crouchSet.walk_front = walkCycle("crouch_walk_front", 0.9f, crouchContact(), crouchPassing(), 0);
  s.crouchSet.walk_front_left = walkCycle("crouch_walk_front_left", 0.9f, crouchContact(), crouchPassing(), -40);
  s.crouchSet.walk_front_right = walkCycle("crouch_walk_front_right", 0.9f, crouchContact(), crouchPassing(), 40);
  s.jumpPose = jumpPose();

  // Falls. Lying on the back: hips tilted back 90 degrees, so the legs point along +z.
  const Upper stand = rifleHold();
  {
    Fall f{{-90, 0, 0}, {0, 0.15f, -0.1f}, limpBack(), legsLying()};
    s.killedFalls.push_back(fall("fall_back", 1.1f, standPose(), stand, f, 0.15f));
  }
  {
    Upper limp;
    limp.head = {-30, -20, 0};
    limp.lUpper = {-150, 0, -20};
    limp.lLower = {-20, 0, 0};
    limp.rUpper = {-40, 0, 30};
    limp.rLower = {-60, 0, 0};
    Fall f{{88, 0, 0}, {0, 0.15f, 0.25f}, limp, legsLying()};
    s.killedFalls.push_back(fall("fall_forward", 1.0f, standPose(), stand, f, 0.2f));
  }
  {
    // A positive roll swings the legs towards +x and the head towards -x, so the body lies to the
    // soldier's left, and the hips end at -0.2 in x. The right fall mirrors the signs.
    Fall f{{0, 30, 86}, {-0.2f, 0.15f, 0}, limpSide(86), legsLying()};
    s.killedFalls.push_back(fall("fall_left", 1.2f, standPose(), stand, f, 0.25f));
  }
  {
    Fall f{{0, -30, -86}, {0.2f, 0.15f, 0}, limpSide(-86), legsLying()};
    // This is the last entry of killedFalls, the one soldier.h calls the spare, so the order of
    // these pushes matters.
    s.killedFalls.push_back(fall("fall_right", 1.2f, standPose(), stand, f, 0.25f));
  }
  {
    // A head hit: the head snaps back before the body follows.
    Upper limp = limpBack();
    limp.head = {-35, 0, 0};
    Fall f{{-90, 0, 0}, {0, 0.15f, -0.15f}, limp, legsLying()};
    auto c = fall("fall_head", 0.8f, standPose(), stand, f, 0.05f);
    Upper snap = stand;
    snap.head = {-45, 0, 0};
    snap.spine1 = {-20, 0, 0};
    // Added after fall has already keyed the upper body at 0.4 and 0.8 s, so this key goes in out
    // of time order. The head whips to -45 at 0.1 s, then eases to the limp -35, while the hips
    // have hardly begun to drop.
    key(*c, 0.1f, snap);
    s.HeadFalls = c;
  }
  {
    // From the crouch, toppling onto the right side.
    Upper limp = limpSide(-85);
    limp.spine1 = {20, 0, 0};
    // Copied from the crouch so the knees stay strongly bent on the ground. Its hips position is
    // not used, because fall overwrites it with the end position given in f.
    Legs curled = crouchPose();
    curled.lUpper = {-60, 0, 0};
    curled.rUpper = {-45, 0, 0};
    Fall f{{15, 0, -85}, {0.15f, 0.18f, 0}, limp, curled};
    s.crouchSet.crouchDie = fall("crouch_die", 1.2f, crouchPose(), stand, f, 0.05f);
  }
  // Both stances share one death clip that starts from the crouch. It is offered to the list below
  // twice, and the duplicate check there keeps it from being entered twice.
  s.standingSet.crouchDie = s.crouchSet.crouchDie;
  s.hitReaction = hitFlinch();

  auto add = [&](const AnimationClipRef& c) {
    // Skips the empty ReloadT of kinds without their own reload. A clip added to SoldierClips must
    // also be passed to add here, or it will be missing from s.all.
    if (!c) return;
    for (const auto& x : s.all)
      if (x == c) return;
    s.all.push_back(c);
  };
  for (const WeaponClips* w : sets) {
    add(w->idle);
    add(w->fire);
    add(w->ReloadT);
  }
  for (const LegClips* l : {&s.standingSet, &s.crouchSet}) {
    add(l->idle);
    add(l->walk_front);
    add(l->walk_front_left);
    add(l->walk_front_right);
    add(l->crouchDie);
  }
  add(s.reload);
  add(s.jumpPose);
  add(s.HeadFalls);
  for (const auto& f : s.killedFalls) add(f);
  add(s.hitReaction);
  return s;
}

}  // namespace sf::soldier
