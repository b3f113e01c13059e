/*
 * Builds a soldier as a hierarchy of named bones, hangs coloured boxes on it and prepares its
 * animation. buildSoldier creates the root and bones, adds the clips, then calls attachVisuals,
 * which walks the kBoxes table and finds each bone by name. applyLook walks the same table to
 * recolour boxes that already exist. setupStates is a separate step that gives clips their layers
 * and wrap modes, so it has to run after the clips were added. The SoldierBody handed between
 * these functions holds the pointers they share.
 */
#include <string>

#include "content/soldier/soldier.h"
#include "platform/render/components.h"

namespace sf::soldier {

namespace {

using namespace bone;

// Groups boxes by the colour they take from the look. PackMesh is tagged Helmet, so recolouring
// the helmet recolours the pack as well.
enum class Part { Uniform, Vest, Skin, Gloves, Boots, Helmet, Goggles };

// One visible box: the bone it hangs on, its size and centre in the bone's space, its colour.
struct BoxSpec {
  // Matched against object names in boneNamed, so it must be one of the names buildSoldier gives
  // its bones; otherwise the box is skipped.
  const char* bone;
  // Also serves as the marker that a box exists: both attachVisuals and applyLook look it up under
  // the bone, so boxes on one bone need different names.
  const char* name;
  Vec3 size;
  Vec3 centre;
  Part part;
};

// Limb boxes hang from their joint, with the centre half a length down. The upper arm is 0.28 long
// and centred at -0.14, so it ends at -0.28, exactly where buildSoldier puts the lower arm. Change
// a length here and the matching bone offset must follow, or a gap or overlap appears at the
// joint.
constexpr BoxSpec kBoxes[] = {
    {kHips, "HipsMesh", {0.34f, 0.16f, 0.2f}, {0, 0, 0}, Part::Uniform},
    {kSpine2, "Spine2Mesh", {0.33f, 0.2f, 0.19f}, {0, 0.1f, 0}, Part::Uniform},
    {kSpine1, "Spine1Mesh", {0.4f, 0.3f, 0.24f}, {0, 0.13f, 0}, Part::Vest},
    {kSpine1, "PackMesh", {0.28f, 0.22f, 0.08f}, {0, 0.13f, -0.15f}, Part::Helmet},
    {kNeck, "NeckMesh", {0.1f, 0.09f, 0.1f}, {0, 0.03f, 0}, Part::Skin},
    {kHead, "HeadMesh", {0.2f, 0.22f, 0.22f}, {0, 0.11f, 0.01f}, Part::Skin},
    {kHead, "HelmetMesh", {0.24f, 0.1f, 0.26f}, {0, 0.21f, 0}, Part::Helmet},
    {kHead, "GogglesMesh", {0.17f, 0.05f, 0.03f}, {0, 0.13f, 0.12f}, Part::Goggles},
    {kLeftUpperArm, "LeftUpperArmMesh", {0.1f, 0.28f, 0.1f}, {0, -0.14f, 0}, Part::Uniform},
    {kLeftLowerArm, "LeftLowerArmMesh", {0.09f, 0.26f, 0.09f}, {0, -0.13f, 0}, Part::Uniform},
    {kLeftHand, "LeftHandMesh", {0.08f, 0.1f, 0.08f}, {0, -0.05f, 0}, Part::Gloves},
    {kRightUpperArm, "RightUpperArmMesh", {0.1f, 0.28f, 0.1f}, {0, -0.14f, 0}, Part::Uniform},
    {kRightLowerArm, "RightLowerArmMesh", {0.09f, 0.26f, 0.09f}, {0, -0.13f, 0}, Part::Uniform},
    {kRightHand, "RightHandMesh", {0.08f, 0.1f, 0.08f}, {0, -0.05f, 0}, Part::Gloves},
    {kLeftUpperLeg, "LeftUpperLegMesh", {0.14f, 0.45f, 0.14f}, {0, -0.225f, 0}, Part::Uniform},
    {kLeftLowerLeg, "LeftLowerLegMesh", {0.12f, 0.45f, 0.12f}, {0, -0.225f, 0}, Part::Uniform},
    {kLeftFoot, "LeftFootMesh", {0.11f, 0.08f, 0.24f}, {0, -0.04f, 0.05f}, Part::Boots},
    {kRightUpperLeg, "RightUpperLegMesh", {0.14f, 0.45f, 0.14f}, {0, -0.225f, 0}, Part::Uniform},
    {kRightLowerLeg, "RightLowerLegMesh", {0.12f, 0.45f, 0.12f}, {0, -0.225f, 0}, Part::Uniform},
    {kRightFoot, "RightFootMesh", {0.11f, 0.08f, 0.24f}, {0, -0.04f, 0.05f}, Part::Boots},
};

// Builds a fresh material on each call, so boxes of the same part do not share one. Only the
// uniform reacts to the camouflage flag, and only the goggles get a specular value.
Material materialFor(Part part, const SoldierLook& look) {
  switch (part) {
    case Part::Uniform: {
      Material m = Material::colored(look.uniform);
      if (look.camouflage) {
        m.pattern = Pattern::Camo;
        m.tiling = {2, 2};
      }
      return m;
    }
    case Part::Vest: return Material::colored(look.vest);
    case Part::Skin: return Material::colored(look.skin);
    case Part::Gloves: return Material::colored(look.gloves);
    case Part::Boots: return Material::colored(look.boots);
    case Part::Helmet: return Material::colored(look.helmet);
    case Part::Goggles: {
      Material m = Material::colored(look.goggles);
      m.specular = 0.6f;
      return m;
    }
  }
  // Reached only for a value outside the enum, since each enumerator returns above.
  return {};
}

// Linear search that gathers the bone list anew on each call. The root comes first in that list,
// so a soldier whose own name equals a bone name would be found in place of that bone.
Transform* boneNamed(const SoldierBody& body, const char* name) {
  for (Transform* t : body.bones())
    if (t->gameObject().name() == name) return t;
  return nullptr;
}

// The position is relative to the parent bone, so the parent has to be created first.
Transform* addBone(Device& device, const char* name, Transform& parent, Vec3 localPosition) {
  GameObject& go = device.createObject(name, &parent);
  go.transform().setLocalPosition(localPosition);
  return &go.transform();
}

}  // namespace

// Any team other than 1 or 2 keeps the defaults of SoldierLook, and so does each colour a branch
// leaves out: team 1 keeps the default skin, team 2 the default goggles.
SoldierLook SoldierLook::forTeam(int team) {
  SoldierLook l;
  if (team == 1) {
    l.uniform = Color(0.20f, 0.27f, 0.40f);
    l.vest = Color(0.13f, 0.17f, 0.26f);
    l.helmet = Color(0.16f, 0.20f, 0.30f);
    l.goggles = Color(0.10f, 0.25f, 0.35f);
  } else if (team == 2) {
    l.uniform = Color(0.58f, 0.48f, 0.33f);
    l.vest = Color(0.36f, 0.33f, 0.22f);
    l.helmet = Color(0.45f, 0.20f, 0.16f);  // a red headscarf instead of a helmet's grey
    l.skin = Color(0.70f, 0.52f, 0.38f);
  }
  return l;
}

// Lists the root first and parents ahead of their children, leaving out null pointers, so a partly
// filled body gives a shorter list. The weapon hold is included although no box hangs on it.
std::vector<Transform*> SoldierBody::bones() const {
  std::vector<Transform*> out;
  if (root) out.push_back(&root->transform());
  for (Transform* t : {hips, spine2, spine1, neck, head, leftUpperArm, leftLowerArm, leftHand, rightUpperArm,
                       rightLowerArm, rightHand, weaponHold, leftUpperLeg, leftLowerLeg, leftFoot, rightUpperLeg,
                       rightLowerLeg, rightFoot})
    if (t) out.push_back(t);
  return out;
}

SoldierBody buildSoldier(Device& device, Transform* parent, const SoldierLook& look, std::string name,
                         const SoldierClips* clips) {
  SoldierBody b;
  b.root = &device.createObject(std::move(name), parent);
  Transform& r = b.root->transform();
  // Standing height comes from the leg offsets: 1.0 - 0.02 - 0.45 - 0.45 puts the foot bone at
  // 0.08, and the foot box reaches 0.08 below it, so the soles rest at the root's y = 0.
  b.hips = addBone(device, kHips, r, {0, 1.0f, 0});
  b.spine2 = addBone(device, kSpine2, *b.hips, {0, 0.1f, 0});
  b.spine1 = addBone(device, kSpine1, *b.spine2, {0, 0.2f, 0});
  b.neck = addBone(device, kNeck, *b.spine1, {0, 0.27f, 0});
  b.head = addBone(device, kHead, *b.neck, {0, 0.07f, 0});
  b.leftUpperArm = addBone(device, kLeftUpperArm, *b.spine1, {-0.25f, 0.22f, 0});
  b.leftLowerArm = addBone(device, kLeftLowerArm, *b.leftUpperArm, {0, -0.28f, 0});
  b.leftHand = addBone(device, kLeftHand, *b.leftLowerArm, {0, -0.26f, 0});
  b.rightUpperArm = addBone(device, kRightUpperArm, *b.spine1, {0.25f, 0.22f, 0});
  b.rightLowerArm = addBone(device, kRightLowerArm, *b.rightUpperArm, {0, -0.28f, 0});
  b.rightHand = addBone(device, kRightHand, *b.rightLowerArm, {0, -0.26f, 0});
  // The hold point's +z runs along the hand, where a held weapon's barrel points.
  b.weaponHold = addBone(device, kWeaponHold, *b.rightHand, {0, -0.08f, 0.02f});
  // A quarter turn about x takes +z to -y, the direction in which the arm bones extend.
  b.weaponHold->setLocalRotation(Quat::euler(90, 0, 0));
  b.leftUpperLeg = addBone(device, kLeftUpperLeg, *b.hips, {-0.1f, -0.02f, 0});
  b.leftLowerLeg = addBone(device, kLeftLowerLeg, *b.leftUpperLeg, {0, -0.45f, 0});
  b.leftFoot = addBone(device, kLeftFoot, *b.leftLowerLeg, {0, -0.45f, 0});
  b.rightUpperLeg = addBone(device, kRightUpperLeg, *b.hips, {0.1f, -0.02f, 0});
  b.rightLowerLeg = addBone(device, kRightLowerLeg, *b.rightUpperLeg, {0, -0.45f, 0});
  b.rightFoot = addBone(device, kRightFoot, *b.rightLowerLeg, {0, -0.45f, 0});

  // Passing clips in avoids building the set again for each soldier; with null a new set is built
  // here.
  b.clips = clips ? *clips : buildSoldierClips();
  b.animation = &b.root->addComponent<Animation>();
  for (const auto& c : b.clips.all) b.animation->addClip(c);
  // The default is given by name, so it is set once the loop has added the clips.
  b.animation->setDefaultClip("stand_idle");

  attachVisuals(b, look);
  return b;
}

// Can be called again on a dressed body: boxes that are present keep their material, and only
// missing ones are created. Use applyLook to change colours.
void attachVisuals(SoldierBody& body, const SoldierLook& look) {
  if (!body.root) return;
  Device& device = body.root->device();
  for (const BoxSpec& spec : kBoxes) {
    Transform* bone = boneNamed(body, spec.bone);
    if (!bone || bone->find(spec.name)) continue;  // missing bone, or already dressed
    GameObject& box = device.createObject(spec.name, bone);
    box.transform().setLocalPosition(spec.centre);
    // The scale sits on the box's own object, not on the bone, because child bones would inherit
    // it.
    box.transform().setLocalScale(spec.size);
    box.addComponent<MeshRenderer>(PrimitiveType::Box, materialFor(spec.part, look));
  }
}

// Replaces the whole material, so changes made to a renderer's material elsewhere are lost.
// Missing bones, boxes or renderers are passed over.
void applyLook(SoldierBody& body, const SoldierLook& look) {
  for (const BoxSpec& spec : kBoxes)
    if (Transform* bone = boneNamed(body, spec.bone))
      if (Transform* box = bone->find(spec.name))
        if (auto* mr = box->gameObject().getComponent<MeshRenderer>()) mr->material = materialFor(spec.part, look);
}

// Layers run from 0 for whole-body movement through 3 idle, 4 reload and 5 fire to 6 for the hit
// reaction. Does nothing without an animation or spine2.
void setupStates(SoldierBody& body) {
  Animation* a = body.animation;
  if (!a || !body.spine2) return;
  const SoldierClips& c = body.clips;
  auto set = [&](const AnimationClipRef& clip, WrapMode mode, int layer, bool upper) {
    if (!clip) return;
    AnimationState* s = a->state(clip->name());
    if (!s) return;
    s->wrapMode = mode;
    s->layer = layer;
    // Spine2 carries the chest, head and both arms, while the legs hang from the hips, so mixing
    // from here leaves the legs to layer 0.
    if (upper) s->addMixingTransform(*body.spine2);
  };
  for (const WeaponClips* w : {&c.normalSet, &c.ShotGunSet, &c.pistolSet, &c.knifeSet, &c.bombSet, &c.eliteSet,
                               &c.m246Set, &c.C4Set}) {
    set(w->idle, WrapMode::Loop, 3, true);
    set(w->fire, WrapMode::Once, 5, true);
    set(w->ReloadT, WrapMode::Once, 4, true);
  }
  set(c.reload, WrapMode::Once, 4, true);
  set(c.hitReaction, WrapMode::Once, 6, true);
  for (const LegClips* l : {&c.standingSet, &c.crouchSet}) {
    set(l->idle, WrapMode::Loop, 0, false);
    set(l->walk_front, WrapMode::Loop, 0, false);
    set(l->walk_front_left, WrapMode::Loop, 0, false);
    set(l->walk_front_right, WrapMode::Loop, 0, false);
    set(l->crouchDie, WrapMode::Once, 0, false);
  }
  set(c.jumpPose, WrapMode::Loop, 0, false);
  set(c.HeadFalls, WrapMode::Once, 0, false);
  for (const auto& f : c.killedFalls) set(f, WrapMode::Once, 0, false);
}

}  // namespace sf::soldier
