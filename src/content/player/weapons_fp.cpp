/*
 * Turns weapon records from the catalogue into inventories: numbers, sounds, a menu picture and
 * first- and third-person weapon objects. fillInventory drives this for one team, using
 * weaponSetOf for the data and buildModel for the objects, whose meshes are put off until the
 * weapon asks for them through its buildModel callback. Pictures and animation clips are shared
 * through a device system, GunPreviews, with a process-wide store of shipped pictures behind it.
 * The other direction is readHudInventory, which copies the selected weapons' state into a plain
 * record, and InventoryHudLink, which hands that reader to the room's UI.
 */
#include "content/player/weapons_fp.h"

#include <map>
#include <string>
#include <tuple>

#include "content/match/bomb_templates.h"
#include "platform/anim/animation.h"
#include "platform/render/components.h"
#include "player/fps_weapon.h"
#include "player/player_network.h"
#include "match/room_controller.h"
#include "shared/game_settings.h"

namespace sitefall::content {

namespace {

// Materials of the weapon models.
sf::Material mat(sf::Color c, float specular = 0.25f, sf::Color emission = sf::Color::black()) {
  sf::Material m = sf::Material::colored(c);
  m.specular = specular;
  m.emission = emission;
  return m;
}
sf::Material gunmetal() { return mat({0.3f, 0.32f, 0.35f, 1}, 0.5f); }
sf::Material polymer() { return mat({0.14f, 0.14f, 0.15f, 1}, 0.15f); }
sf::Material wood() { return mat({0.42f, 0.25f, 0.12f, 1}, 0.15f); }
sf::Material sand() { return mat({0.58f, 0.5f, 0.36f, 1}, 0.1f); }
sf::Material olive() { return mat({0.27f, 0.31f, 0.18f, 1}, 0.2f); }
sf::Material steel() { return mat({0.78f, 0.8f, 0.83f, 1}, 0.9f); }
sf::Material glass() { return mat({0.2f, 0.45f, 0.6f, 1}, 1.0f, {0.05f, 0.12f, 0.18f, 1}); }

// The basic building block: one child object with one mesh. The position is relative to the
// parent, and a scaled parent scales the part as well.
sf::GameObject& part(sf::Transform& parent, const std::string& name, sf::PrimitiveType shape, sf::Vec3 pos,
                     sf::Vec3 scale, const sf::Material& m, sf::Vec3 euler = {}) {
  sf::GameObject& o = parent.gameObject().device().createObject(name, &parent);
  o.transform().setLocalPosition(pos);
  o.transform().setLocalScale(scale);
  if (euler != sf::Vec3{}) o.transform().setLocalEulerAngles(euler);
  o.addComponent<sf::MeshRenderer>(shape, m);
  return o;
}
// A cylinder lying along z (the primitive stands along y, two units tall).
sf::GameObject& tube(sf::Transform& parent, const std::string& name, sf::Vec3 pos, float diameter, float length,
                     const sf::Material& m) {
  // The length is halved because the primitive is two units tall: a scope of length 0.26 gets a y
  // scale of 0.13. The 90 degree turn about x then lays it along z.
  return part(parent, name, sf::PrimitiveType::Cylinder, pos, {diameter, length * 0.5f, diameter}, m, {90, 0, 0});
}

// The muzzle flash: two crossed glowing quads and a hot core at the barrel's end, hidden
// until a shot shows it for 0.05 s.
sf::MeshRenderer& muzzle(sf::Transform& parent, const char* name, sf::Vec3 at, float size) {
  sf::Material m;
  m.color = {1.0f, 0.78f, 0.32f, 0.95f};
  m.emission = {1.0f, 0.7f, 0.25f, 1};
  m.unlit = true;
  m.blend = sf::BlendMode::Additive;
  m.doubleSided = true;
  // This quad is the parent of the other two pieces, so switching its object on or off takes the
  // whole flash with it, and its size scales them: at size 0.12 the core is 0.35 x 0.12 = 0.042
  // wide.
  sf::GameObject& flash = part(parent, name, sf::PrimitiveType::Quad, at, {size, size, size}, m, {0, 90, 0});
  part(flash.transform(), std::string(name) + "Cross", sf::PrimitiveType::Quad, {}, {1, 1, 1}, m, {0, 90, 90});
  part(flash.transform(), std::string(name) + "Core", sf::PrimitiveType::Sphere, {}, {0.35f, 0.35f, 0.8f}, m);
  // The whole flash starts hidden, and the returned renderer belongs to the parent quad, so its
  // game object is the one to switch.
  flash.setActive(false);
  return *flash.getComponent<sf::MeshRenderer>();
}

// The measures longGun scales its parts by. The shapes are written as brace lists in buildShape,
// so the order of the fields matters: length, barrel, height.
struct GunShape {
  float length = 0.5f;     // receiver to muzzle
  float barrel = 0.03f;    // diameter
  float height = 0.09f;    // receiver
};

// Parts of a long gun along +z; returns the muzzle point.
sf::Vec3 longGun(sf::Transform& m, const std::string& n, const GunShape& g, const sf::Material& body,
                 const sf::Material& furniture) {
  // Handguard, barrel and sight are placed by fractions of the length, while stock and grip keep
  // fixed places behind the receiver, so a longer gun grows only forwards.
  part(m, n + "Receiver", sf::PrimitiveType::Box, {0, 0, 0.05f}, {0.055f, g.height, g.length * 0.5f}, body);
  part(m, n + "Handguard", sf::PrimitiveType::Box, {0, -0.005f, g.length * 0.42f}, {0.05f, g.height * 0.75f, g.length * 0.3f},
       furniture);
  tube(m, n + "Barrel", {0, 0.015f, g.length * 0.62f}, g.barrel, g.length * 0.55f, gunmetal());
  part(m, n + "Stock", sf::PrimitiveType::Box, {0, -0.025f, -0.26f}, {0.045f, 0.085f, 0.22f}, furniture, {-6, 0, 0});
  part(m, n + "Grip", sf::PrimitiveType::Box, {0, -0.085f, -0.07f}, {0.04f, 0.1f, 0.045f}, polymer(), {18, 0, 0});
  part(m, n + "Sight", sf::PrimitiveType::Box, {0, g.height * 0.5f + 0.012f, g.length * 0.55f}, {0.008f, 0.025f, 0.008f},
       gunmetal());
  // The barrel's centre plus half its length, plus 0.02 so the flash stands clear of the metal. A
  // length of 0.5 gives 0.31 + 0.1375 + 0.02 = 0.4675.
  return {0, 0.015f, g.length * 0.62f + g.length * 0.275f + 0.02f};
}

// The x offset shifts the whole gun sideways. The returned point lies 0.01 in front of the slide,
// whose front end is at 0.04 + 0.095 = 0.135.
sf::Vec3 pistol(sf::Transform& m, const std::string& n, float x, const sf::Material& slide) {
  part(m, n + "Slide", sf::PrimitiveType::Box, {x, 0.02f, 0.04f}, {0.035f, 0.04f, 0.19f}, slide);
  part(m, n + "Frame", sf::PrimitiveType::Box, {x, -0.005f, 0.03f}, {0.032f, 0.025f, 0.16f}, polymer());
  part(m, n + "Grip", sf::PrimitiveType::Box, {x, -0.065f, -0.035f}, {0.03f, 0.11f, 0.045f}, polymer(), {15, 0, 0});
  part(m, n + "TriggerGuard", sf::PrimitiveType::Box, {x, -0.03f, 0.015f}, {0.008f, 0.025f, 0.04f}, polymer());
  return {x, 0.025f, 0.145f};
}

// What the weapon needs to reach again after the meshes are built. A field stays null where the
// kind has no such part: knife, throwables and bomb have no flash, and only the pistol kinds have
// a second one.
struct Model {
  sf::MeshRenderer* flash = nullptr;
  sf::MeshRenderer* flash2 = nullptr;
  sf::GameObject* elite = nullptr;
};

// Builds the model of a weapon class under `m` (the animated "Model" bone).
Model buildShape(sf::Transform& m, const WeaponSpec& spec) {
  // Part names start with the weapon's name, which keeps the parts of different weapons
  // distinguishable; the flash and the left gun have fixed names.
  const std::string& n = spec.name;
  Model out;
  switch (spec.fireType) {
    case FireType::Knife:
      part(m, n + "Handle", sf::PrimitiveType::Box, {0, 0, -0.03f}, {0.028f, 0.034f, 0.11f}, polymer());
      part(m, n + "Guard", sf::PrimitiveType::Box, {0, 0, 0.03f}, {0.05f, 0.05f, 0.01f}, gunmetal());
      part(m, n + "Blade", sf::PrimitiveType::Box, {0, 0.004f, 0.12f}, {0.005f, 0.032f, 0.17f}, steel());
      part(m, n + "Tip", sf::PrimitiveType::Box, {0, 0.009f, 0.205f}, {0.005f, 0.02f, 0.02f}, steel(), {45, 0, 0});
      break;
    case FireType::Pistol:
    case FireType::Dual: {
      // Price picks the finish: from 600 upwards the slide is steel, below that gunmetal.
      const sf::Vec3 tip = pistol(m, n, 0, spec.weaponCost >= 600 ? steel() : gunmetal());
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.12f);
      // The left gun of the pair, shown only for the dual pistols.
      sf::GameObject& left = m.gameObject().device().createObject("EliteDual", &m);
      // The left gun is built for single pistols too, so showing or hiding it is up to the holder
      // of the elite pointer. Its flash hangs below it and is hidden along with it.
      left.transform().setLocalPosition({-0.45f, 0, 0});
      const sf::Vec3 tip2 = pistol(left.transform(), n + "Left", 0, gunmetal());
      out.flash2 = &muzzle(left.transform(), "MuzzleFlash2", tip2, 0.12f);
      out.elite = &left;
      break;
    }
    case FireType::MachinePistol: {
      // Here the body is polymer and the furniture gunmetal, the reverse of the heavier guns.
      const sf::Vec3 tip = longGun(m, n, {0.3f, 0.025f, 0.08f}, polymer(), gunmetal());
      part(m, n + "Magazine", sf::PrimitiveType::Box, {0, -0.11f, 0.04f}, {0.03f, 0.16f, 0.04f}, polymer());
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.14f);
      break;
    }
    case FireType::MachineGun: {
      // These two are told apart by name, as their fire type is the same as the other rifles'. A
      // renamed catalogue entry would lose its scope and olive furniture.
      const bool scoped = spec.name == "AUG" || spec.name == "SG552";
      // Binding the temporary material to a const reference keeps it alive to the end of this
      // block. Without a scope, a price of 3000 or more gives wood and a lower one sand.
      const sf::Material& body = scoped ? olive() : spec.weaponCost >= 3000 ? wood() : sand();
      const sf::Vec3 tip = longGun(m, n, {0.5f, 0.03f, 0.09f}, gunmetal(), body);
      part(m, n + "Magazine", sf::PrimitiveType::Box, {0, -0.11f, 0.08f}, {0.04f, 0.15f, 0.06f}, polymer(), {-14, 0, 0});
      if (scoped) {
        tube(m, n + "Scope", {0, 0.085f, 0.02f}, 0.04f, 0.16f, polymer());
        // The scope's front end is at 0.02 + 0.08 = 0.1, so a lens centred at 0.101 and 0.004
        // thick shows 0.003 in front of it instead of vanishing inside the tube. Move both
        // together.
        tube(m, n + "ScopeLens", {0, 0.085f, 0.101f}, 0.036f, 0.004f, glass());
      }
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.18f);
      break;
    }
    case FireType::m246: {
      const sf::Vec3 tip = longGun(m, n, {0.6f, 0.035f, 0.11f}, gunmetal(), polymer());
      part(m, n + "BoxMagazine", sf::PrimitiveType::Box, {0, -0.11f, 0.06f}, {0.09f, 0.11f, 0.1f}, olive());
      part(m, n + "CarryHandle", sf::PrimitiveType::Box, {0, 0.08f, 0.04f}, {0.015f, 0.02f, 0.14f}, gunmetal());
      part(m, n + "BipodLeft", sf::PrimitiveType::Box, {0.025f, -0.06f, 0.42f}, {0.008f, 0.1f, 0.008f}, gunmetal(), {0, 0, 12});
      part(m, n + "BipodRight", sf::PrimitiveType::Box, {-0.025f, -0.06f, 0.42f}, {0.008f, 0.1f, 0.008f}, gunmetal(), {0, 0, -12});
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.2f);
      break;
    }
    case FireType::Shotgun: {
      const sf::Vec3 tip = longGun(m, n, {0.55f, 0.04f, 0.085f}, gunmetal(), wood());
      tube(m, n + "Tube", {0, -0.03f, 0.32f}, 0.03f, 0.36f, gunmetal());
      part(m, n + "Pump", sf::PrimitiveType::Box, {0, -0.03f, 0.3f}, {0.05f, 0.045f, 0.14f}, wood());
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.22f);
      break;
    }
    case FireType::SniperRifle:
    case FireType::SniperRifleAuto: {
      // Bolt and automatic rifles share the long shape and scope; the bolt one gets olive
      // furniture and a bolt knob, the automatic one polymer and a magazine.
      const bool bolt = spec.fireType == FireType::SniperRifle;
      const sf::Vec3 tip = longGun(m, n, {0.75f, 0.028f, 0.085f}, gunmetal(), bolt ? olive() : polymer());
      tube(m, n + "Scope", {0, 0.09f, 0.05f}, 0.05f, 0.26f, polymer());
      tube(m, n + "ScopeLens", {0, 0.09f, 0.181f}, 0.046f, 0.004f, glass());
      part(m, n + "ScopeMount", sf::PrimitiveType::Box, {0, 0.06f, 0.05f}, {0.02f, 0.03f, 0.1f}, gunmetal());
      if (bolt) part(m, n + "Bolt", sf::PrimitiveType::Sphere, {0.045f, 0.02f, -0.04f}, {0.025f, 0.025f, 0.025f}, steel());
      else part(m, n + "Magazine", sf::PrimitiveType::Box, {0, -0.1f, 0.06f}, {0.04f, 0.1f, 0.07f}, polymer());
      out.flash = &muzzle(m, "MuzzleFlash", tip, 0.2f);
      break;
    }
    case FireType::GRENADE_LAUNCHER:
      part(m, n + "Body", sf::PrimitiveType::Sphere, {0, 0, 0.05f}, {0.07f, 0.085f, 0.07f}, olive());
      part(m, n + "Lever", sf::PrimitiveType::Box, {0.02f, 0.045f, 0.05f}, {0.012f, 0.06f, 0.02f}, steel(), {0, 0, -20});
      part(m, n + "Pin", sf::PrimitiveType::Cylinder, {-0.03f, 0.05f, 0.05f}, {0.025f, 0.003f, 0.025f}, steel(), {0, 0, 90});
      break;
    case FireType::FlashBang:
      part(m, n + "Body", sf::PrimitiveType::Cylinder, {0, 0, 0.05f}, {0.05f, 0.05f, 0.05f}, mat({0.55f, 0.58f, 0.62f, 1}, 0.5f));
      part(m, n + "Band", sf::PrimitiveType::Cylinder, {0, 0.02f, 0.05f}, {0.052f, 0.01f, 0.052f}, mat({0.2f, 0.3f, 0.75f, 1}));
      part(m, n + "Lever", sf::PrimitiveType::Box, {0.02f, 0.05f, 0.05f}, {0.012f, 0.05f, 0.02f}, steel(), {0, 0, -20});
      break;
    case FireType::C4:
      // The bomb's look comes from the shared builder, so the one in the hand matches the other
      // bombs apart from its scale.
      buildBombModel(m.gameObject(), n + "Bomb", 0.8f);
      break;
  }
  return out;
}

