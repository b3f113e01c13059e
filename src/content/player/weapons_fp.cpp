#include "content/player/weapons_fp.h"

#include "platform/render/components.h"
#include "player/fps_weapon.h"
#include "match/room_controller.h"
#include "shared/game_settings.h"

namespace sitefall::content {

namespace {


sf::GameObject& part(sf::Device& d, sf::Transform& parent, const char* name, sf::PrimitiveType shape, sf::Vec3 pos,
                     sf::Vec3 scale, sf::Color color) {
  sf::GameObject& o = d.createObject(name, &parent);
  o.transform().setLocalPosition(pos);
  o.transform().setLocalScale(scale);
  sf::Material m;
  m.color = color;
  o.addComponent<sf::MeshRenderer>(shape, m);
  return o;
}

// A gun model: proportions follow the fire type so weapons tell apart at a glance.
FPSWeapon& buildModel(sf::Device& d, sf::Transform& holder, const WeaponSpec& spec, bool firstPerson) {
  sf::GameObject& root = d.createObject(spec.name, &holder);
  root.transform().setLocalPosition(firstPerson ? sf::Vec3{0.25f, -0.22f, 0.45f} : sf::Vec3{0.3f, 1.2f, 0.3f});
  float length = 0.5f;
  switch (spec.fireType) {
    case content::FireType::Pistol:
    case content::FireType::Dual:
    case content::FireType::MachinePistol: length = 0.22f; break;
    case content::FireType::SniperRifle:
    case content::FireType::SniperRifleAuto: length = 0.8f; break;
    case content::FireType::Knife: length = 0.25f; break;
    case content::FireType::GRENADE_LAUNCHER:
    case content::FireType::FlashBang:
    case content::FireType::C4: length = 0.1f; break;
    default: break;
  }
  const sf::Color dark{0.16f, 0.17f, 0.18f, 1};
  part(d, root.transform(), "Body", sf::PrimitiveType::Box, {0, 0, 0}, {0.06f, 0.1f, length}, dark);
  auto& fp = root.addComponent<FPSWeapon>();
  if (length > 0.15f && spec.fireType != content::FireType::Knife) {
    part(d, root.transform(), "Barrel", sf::PrimitiveType::Cylinder, {0, 0.02f, length * 0.6f}, {0.025f, length * 0.3f, 0.025f},
         dark)
        .transform()
        .setLocalEulerAngles({90, 0, 0});
    part(d, root.transform(), "Magazine", sf::PrimitiveType::Box, {0, -0.1f, length * 0.1f}, {0.04f, 0.12f, 0.06f}, dark);
    sf::GameObject& flash =
        part(d, root.transform(), "MuzzleFlash", sf::PrimitiveType::Quad, {0, 0.02f, length * 0.95f}, {0.15f, 0.15f, 0.15f},
             sf::Color{1, 0.8f, 0.3f, 1});
    flash.setActive(false);
    fp.muzzleFlash = flash.getComponent<sf::MeshRenderer>();
  }
  root.setActive(false);
  return fp;
}

}  // namespace

WeaponSet weaponSetOf(const WeaponSpec& spec, float defaultFOV) {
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
  w.aimFOV = spec.aimFOV > 0 ? spec.aimFOV : defaultFOV;
  w.showThis = spec.showThis;
  w.highestBulletSpread = spec.highestBulletSpread;
  w.timeToSpreadCooldown = spec.timeToSpreadCooldown;
  if (!spec.placeholder) w.gunPreview = makeGunPreview(spec);
  return w;
}

void fillInventory(PlayerWeapons& weapons, const TeamWeapons& team, sf::Transform& firstPersonHolder,
                   sf::Transform* thirdPersonHolder) {
  sf::Device& d = weapons.device();
  const float fov = settings(d).defaultFOV;
  std::vector<WeaponSet>* lists[kListCount] = {&weapons.primaryWeapons, &weapons.secondaryWeapons,
                                               &weapons.specialWeapons, &weapons.Grenade,
                                               &weapons.Flash,          &weapons.C4};
  for (int l = 0; l < kListCount; ++l) {
    std::vector<WeaponSet>& out = *lists[l];
    out.clear();
    for (const WeaponSpec& spec : team.lists[static_cast<size_t>(l)]) {
      WeaponSet w = weaponSetOf(spec, fov);
      if (!spec.placeholder) {
        w.firstPersonWeapon = &buildModel(d, firstPersonHolder, spec, true);
        if (thirdPersonHolder) w.thirdPersonWeapon = &buildModel(d, *thirdPersonHolder, spec, false);
      }
      out.push_back(std::move(w));
    }
  }
}

HudInventory readHudInventory(const PlayerWeapons& w) {
  HudInventory h;
  h.selectedPrimary = w.selectedPrimary;
  h.selectedSecondary = w.selectedSecondary;
  h.selectedGrenade = w.selectedGrenade;
  h.selectedFlash = w.selectedFlash;
  auto entry = [](const std::vector<WeaponSet>& l, int i) -> const WeaponSet* {
    return i >= 0 && i < static_cast<int>(l.size()) ? &l[static_cast<size_t>(i)] : nullptr;
  };
  if (const WeaponSet* p = entry(w.primaryWeapons, w.selectedPrimary)) {
    h.primaryHasWeapon = static_cast<bool>(p->firstPersonWeapon);
    if (const FPSWeapon* fp = p->firstPersonWeapon.get()) h.primaryName = fp->weaponName.empty() ? p->name : fp->weaponName;
    h.primaryClip = p->bulletsPerClip;
    h.primaryReserve = p->reserveBullets;
  }
  if (const WeaponSet* s = entry(w.secondaryWeapons, w.selectedSecondary)) {
    if (const FPSWeapon* fp = s->firstPersonWeapon.get()) h.secondaryName = fp->weaponName.empty() ? s->name : fp->weaponName;
    h.secondaryClip = s->bulletsPerClip;
    h.secondaryReserve = s->reserveBullets;
  }
  if (const FPSWeapon* cur = w.currentSelectedWeapon.get()) {
    h.hasCurrentWeapon = true;
    h.currentFireType = static_cast<int>(cur->fireType());
  }
  return h;
}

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

void InventoryHudLink::onUpdate() {
  RoomController* rc = settings(device()).rc.get();
  RoomUI* ui = rc ? rc->getComponent<RoomUI>() : nullptr;
  if (!ui) return;
  ui->inventory = hudInventoryAccess();
  setEnabled(false);
}

}  // namespace sitefall::content
