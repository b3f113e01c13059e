#pragma once
// The jointed soldier of the third-person body: a bone hierarchy of scene objects with
// coloured boxes, and the clips the body animation plays, all built in code.
//
// Bones (rest rotations are the identity; the root stands on the ground at the feet, facing
// +z, 1.86 units tall):
//
//   <root> ─ Hips ─ Spine2 (lower spine) ─ Spine1 (upper spine) ─ Neck ─ Head
//            │                             ├ LeftUpperArm ─ LeftLowerArm ─ LeftHand
//            │                             └ RightUpperArm ─ RightLowerArm ─ RightHand ─ WeaponHold
//            ├ LeftUpperLeg ─ LeftLowerLeg ─ LeftFoot
//            └ RightUpperLeg ─ RightLowerLeg ─ RightFoot
//
// Clip groups are named after the animation sets of the body animation (normalSet,
// ShotGunSet, ... standingSet, crouchSet, reload, jumpPose, killedFalls, HeadFalls); each
// clip's name is the name of its state in the Animation component. Upper-body clips animate
// Spine2 and everything above it; leg clips animate the hips and legs; falls animate every
// bone. The last clip of killedFalls is a spare (the body animation never picks the last).

#include <string>
#include <vector>

#include "platform/anim/animation.h"
#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sf::soldier {

namespace bone {
inline constexpr const char* kHips = "Hips";
inline constexpr const char* kSpine2 = "Spine2";
inline constexpr const char* kSpine1 = "Spine1";
inline constexpr const char* kNeck = "Neck";
inline constexpr const char* kHead = "Head";
inline constexpr const char* kLeftUpperArm = "LeftUpperArm";
inline constexpr const char* kLeftLowerArm = "LeftLowerArm";
inline constexpr const char* kLeftHand = "LeftHand";
inline constexpr const char* kRightUpperArm = "RightUpperArm";
inline constexpr const char* kRightLowerArm = "RightLowerArm";
inline constexpr const char* kRightHand = "RightHand";
inline constexpr const char* kWeaponHold = "WeaponHold";
inline constexpr const char* kLeftUpperLeg = "LeftUpperLeg";
inline constexpr const char* kLeftLowerLeg = "LeftLowerLeg";
inline constexpr const char* kLeftFoot = "LeftFoot";
inline constexpr const char* kRightUpperLeg = "RightUpperLeg";
inline constexpr const char* kRightLowerLeg = "RightLowerLeg";
inline constexpr const char* kRightFoot = "RightFoot";
}  // namespace bone

// Upper-body clips of one weapon kind; ReloadT is empty for kinds that use the shared reload.
struct WeaponClips {
  AnimationClipRef idle, fire, ReloadT;
};

// Leg clips of one stance.
struct LegClips {
  AnimationClipRef idle, walk_front, walk_front_left, walk_front_right, crouchDie;
};

struct SoldierClips {
  WeaponClips normalSet, ShotGunSet, pistolSet, knifeSet, bombSet, eliteSet, m246Set, C4Set;
  LegClips standingSet, crouchSet;
  AnimationClipRef reload, jumpPose, HeadFalls;
  std::vector<AnimationClipRef> killedFalls;
  // A short upper-body flinch, for hit reactions that want a clip rather than the shake.
  AnimationClipRef hitReaction;
  // Every clip above, once each.
  std::vector<AnimationClipRef> all;
};

// Builds every clip (deterministic; share one set between soldiers of a device).
SoldierClips buildSoldierClips();

struct SoldierLook {
  Color uniform = Color(0.30f, 0.34f, 0.28f);  // jacket and trousers
  Color vest = Color(0.22f, 0.24f, 0.20f);
  Color skin = Color(0.80f, 0.62f, 0.48f);
  Color gloves = Color(0.12f, 0.12f, 0.12f);
  Color boots = Color(0.10f, 0.09f, 0.08f);
  Color helmet = Color(0.26f, 0.29f, 0.24f);
  Color goggles = Color(0.05f, 0.06f, 0.08f);
  bool camouflage = true;  // the uniform carries the camouflage pattern

  // Team 1 "Counter": navy and slate; team 2 "Terorist": sand and olive; anything else: neutral.
  static SoldierLook forTeam(int team);
};

struct SoldierBody {
  GameObject* root = nullptr;
  Animation* animation = nullptr;
  Transform *hips = nullptr, *spine2 = nullptr, *spine1 = nullptr, *neck = nullptr, *head = nullptr;
  Transform *leftUpperArm = nullptr, *leftLowerArm = nullptr, *leftHand = nullptr;
  Transform *rightUpperArm = nullptr, *rightLowerArm = nullptr, *rightHand = nullptr, *weaponHold = nullptr;
  Transform *leftUpperLeg = nullptr, *leftLowerLeg = nullptr, *leftFoot = nullptr;
  Transform *rightUpperLeg = nullptr, *rightLowerLeg = nullptr, *rightFoot = nullptr;
  SoldierClips clips;
  // Every bone, root first, parents before children.
  std::vector<Transform*> bones() const;
};

// Creates the soldier under `parent` (or as a root object) with its Animation component holding
// every clip (automatic play of "stand_idle"), and its boxes in `look`'s colours. `clips` lets
// soldiers share one clip set; without it a fresh one is built.
SoldierBody buildSoldier(Device& device, Transform* parent, const SoldierLook& look,
                         std::string name = "Soldier", const SoldierClips* clips = nullptr);

// Attaches the visible boxes (child objects named "<bone>Mesh" carrying MeshRenderers) to the
// bones. buildSoldier calls it; exposed for bodies whose look changes (a team switch).
void attachVisuals(SoldierBody& body, const SoldierLook& look);
// Recolours the boxes attachVisuals made.
void applyLook(SoldierBody& body, const SoldierLook& look);

// Sets wrap modes, layers and mixing the way the body animation's set-up does (upper-body
// idles loop on layer 3, fires play once on layer 5, reloads once on layer 4, all mixed from
// Spine2; the hit reaction once on layer 6; legs and jump loop on layer 0; falls once). For
// scenes that pose soldiers without the game's body animation (the showcase, tests).
void setupStates(SoldierBody& body);

}  // namespace sf::soldier