// Motion of the first-person models, on the "Model" bone below each weapon.
std::vector<sf::AnimationClipRef> firstPersonClips() {
  // The clips find their target by this name, so it has to stay equal to the name buildModelNow
  // gives the model object.
  const char* b = "Model";
  std::vector<sf::AnimationClipRef> out;
  // Creates one clip, lets the callback write its keys and appends it to the list. Keep the last
  // key at the clip's length, as in the fire clip, which lasts 0.16 s and ends at rest at 0.16.
  auto clip = [&](const char* name, float length, sf::WrapMode wrap, auto keys) {
    auto c = std::make_shared<sf::AnimationClip>(name, length);
    c->setWrapMode(wrap);
    keys(*c);
    c->setInterpolation(sf::Interpolation::Smooth);
    out.push_back(std::move(c));
  };
  // Rest is the zero offset from the weapon's root. The root carries the place in view, so these
  // motions add to aiming and bobbing without overwriting them.
  const sf::Vec3 rest{}, noTurn{};
  clip("idle", 1.0f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    c.move(b, 0, rest).move(b, 1, rest).rotate(b, 0, noTurn).rotate(b, 1, noTurn);
  });
  // Take-out: rises from below, tilted, into the hand.
  clip("deploy", 0.5f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    c.move(b, 0, {0.02f, -0.28f, -0.05f}).move(b, 0.5f, rest).rotate(b, 0, {35, -10, 15}).rotate(b, 0.5f, noTurn);
  });
  // A shot: kicks back and up, then settles.
  clip("fire", 0.16f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    // The kick peaks after 0.03 s and takes the other 0.13 s to settle, which makes it sharp at
    // the start and soft at the end.
    c.move(b, 0, rest).move(b, 0.03f, {0, 0.012f, -0.055f}).move(b, 0.16f, rest);
    c.rotate(b, 0, noTurn).rotate(b, 0.03f, {-7, 0, 0}).rotate(b, 0.16f, noTurn);
  });
  // The pin pull of a throwable, or the left gun's shot.
  clip("fire2", 0.3f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    c.move(b, 0, rest).move(b, 0.12f, {-0.04f, 0.04f, -0.08f}).move(b, 0.3f, rest);
    c.rotate(b, 0, noTurn).rotate(b, 0.12f, {-15, 10, 0}).rotate(b, 0.3f, noTurn);
  });
  // Magazine reload: down and rolled while the hands work, then back.
  clip("reload", 1.0f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    // The position is held from 0.2 to 0.8 while the turn goes from 20 to 28 degrees and back, so
    // the gun moves a little during the hold instead of freezing.
    c.move(b, 0, rest).move(b, 0.2f, {-0.03f, -0.12f, 0}).move(b, 0.8f, {-0.03f, -0.12f, 0}).move(b, 1.0f, rest);
    c.rotate(b, 0, noTurn).rotate(b, 0.2f, {20, 0, -25}).rotate(b, 0.5f, {28, 0, -25}).rotate(b, 0.8f, {20, 0, -25});
    c.rotate(b, 1.0f, noTurn);
  });
  // One shell into the tube (looping while shells go in), and the final pump.
  clip("reload2", 0.4f, sf::WrapMode::Loop, [&](sf::AnimationClip& c) {
    // First and last keys are equal, so the loop repeats without a jump.
    c.move(b, 0, {0, -0.05f, 0}).move(b, 0.2f, {0, -0.07f, 0.02f}).move(b, 0.4f, {0, -0.05f, 0});
    c.rotate(b, 0, {10, 0, -15}).rotate(b, 0.2f, {14, 0, -15}).rotate(b, 0.4f, {10, 0, -15});
  });
  // Starts in the pose reload2 begins and ends with, offset -0.05 and turn (10, 0, -15), so the
  // pump follows the last shell without a jump. Change the two clips together.
  clip("reload3", 0.6f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    c.move(b, 0, {0, -0.05f, 0}).move(b, 0.3f, {0, 0, -0.04f}).move(b, 0.6f, rest);
    c.rotate(b, 0, {10, 0, -15}).rotate(b, 0.6f, noTurn);
  });
  // Inspect: turned to show the side, then back.
  clip("look", 2.0f, sf::WrapMode::Once, [&](sf::AnimationClip& c) {
    c.move(b, 0, rest).move(b, 0.5f, {-0.12f, 0.05f, 0.05f}).move(b, 1.5f, {-0.12f, 0.05f, 0.05f}).move(b, 2.0f, rest);
    c.rotate(b, 0, noTurn).rotate(b, 0.5f, {0, -55, 30}).rotate(b, 1.5f, {0, -55, 30}).rotate(b, 2.0f, noTurn);
  });
  return out;
}

