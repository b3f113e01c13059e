#include "content/player/player_template.h"

#include "content/player/throwables.h"

#include "content/match/bomb_templates.h"
#include "content/player/effects.h"
#include "match/bomb.h"
#include "player/fps_weapon.h"
#include "player/weapon_feedback.h"

#include <memory>

#include "content/soldier/soldier.h"
#include "platform/audio/audio.h"
#include "platform/net/network.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "content/player/weapons_fp.h"
#include "player/damage.h"
#include "player/ladder_script.h"
#include "player/player_network.h"

namespace sitefall::content {

namespace {

struct Rig {
  sf::GameObject* root = nullptr;
  sf::GameObject* camera = nullptr;
};

Rig buildRig(sf::GameObject& player, const char* name, const char* cameraName) {
  sf::Device& device = player.device();
  Rig rig;
  rig.root = &device.createObject(name, &player.transform());
  rig.root->transform().setLocalPosition({0, kEyeHeight, 0});
  rig.camera = &device.createObject(cameraName, &rig.root->transform());
  rig.camera->setTag("MainCamera");
  auto& cam = rig.camera->addComponent<sf::Camera>();
  cam.nearClipPlane = 0.05f;
  // The owner hears from his eyes (a copy's rig is inactive, so its listener is off).
  rig.camera->addComponent<sf::AudioListener>();
  rig.camera->addComponent<FPSMouseLook>().axes = FPSMouseLook::RotationAxes::MouseY;
  auto& weapons = rig.root->addComponent<PlayerWeapons>();
  weapons.playerCamera = &rig.camera->transform();
  weapons.concreteParticles = kConcreteImpact;
  weapons.metalParticles = kMetalImpact;
  weapons.bloodParticles = kBloodImpact;
  rig.camera->addComponent<WeaponFeedback>().weapons = &weapons;
  rig.root->setActive(false);
  return rig;
}

sf::BoxCollider& hitBox(sf::Transform* bone, sf::Vec3 size, sf::Vec3 center) {
  sf::GameObject& o = bone->gameObject();
  o.setLayer(kHitBoxLayer);
  auto& c = o.addComponent<sf::BoxCollider>(size, center);
  c.setTrigger(true);
  c.setEnabled(false);
  return c;
}

sf::GameObject* buildBody(sf::GameObject& player, PlayerNetwork& pn, const char* name, int team,
                          const sf::soldier::SoldierClips& clips) {
  sf::soldier::SoldierBody body = sf::soldier::buildSoldier(player.device(), &player.transform(),
                                                            sf::soldier::SoldierLook::forTeam(team), name, &clips);
  if (!body.root) return nullptr;
  body.root->addComponent<SoldierAnimation>();
  pn.headHitBoxes.push_back(&hitBox(body.head, {0.26f, 0.3f, 0.28f}, {0, 0.1f, 0}));
  pn.torsoHitBoxes.push_back(&hitBox(body.spine1, {0.46f, 0.55f, 0.3f}, {0, 0.1f, 0}));
  pn.torsoHitBoxes.push_back(&hitBox(body.spine2, {0.4f, 0.3f, 0.26f}, {0, 0.1f, 0}));
  for (sf::Transform* limb : {body.leftUpperArm, body.rightUpperArm, body.leftLowerArm, body.rightLowerArm})
    if (limb) pn.limbsHitBoxes.push_back(&hitBox(limb, {0.13f, 0.3f, 0.13f}, {0, -0.15f, 0}));
  for (sf::Transform* limb : {body.leftUpperLeg, body.rightUpperLeg, body.leftLowerLeg, body.rightLowerLeg})
    if (limb) pn.limbsHitBoxes.push_back(&hitBox(limb, {0.17f, 0.45f, 0.17f}, {0, -0.22f, 0}));
  body.root->setActive(false);
  return body.root;
}

sf::GameObject& marker(sf::GameObject& player, const char* name, bool active = false) {
  sf::GameObject& o = player.device().createObject(name, &player.transform());
  o.setActive(active);
  return o;
}

// The rig's inventory: first-person weapons under the camera, third-person copies on the body.
void equipWeapons(const Rig& rig, int team, sf::GameObject* body, const WeaponCatalogue& catalogue) {
  auto* weapons = rig.root->getComponent<PlayerWeapons>();
  if (!weapons) return;
  sf::GameObject& holder = rig.root->device().createObject("FirstPersonWeapons", &rig.camera->transform());
  weapons->firstPersonAudioSource = &holder.addComponent<sf::AudioSource>();
  sf::Transform* tp = nullptr;
  if (body) {
    sf::GameObject& tpHolder = rig.root->device().createObject("ThirdPersonWeapons", &body->transform());
    weapons->thirdPersonAudioSource = &tpHolder.addComponent<sf::AudioSource>();
    tp = &tpHolder.transform();
  }
  fillInventory(*weapons, catalogue.team(team), holder.transform(), tp);
  // Throwables leave the hand in front of the camera, along the view (pitch included); the
  // copies' cameras are turned to the owner's aim point, so they throw the same way.
  sf::GameObject& throwPoint = rig.root->device().createObject("ThrowPoint", &rig.camera->transform());
  throwPoint.transform().setLocalPosition({0.15f, -0.1f, 0.6f});
  for (std::vector<WeaponSet>* list : {&weapons->Grenade, &weapons->Flash})
    for (WeaponSet& set : *list)
      for (FPSWeapon* copy : {set.firstPersonWeapon.get(), set.thirdPersonWeapon.get()})
        if (copy) {
          copy->ThrowPoint = &throwPoint.transform();
          // About 12 m/s forward and 4 m/s up: a grenade lands some 15 m away and rolls a little.
          copy->ForwardThrowForce = 5.0f;
          copy->UpwardThrowForce = 1.6f;
        }
}

// A side marker: its tag names a living player's side ("CT" / "T") to the aim test, so it
// carries a trigger volume around the body (bullets pass it; only the aim test reads it).
sf::GameObject& sideMarker(sf::GameObject& player, const char* name) {
  sf::GameObject& o = marker(player, name);
  auto& c = o.addComponent<sf::BoxCollider>(sf::Vec3{0.9f, 2.0f, 0.9f}, sf::Vec3{0, 1.0f, 0});
  c.setTrigger(true);
  return o;
}

}  // namespace

void registerPlayerTemplate(sf::Device& device) {
  // The thrown grenades and flashbangs the player's weapons create.
  registerThrowableTemplates(device);
  // One clip set per device, shared by every body of every player.
  auto clips = std::make_shared<sf::soldier::SoldierClips>(sf::soldier::buildSoldierClips());
  // The weapon lists of both sides, read once per device (an unreadable catalogue leaves them empty).
  auto catalogue = std::make_shared<WeaponCatalogue>();
  if (std::string error; !loadCatalogue(defaultCataloguePath(), *catalogue, error))
    device.log().error("No weapon catalogue: " + error);
  // Damage by list position for copies whose inventory is not set up (remote players' bodies).
  const std::array<std::vector<WeaponDamage>, 2> damageTable{combinedWeaponDamage(catalogue->team(1)),
                                                             combinedWeaponDamage(catalogue->team(2))};
  device.registerTemplate({kPlayerTemplate, [clips, catalogue, damageTable](sf::GameObject& root) {
                             sf::Device& d = root.device();
                             // The identity first, so the behaviours see it when they wake.
                             root.addComponent<sf::NetworkView>();
                             auto& pn = root.addComponent<PlayerNetwork>();
                             pn.damageTable = damageTable;
                             auto& fc = root.addComponent<FPSController>();
                             // The yaw look waits for the set-up, which turns it on for the owner only.
                             auto& look = root.addComponent<FPSMouseLook>();
                             look.axes = FPSMouseLook::RotationAxes::MouseX;
                             look.setEnabled(false);
                             auto& cc = root.addComponent<sf::CharacterController>(2.0f, 0.4f, sf::Vec3{0, 1, 0});
                             cc.setStepOffset(0.4f);
                             cc.setSlopeLimit(45.0f);
                             cc.setSkinWidth(0.05f);
                             root.setLayer(2);
                             // Movers pass through hit boxes on every device, with or without a local player.
                             sf::PhysicsWorld::of(d).ignoreLayerCollision(2, kHitBoxLayer);

                             const Rig c = buildRig(root, "WeaponC", "CameraC");
                             const Rig t = buildRig(root, "WeaponT", "CameraT");
                             pn.WeaponC = c.root;
                             pn.WeaponT = t.root;
                             fc.playerCamCounter = c.camera;
                             fc.playerCamTerror = t.camera;
                             pn.PlayerC = buildBody(root, pn, "PlayerC", 1, *clips);
                             pn.PlayerT = buildBody(root, pn, "PlayerT", 2, *clips);
                             equipWeapons(c, 1, pn.PlayerC.get(), *catalogue);
                             equipWeapons(t, 2, pn.PlayerT.get(), *catalogue);
                             root.addComponent<InventoryHudLink>();

                             pn.Counter = &sideMarker(root, "Counter");
                             pn.Teror = &sideMarker(root, "Teror");
                             pn.CounterBox = &marker(root, "CounterBox");
                             // The carried bomb on the back, with its blinking light.
                             sf::GameObject& bomb = marker(root, "C4Box");
                             bomb.transform().setLocalPosition({0, 1.25f, -0.28f});
                             bomb.transform().setLocalEulerAngles({-80, 0, 0});
                             buildBombModel(bomb, "C4Carried", 0.9f);
                             sf::GameObject& lamp = d.createObject("C4CarriedLight", &bomb.transform());
                             lamp.transform().setLocalPosition({0.09f, 0.14f, -0.05f});
                             auto& light = lamp.addComponent<sf::Light>(sf::LightType::Point);
                             light.color = sf::Color{1, 0.1f, 0.05f, 1};
                             light.intensity = 2;
                             light.range = 0.1f;
                             bomb.addComponent<C4TerroristOn>().fadeLight = &lamp;
                             pn.C4Box = &bomb;
                             sf::GameObject& throwPoint = d.createObject("ThrowPoint", &root.transform());
                             throwPoint.transform().setLocalPosition({0, 1.2f, 0.6f});
                             pn.ThrowPoint = &throwPoint.transform();

                             sf::GameObject& label = marker(root, "NameLabel");
                             pn.nameLabelTransform = &label;
                             pn.nameLabel = &label.addComponent<NameLabel>();

                             sf::GameObject& voice = d.createObject("PlayerAudio", &root.transform());
                             voice.transform().setLocalPosition({0, 1.6f, 0});
                             pn.playerAudio = &voice.addComponent<sf::AudioSource>();
                             sf::GameObject& steps = d.createObject("Footsteps", &root.transform());
                             pn.walkingAudio = &steps.addComponent<sf::AudioSource>();
                           }});
}

void addPlayerMapComponents(sf::maps::MapBuildOptions& options) {
  options.components["LadderScript"] = [](sf::GameObject& o) { o.addComponent<LadderScript>(); };
}

}  // namespace sitefall::content