// What the model of a weapon is built from, kept by its FPSWeapon until the first take-out.
struct ModelRecipe {
  // Should buildShape come to read another field, it has to be copied in buildModel as well, or it
  // would see the default value here.
  WeaponSpec shape;  // name, fire type and cost: what buildShape reads
  bool firstPerson = false;
  // Shared, not copied per weapon; left empty for third-person models, which get no animation.
  std::shared_ptr<const std::vector<sf::AnimationClipRef>> clips;
};

// Runs as the weapon's buildModel callback. It puts the meshes below the weapon and fills in the
// pointers that were null until then, so code that uses the flashes or the left gun has to allow
// for null before this, and afterwards too for kinds without them.
void buildModelNow(FPSWeapon& fp, const ModelRecipe& r) {
  sf::GameObject& model = fp.device().createObject("Model", &fp.transform());
  const Model m = buildShape(model.transform(), r.shape);
  fp.muzzleFlash = m.flash;
  fp.muzzleFlash2 = m.flash2;
  fp.EliteDual = m.elite;
  if (r.firstPerson && r.clips) {
    auto& anim = fp.gameObject().addComponent<sf::Animation>();
    // Clips run only on request; otherwise adding the component could start one by itself.
    anim.playAutomatically = false;
    for (const auto& c : *r.clips) anim.addClip(c);
  }
}

// A weapon: the FPSWeapon root (the inventory moves it for aiming and bobbing) and, from its
// first take-out, its model below on the "Model" bone, which the first-person clips animate.
FPSWeapon& buildModel(sf::Device& d, sf::Transform& holder, const WeaponSpec& spec, bool firstPerson,
                      const std::shared_ptr<const std::vector<sf::AnimationClipRef>>& clips) {
  // Creates the light part of a weapon at once: root, FPSWeapon and recipe. Both sides'
  // inventories hold many weapons that may not be drawn at all, so their meshes are left for
  // later.
  sf::GameObject& root = d.createObject(spec.name, &holder);
  // In first person low on the right, far enough that the whole gun shows.
  root.transform().setLocalPosition(firstPerson ? sf::Vec3{0.15f, -0.15f, 0.45f} : sf::Vec3{0.25f, 1.25f, 0.35f});
  // Turned a little in towards the crosshair, so its left side shows.
  if (firstPerson) root.transform().setLocalEulerAngles({0, -6, 0});
  auto& fp = root.addComponent<FPSWeapon>();
  // Copies just the fields the shape needs. The recipe owns its data because the callback runs
  // later, when the caller's record need no longer exist.
  ModelRecipe recipe;
  recipe.shape.name = spec.name;
  recipe.shape.fireType = spec.fireType;
  recipe.shape.weaponCost = spec.weaponCost;
  recipe.firstPerson = firstPerson;
  if (firstPerson) recipe.clips = clips;
  fp.buildModel = [recipe = std::move(recipe)](FPSWeapon& w) { buildModelNow(w, recipe); };
  // Starts switched off, so filling an inventory does not show all its weapons at once.
  root.setActive(false);
  return fp;
}

// Sounds of a weapon kind (every name is one of the generated clips).
void soundsOf(WeaponSet& w) {
  // Chooses by the set's own fire type, so that has to be assigned before this is called, as
  // weaponSetOf does.
  switch (w.fireType) {
    case FireType::MachineGun: w.fireSound = "fire_rifle"; break;
    case FireType::Pistol: w.fireSound = "fire_pistol"; break;
    case FireType::Shotgun: w.fireSound = "fire_shotgun"; break;
    case FireType::SniperRifle: w.fireSound = "fire_sniper"; break;
    case FireType::SniperRifleAuto: w.fireSound = "fire_autosniper"; break;
    case FireType::MachinePistol: w.fireSound = "fire_smg"; break;
    case FireType::Dual: w.fireSound = "fire_dual"; break;
    case FireType::m246: w.fireSound = "fire_m246"; break;
    case FireType::Knife: w.fireSound = "knife_slash"; break;
    case FireType::GRENADE_LAUNCHER:
    case FireType::FlashBang: w.fireSound = "grenade_pin"; break;
    case FireType::C4: w.fireSound = "c4_key3"; break;
  }
  w.takeInSound = "take_in";
  if (w.fireType == FireType::C4) {
    // The keypad presses while planting (the bomb-sound sequence).
    w.clipOut = "c4_key1";
    w.clipIn = "c4_key2";
    w.clipPull = "c4_key3";
  } else if (w.fireType == FireType::Shotgun) {
    w.clipOut = "clip_out";
    w.clipIn = "shell_in";
    w.clipPull = "pump";
  } else if (w.fireType != FireType::Knife && w.fireType != FireType::GRENADE_LAUNCHER &&
             w.fireType != FireType::FlashBang) {
    // The remaining kinds are the magazine-fed guns. Knife, grenade and flashbang are left out
    // above and keep the default clip sounds, having nothing to reload.
    w.clipOut = "clip_out";
    w.clipIn = "clip_in";
    w.clipPull = "clip_pull";
  }
}

using PreviewKey = std::tuple<std::string, int, int, int>;
// Everything the painter reads, so two records alike in id but not in kind differ.
PreviewKey previewKey(const WeaponSpec& spec) {
  // Two records with the same id but costs of 500 and 700 get different keys, and so different
  // pictures. If the painter starts reading another field, it has to join this key.
  return {spec.id, static_cast<int>(spec.fireType), static_cast<int>(spec.aimType), spec.weaponCost};
}

// The previews of the shipped catalogue's weapons, painted once per process the first time a
// device asks: a function-local constant (the pixels are immutable), shared by every device.
const std::map<PreviewKey, sf::PictureRef>& shippedGunPreviews() {
  // The language runs this initialiser once, even when several threads arrive together; later
  // calls only return the finished map.
  static const std::map<PreviewKey, sf::PictureRef> previews = [] {
    std::map<PreviewKey, sf::PictureRef> m;
    WeaponCatalogue catalogue;
    // An unreadable catalogue leaves the map empty for the rest of the process. Nothing fails:
    // each device then paints its pictures itself as they are asked for.
    if (std::string error; !loadCatalogue(defaultCataloguePath(), catalogue, error)) return m;
    // A weapon listed by both teams has one key, and emplace keeps the first picture. Placeholders
    // are skipped, as they stand for no weapon.
    for (const TeamWeapons& team : catalogue.teams)
      for (const auto& list : team.lists)
        for (const WeaponSpec& spec : list)
          if (!spec.placeholder) m.emplace(previewKey(spec), makeGunPreview(spec));
    return m;
  }();
  return previews;
}

// The buy-menu pictures of a device's weapons: the process's shared ones for shipped records,
// others painted once on the device. Every soldier's inventory (each player, each respawn)
// shares them instead of holding its own 150 x 56 copies. The first-person clips too: read
// only, shared by every first-person model on the device.
class GunPreviews : public sf::DeviceSystem {
 public:
  // Built at the first request and then kept. The reference points into this system, so code that
  // may outlive it should copy the pointer, as ModelRecipe does.
  const std::shared_ptr<const std::vector<sf::AnimationClipRef>>& clips() {
    if (!clips_) clips_ = std::make_shared<const std::vector<sf::AnimationClipRef>>(firstPersonClips());
    return clips_;
  }
  // Looks in the process's store first, then in the device's own, and paints only when both lack
  // the key.
  sf::PictureRef of(const WeaponSpec& spec) {
    PreviewKey key = previewKey(spec);
    const auto& shipped = shippedGunPreviews();
    if (auto s = shipped.find(key); s != shipped.end()) return s->second;
    auto it = pictures_.find(key);
    // The separate find matters: emplace alone would run the costly painter even for a key that is
    // already present.
    if (it == pictures_.end()) it = pictures_.emplace(std::move(key), makeGunPreview(spec)).first;
    return it->second;
  }

 private:
  std::map<PreviewKey, sf::PictureRef> pictures_;
  std::shared_ptr<const std::vector<sf::AnimationClipRef>> clips_;
};

// Adds the system on first use, so no set-up code has to register it and all callers on a device
// share one instance.
GunPreviews& gunPreviews(sf::Device& d) {
  if (auto* p = d.system<GunPreviews>()) return *p;
  return d.addSystem<GunPreviews>();
}

}  // namespace

sf::PictureRef gunPreviewOf(sf::Device& device, const WeaponSpec& spec) { return gunPreviews(device).of(spec); }

// Copies a record into the set a player carries; the bullet counts then belong to that set, and
// changing them does not touch the catalogue. A placeholder gets its numbers but neither picture
// nor sounds. Without a preview the picture is painted anew on each call, so repeated callers
// should pass a shared one.
WeaponSet weaponSetOf(const WeaponSpec& spec, float defaultFOV, sf::PictureRef preview) {
  WeaponSet w;
  w.name = spec.name;
  w.placeholder = spec.placeholder;
  w.weaponCost = spec.weaponCost;
  w.fireType = spec.fireType;
  w.timeToDeploy = spec.timeToDeploy;
  w.reloadTime = spec.reloadTime;
  w.fireRate = spec.fireRate;
  w.clipOutTime = spec.clipOutTime;
  w.clipInTime = spec.clipInTime;
  w.clipPullTime = spec.clipPullTime;
  w.bulletsPerClip = spec.bulletsPerClip;
  w.reserveBullets = spec.reserveBullets;
  w.headDamage = spec.headDamage;
  w.torsoDamage = spec.torsoDamage;
  w.limbsDamage = spec.limbsDamage;
  w.aimType = spec.aimType;
  // An aim field of view of 0 or less in the record means none of its own, so the weapon aims with
  // the default one.
  w.aimFOV = spec.aimFOV > 0 ? spec.aimFOV : defaultFOV;
  w.showThis = spec.showThis;
  w.highestBulletSpread = spec.highestBulletSpread;
  w.timeToSpreadCooldown = spec.timeToSpreadCooldown;
  if (!spec.placeholder) {
    w.gunPreview = preview ? std::move(preview) : makeGunPreview(spec);
    soundsOf(w);
  }
  return w;
}

// Rebuilds all six lists from the team's records. The third-person holder may be null, for a
// player without a body; the sets then have first-person weapons only.
void fillInventory(PlayerWeapons& weapons, const TeamWeapons& team, sf::Transform& firstPersonHolder,
                   sf::Transform* thirdPersonHolder) {
  sf::Device& d = weapons.device();
  const float fov = settings(d).defaultFOV;
  const auto& clips = gunPreviews(d).clips();
  // The order has to match the catalogue's list numbers: 0 is primary, 1 secondary, 2 special, 3
  // grenade, 4 flash, 5 bomb. If kListCount grows, add the new list here, because a missing entry
  // would be a null pointer.
  std::vector<WeaponSet>* lists[kListCount] = {&weapons.primaryWeapons, &weapons.secondaryWeapons,
                                               &weapons.specialWeapons, &weapons.Grenade,
                                               &weapons.Flash,          &weapons.C4};
  for (int l = 0; l < kListCount; ++l) {
    std::vector<WeaponSet>& out = *lists[l];
    // Emptied first, so filling again replaces the entries instead of appending a second copy of
    // each.
    out.clear();
    for (const WeaponSpec& spec : team.lists[static_cast<size_t>(l)]) {
      // For a placeholder the picture is passed as null, which is fine because weaponSetOf ignores
      // it in that case.
      WeaponSet w = weaponSetOf(spec, fov, spec.placeholder ? nullptr : gunPreviewOf(d, spec));
      if (!spec.placeholder) {
        w.firstPersonWeapon = &buildModel(d, firstPersonHolder, spec, true, clips);
        if (thirdPersonHolder) w.thirdPersonWeapon = &buildModel(d, *thirdPersonHolder, spec, false, clips);
      }
      // Placeholders go in too, without weapon objects. That keeps position i here equal to
      // position i in the catalogue, on which the selected indices and the damage-by-position
      // tables rely.
      out.push_back(std::move(w));
    }
  }
}

// Takes a snapshot by value, so the HUD can keep it without holding on to the inventory. What
// cannot be read stays at the record's defaults.
HudInventory readHudInventory(const PlayerWeapons& w) {
  HudInventory h;
  h.selectedPrimary = w.selectedPrimary;
  h.selectedSecondary = w.selectedSecondary;
  h.selectedGrenade = w.selectedGrenade;
  h.selectedFlash = w.selectedFlash;
  // Turns an index into an entry or null, which covers both a negative index and one past the end:
  // index 3 in a list of three gives null.
  auto entry = [](const std::vector<WeaponSet>& l, int i) -> const WeaponSet* {
    return i >= 0 && i < static_cast<int>(l.size()) ? &l[static_cast<size_t>(i)] : nullptr;
  };
  if (const WeaponSet* p = entry(w.primaryWeapons, w.selectedPrimary)) {
    // A selected placeholder has an entry but no weapon object. This flag tells the two cases
    // apart, and the name stays unset then, while picture and bullet counts are still copied.
    h.primaryHasWeapon = static_cast<bool>(p->firstPersonWeapon);
    // The weapon object's own name wins, and the set's name is used when that is empty.
    if (const FPSWeapon* fp = p->firstPersonWeapon.get()) h.primaryName = fp->weaponName.empty() ? p->name : fp->weaponName;
    h.primaryPicture = p->gunPreview;
    h.primaryClip = p->bulletsPerClip;
    h.primaryReserve = p->reserveBullets;
  }
  if (const WeaponSet* s = entry(w.secondaryWeapons, w.selectedSecondary)) {
    if (const FPSWeapon* fp = s->firstPersonWeapon.get()) h.secondaryName = fp->weaponName.empty() ? s->name : fp->weaponName;
    h.secondaryPicture = s->gunPreview;
    h.secondaryClip = s->bulletsPerClip;
    h.secondaryReserve = s->reserveBullets;
  }
  // May be null when no weapon is in hand; the flag stays at its default and the fire type should
  // not be read.
  if (const FPSWeapon* cur = w.currentSelectedWeapon.get()) {
    h.hasCurrentWeapon = true;
    h.currentFireType = static_cast<int>(cur->fireType());
  }
  return h;
}

// Packs reading and switching as two functions that hold no state and take the inventory as an
// argument, so one copy serves whichever player is shown.
HudInventoryAccess hudInventoryAccess() {
  HudInventoryAccess a;
  a.read = [](const PlayerWeapons& w) { return readHudInventory(w); };
  a.switchTo = [](PlayerWeapons& w, InventorySwitch s) {
    switch (s) {
      case InventorySwitch::Grenade: w.SwitchWeaponGrenade(); break;
      case InventorySwitch::Flash: w.SwitchWeaponFlash(); break;
      case InventorySwitch::C4: w.SwitchWeaponC4(); break;
    }
  };
  return a;
}

// Asks for the controller and its UI on each update, as either may be absent when the player
// appears; until both exist it simply tries again next time.
void InventoryHudLink::onUpdate() {
  RoomController* rc = settings(device()).rc.get();
  RoomUI* ui = rc ? rc->getComponent<RoomUI>() : nullptr;
  if (!ui) return;
  // Done once per link. Links of several players may each set it, which does no harm because the
  // functions they store are the same.
  if (!linked_) {
    ui->inventory = hudInventoryAccess();
    linked_ = true;
  }
  // The crosshair turns red while the local player's aim test finds an enemy.
  const PlayerNetwork* pn = getComponent<PlayerNetwork>();
  // Stops for other players' copies, which would otherwise overwrite the crosshair colour with the
  // result of their own aim test. The controller needs no null check here, since the UI was found
  // through it.
  if (!pn || !pn->isMine() || rc->ourPlayer.get() != pn) return;
  if (const PlayerWeapons* w = pn->playerWeapons.get())
    ui->aColor = w->enemyInSight ? sf::Color::red() : sf::Color::yellow();
}

}  // namespace sitefall::content
