// The weapon inventory and firing on one device with a hand-made weapon list: slot switching
// by key and touch request, aiming, fire rate by fire type, spread, the bullet ray through
// walls, shotgun pellets, reloads, masked ammunition and the buy menu's purchase.

#include <gtest/gtest.h>

#include "content/player/weapons_fp.h"
#include "content/sounds/sounds.h"
#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "platform/core/harness.h"
#include "platform/gui/gui_system.h"
#include "platform/physics/physics.h"
#include "player/fps_weapon.h"
#include "shared/game_settings.h"

namespace sitefall {
namespace {

content::WeaponSpec spec(const char* name, content::FireType t, float fireRate = 0.1f, int clip = 30, int reserve = 90) {
  content::WeaponSpec s;
  s.id = s.name = name;
  s.fireType = t;
  s.fireRate = fireRate;
  s.bulletsPerClip = clip;
  s.reserveBullets = reserve;
  s.timeToDeploy = 0.05f;
  s.reloadTime = 0.5f;
  s.weaponCost = 100;
  return s;
}
content::WeaponSpec none() {
  content::WeaponSpec s;
  s.id = s.name = "none";
  s.placeholder = true;
  return s;
}

// Primary 2 rifle (scoped), 3 sniper, 4 shotgun; secondary 0 pistol; special 0 knife.
content::TeamWeapons team() {
  using FT = content::FireType;
  content::TeamWeapons t;
  auto rifle = spec("Rifle", FT::MachineGun);
  rifle.aimType = content::AimType::CameraOnly;
  rifle.aimFOV = 30;
  t.lists[content::kPrimary] = {none(), none(), rifle, spec("Scout", FT::SniperRifle, 1.0f),
                                spec("Pump", FT::Shotgun, 0.5f, 8, 2)};
  t.lists[content::kSecondary] = {spec("P1", FT::Pistol, 0.2f, 12, 24)};
  t.lists[content::kSpecial] = {spec("Knife", FT::Knife, 0.5f, 0, 0)};
  t.lists[content::kGrenade] = {none(), spec("HE", FT::GRENADE_LAUNCHER, 1.0f, 1, 0)};
  t.lists[content::kFlash] = {none(), none(), spec("Flash", FT::FlashBang, 1.0f, 1, 0)};
  t.lists[content::kC4] = {spec("Bomb", FT::C4, 1.0f, 1, 0)};
  return t;
}

struct Rig {
  sf::Harness h;
  sf::Device& d;
  GameSettings& s;
  PlayerWeapons* pw = nullptr;
  sf::Camera* cam = nullptr;

  explicit Rig(double frameTime = 1.0 / 60.0) : h(frameTime), d(h.addDevice()), s(settings(d)) {
    sf::GameObject& root = d.createObject("WeaponC");
    sf::GameObject& camObj = d.createObject("CameraC", &root.transform());
    cam = &camObj.addComponent<sf::Camera>();
    sf::GameObject& holder = d.createObject("FirstPersonWeapons", &camObj.transform());
    pw = &root.addComponent<PlayerWeapons>();
    pw->playerCamera = &camObj.transform();
    pw->firstPersonAudioSource = &holder.addComponent<sf::AudioSource>();
    sf::sounds::installSounds(d);
    content::fillInventory(*pw, team(), holder.transform(), nullptr);
    pw->QuickSetup(true);
    h.step(1);
  }
  FPSWeapon* held() const { return pw->currentSelectedWeapon.get(); }
  bool heard(const std::string& clip) const { return !d.system<sf::AudioSystem>()->played(clip).empty(); }
  const std::string heldName() const { return held() ? held()->gameObject().name() : std::string("-"); }
  void take(int slot) {
    s.switchWeaponIndex = slot;
    h.step(10);  // take-out done
  }
};

TEST(WeaponInventory, SlotsFollowTouchRequestsAndKeys) {
  Rig r;
  // First frame: slot 1 without a primary is the secondary.
  EXPECT_EQ(r.heldName(), "P1");
  EXPECT_EQ(r.pw->globalWeaponIndex, 5);  // 5 primaries, then the secondary
  r.take(3);  // out of range without a primary: back to 1
  EXPECT_EQ(r.s.switchWeaponIndex, 1);
  EXPECT_EQ(r.heldName(), "P1");
  r.take(2);
  EXPECT_EQ(r.heldName(), "Knife");
  EXPECT_EQ(r.pw->heldKind, PlayerWeapons::HeldKind::Knife);

  r.pw->selectedPrimary = 2;
  r.h.tapKey(r.d, r.s.playerKeys[2]);  // "Primary Weapon"
  r.h.step(10);
  EXPECT_EQ(r.heldName(), "Rifle");
  EXPECT_EQ(r.pw->globalWeaponIndex, 2);
  r.h.tapKey(r.d, r.s.playerKeys[3]);  // "Secondary Weapon"
  r.h.step(10);
  EXPECT_EQ(r.heldName(), "P1");

  // The weapon in hand is not taken out again.
  FPSWeapon* p1 = r.held();
  ASSERT_TRUE(p1->doneTaking);
  r.pw->SwitchWeapon(p1, true);
  EXPECT_TRUE(p1->doneTaking);

  // The remote index picks the third-person copy; a bad index picks nothing.
  r.pw->globalWeaponIndex = 99;
  r.pw->SwitchWeaponRemote();
  EXPECT_EQ(r.held(), p1);
}

TEST(WeaponInventory, AimingZoomsAndShowsTheScopeUntilReloading) {
  Rig r;
  r.pw->selectedPrimary = 2;
  r.pw->previousWeaponIndex = 0;
  r.take(1);
  ASSERT_EQ(r.heldName(), "Rifle");
  auto scope = std::make_shared<sf::Picture>();
  r.pw->primaryWeapons[2].scopeTexture = scope;
  r.s.mobileAiming = true;
  r.h.step(60);
  EXPECT_TRUE(r.pw->isAimed);
  EXPECT_NEAR(r.cam->fieldOfView, 30.0f, 0.1f);
  EXPECT_EQ(r.s.currentFOV, 30.0f);
  EXPECT_EQ(r.s.currentScopeTexture, scope);

  r.s.mobileReloading = true;  // magazine not full after a shot
  r.held()->Fire();
  r.h.step(1);
  EXPECT_TRUE(r.held()->isReloading);
  r.s.mobileAiming = true;  // toggled on again while reloading: undone in the same frame
  r.h.step(1);
  EXPECT_FALSE(r.pw->isAimed);
  r.h.step(60);
  EXPECT_NEAR(r.cam->fieldOfView, r.s.defaultFOV, 0.1f);
  EXPECT_FALSE(r.s.currentScopeTexture);
  EXPECT_EQ(r.s.currentFOV, r.s.defaultFOV);
}

TEST(WeaponFiring, RateFollowsTheFireType) {
  struct Case {
    int primary;
    int frames;
    int shots;
  } cases[] = {
      {2, 60, 10},  // held rifle, 0.1 s: ten shots a second
      {3, 60, 1},   // sniper rifle: one shot per press however long it is held
  };
  for (const Case& c : cases) {
    Rig r;
    r.pw->selectedPrimary = c.primary;
    r.pw->previousWeaponIndex = 0;
    r.take(1);
    // The touch control raises the request once; a held type keeps firing while it stays set.
    r.s.mobileFiring = true;
    r.h.step(c.frames);
    EXPECT_NEAR(r.held()->shotsFired, c.shots, 1) << c.primary;
    EXPECT_EQ(r.pw->isFiring, c.primary == 2);
  }
  // A long frame fires as many shots as fit into it.
  Rig slow(0.35);
  slow.pw->selectedPrimary = 2;
  slow.pw->previousWeaponIndex = 0;
  slow.take(1);
  FPSWeapon* w = slow.held();
  w->Fire();
  EXPECT_EQ(w->shotsFired, 4);
}

TEST(WeaponFiring, SpreadGrowsWithShotsAndDecaysAndZoomShotsAreExact) {
  Rig r;
  r.pw->selectedPrimary = 2;
  r.pw->previousWeaponIndex = 0;
  r.take(1);
  FPSWeapon* w = r.held();
  for (int i = 0; i < 5; ++i) {
    r.s.mobileFiring = true;
    r.h.step(6);
  }
  EXPECT_GT(w->bulletSpread, 0.3f);
  EXPECT_LE(w->bulletSpread, w->highestBulletSpread + 0.1f * w->highestBulletSpread);
  r.s.mobileFiring = false;
  r.h.step(60);
  const float later = w->bulletSpread;
  EXPECT_LT(later, 0.5f * w->highestBulletSpread);
  EXPECT_GT(later, 0.0f);
  r.h.step(540);  // lerped by frame time / timeToSpreadCooldown until below 0.001, then 0
  EXPECT_EQ(w->bulletSpread, 0.0f);

  w->bulletSpread = 1.5f;
  r.s.currentFOV = 30;  // zoomed (the inventory would set it; the shot reads it)
  r.pw->setEnabled(false);
  w->nextFireTime = 0;
  w->Fire();
  ASSERT_EQ(w->lastRayCount, 1);
  const sf::Vec3 aim = r.pw->playerCamera->forward() * 100.0f;
  EXPECT_EQ(w->lastRays[0], aim);
}

TEST(WeaponFiring, ShotgunCastsSevenSpreadPelletsAndReloadsShellByShell) {
  Rig r;
  r.pw->selectedPrimary = 4;
  r.pw->previousWeaponIndex = 0;
  r.take(1);
  FPSWeapon* w = r.held();
  ASSERT_EQ(r.heldName(), "Pump");
  r.s.currentFOV = 30;  // pellets spread even while zoomed
  r.pw->setEnabled(false);
  for (int i = 0; i < 5; ++i) {
    w->Fire();
    r.h.step(31);
  }
  EXPECT_EQ(w->lastRayCount, 7);
  const sf::Vec3 aim = r.pw->playerCamera->forward() * 100.0f;
  int off = 0;
  for (const sf::Vec3& p : w->lastRays) off += p == aim ? 0 : 1;
  EXPECT_EQ(off, 7);
  EXPECT_EQ(w->bulletsLeft(), 3);
  w->ReloadRemote();
  r.h.step(300);
  EXPECT_FALSE(w->ShotGunReload);
  EXPECT_EQ(w->bulletsLeft(), 5);
  EXPECT_EQ(w->reserveBulletsLeft(), 0);
  EXPECT_TRUE(r.heard("shell_in"));
  EXPECT_FALSE(r.heard("pump"));  // not a full tube
  EXPECT_EQ(r.pw->primaryWeapons[4].bulletsPerClip, 5);
}

TEST(WeaponFiring, MagazineReloadAndMaskedCountsStayConsistent) {
  struct Case {
    int clip, left, reserve, wantLeft, wantReserve;
  } cases[] = {{30, 10, 5, 15, 0}, {30, 0, 100, 30, 70}, {30, 0, 12, 12, 0}, {30, 29, 50, 30, 49}, {30, 0, 30, 30, 0}};
  for (const Case& c : cases) {
    int left = c.left, reserve = c.reserve;
    refillMagazine(c.clip, left, reserve);
    EXPECT_EQ(left, c.wantLeft) << c.left << "/" << c.reserve;
    EXPECT_EQ(reserve, c.wantReserve) << c.left << "/" << c.reserve;
  }

  Rig r;  // the pistol: 12 + 24
  FPSWeapon* w = r.held();
  r.h.step(10);
  r.pw->setEnabled(false);
  for (int i = 0; i < 12; ++i) {
    w->Fire();
    r.h.step(13);
  }
  // The empty magazine started the reload itself.
  EXPECT_TRUE(w->isReloading);
  w->Fire();
  EXPECT_EQ(w->bulletsLeft(), 0);
  r.h.step(120);
  EXPECT_FALSE(w->isReloading);
  EXPECT_EQ(w->bulletsLeft(), 12);
  EXPECT_EQ(w->reserveBulletsLeft(), 12);
  EXPECT_NE(w->maskedBulletsLeft(), 12);  // not held in clear
  EXPECT_EQ(r.pw->secondaryWeapons[0].bulletsPerClip, 12);
  EXPECT_EQ(r.pw->secondaryWeapons[0].reserveBullets, 12);
  EXPECT_TRUE(w->RefillAmmo());
  EXPECT_EQ(w->reserveBulletsLeft(), 24);
  EXPECT_FALSE(w->RefillAmmo());
}

TEST(WeaponFiring, BulletPassesThinWallsStopsAtMetalAndKnivesNeverPenetrate) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  auto box = [&](const char* name, const char* tag, float z) {
    sf::GameObject& o = d.createObject(name);
    o.transform().setPosition({0, 0, z});
    o.addComponent<sf::BoxCollider>(sf::Vec3{4, 4, 0.2f}).setStatic(true);
    o.setTag(tag);
  };
  box("Wall", "Untagged", 5);
  box("Target", "Body", 8);
  box("Plate", "Metal", 5);
  sf::GameObject* plate = d.find("Plate");
  plate->setActive(false);
  box("Glass", "Walo", -5);
  box("Behind", "Body", -7);
  h.step(1);
  sf::PhysicsWorld& w = sf::PhysicsWorld::of(d);
  using I = BulletTrace::Impact;

  BulletTrace t = traceBullet(w, {0, 0, 0}, {0, 0, 1}, 500, false);
  ASSERT_TRUE(t.bodyHit);
  ASSERT_EQ(t.effects.size(), 2u);
  EXPECT_EQ(t.effects[0].impact, I::Concrete);
  EXPECT_EQ(t.effects[1].impact, I::Blood);
  EXPECT_FALSE(traceBullet(w, {0, 0, 0}, {0, 0, 1}, 5, false).bodyHit);  // 3 behind the wall > 5 / 2

  BulletTrace walo = traceBullet(w, {0, 0, 0}, {0, 0, -1}, 500, false);
  ASSERT_TRUE(walo.bodyHit);
  EXPECT_EQ(walo.effects.size(), 1u);  // "Walo" takes no impact

  BulletTrace knife = traceBullet(w, {0, 0, 4}, {0, 0, 1}, 3, true);
  EXPECT_TRUE(knife.effects.empty());
  EXPECT_FALSE(knife.bodyHit);

  d.find("Wall")->setActive(false);
  plate->setActive(true);
  h.step(1);
  BulletTrace metal = traceBullet(w, {0, 0, 0}, {0, 0, 1}, 500, false);
  EXPECT_FALSE(metal.bodyHit);
  ASSERT_EQ(metal.effects.size(), 1u);
  EXPECT_EQ(metal.effects[0].impact, I::Metal);
}

// Every soldier on a device fills an inventory (each player, each respawn): the buy-menu pictures
// are painted once per device and shared, the same pixels as the weapon's own painting, and a
// record alike in id but not in kind gets its own; the shipped weapons' ones once per process.
TEST(WeaponInventory, GunPreviewsArePaintedOncePerDeviceAndShared) {
  sf::Harness h;
  sf::Device& a = h.addDevice();
  sf::Device& b = h.addDevice();
  auto fill = [](sf::Device& d, const content::TeamWeapons& t) {
    sf::GameObject& root = d.createObject("Soldier");
    sf::GameObject& holder = d.createObject("FirstPersonWeapons", &root.transform());
    auto& pw = root.addComponent<PlayerWeapons>();
    content::fillInventory(pw, t, holder.transform(), nullptr);
    return &pw;
  };
  const content::TeamWeapons t = team();
  PlayerWeapons* first = fill(a, t);
  PlayerWeapons* second = fill(a, t);
  PlayerWeapons* other = fill(b, t);
  auto lists = [](PlayerWeapons* p) {
    return std::vector<std::vector<WeaponSet>*>{&p->primaryWeapons, &p->secondaryWeapons, &p->specialWeapons,
                                               &p->Grenade,         &p->Flash,            &p->C4};
  };
  for (size_t l = 0; l < 6; ++l) {
    for (size_t i = 0; i < t.lists[l].size(); ++i) {
      const content::WeaponSpec& s = t.lists[l][i];
      SCOPED_TRACE(s.id);
      const WeaponSet& w1 = (*lists(first)[l])[i];
      if (s.placeholder) {
        EXPECT_FALSE(w1.gunPreview);
        continue;
      }
      ASSERT_TRUE(w1.gunPreview);
      EXPECT_EQ(w1.gunPreview, (*lists(second)[l])[i].gunPreview);
      EXPECT_NE(w1.gunPreview, (*lists(other)[l])[i].gunPreview);  // devices share nothing
      EXPECT_EQ(w1.gunPreview->rgba, content::makeGunPreview(s)->rgba);
    }
  }
  content::WeaponSpec pistol = spec("P1", content::FireType::Pistol), dual = pistol;
  dual.fireType = content::FireType::Dual;
  EXPECT_NE(content::gunPreviewOf(a, pistol), content::gunPreviewOf(a, dual));
  EXPECT_EQ(content::gunPreviewOf(a, dual)->rgba, content::makeGunPreview(dual)->rgba);

  // A shipped weapon's picture is painted once per process: every device shows the same
  // (immutable) one; a record unlike every shipped one (its cost changed) is the device's own.
  content::WeaponCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(content::loadCatalogue(content::defaultCataloguePath(), catalogue, error)) << error;
  const content::WeaponSpec& shipped = catalogue.team(1).lists[content::kSecondary].at(0);
  ASSERT_FALSE(shipped.placeholder);
  EXPECT_EQ(content::gunPreviewOf(a, shipped), content::gunPreviewOf(b, shipped));
  EXPECT_EQ(content::gunPreviewOf(a, shipped)->rgba, content::makeGunPreview(shipped)->rgba);
  content::WeaponSpec changed = shipped;
  changed.weaponCost += 1;
  EXPECT_NE(content::gunPreviewOf(a, changed), content::gunPreviewOf(b, changed));
  EXPECT_NE(content::gunPreviewOf(a, changed), content::gunPreviewOf(a, shipped));
  EXPECT_EQ(content::gunPreviewOf(a, changed), content::gunPreviewOf(a, changed));
}

TEST(WeaponInventory, GrenadeIsThrownOnReleaseAndTheGunComesBack) {
  Rig r;
  // No network player here: the team number appended to the template name is 0.
  r.d.registerTemplate({"Grenade0", [](sf::GameObject&) {}});
  r.pw->selectedGrenade = 1;
  r.pw->SwitchWeaponGrenade();
  r.h.step(10);
  ASSERT_EQ(r.heldName(), "HE");
  r.s.mobileFiring = true;  // pin pull
  r.h.step(1);
  EXPECT_FALSE(r.s.mobileFiring);
  r.s.grenadeShoot = true;  // released
  r.h.step(1);
  EXPECT_EQ(r.pw->selectedGrenade, 0);
  EXPECT_EQ(r.pw->Grenade[1].bulletsPerClip, 0);
  r.h.stepSeconds(0.3);
  EXPECT_NE(r.d.find("Grenade0(Clone)"), nullptr);
  EXPECT_EQ(r.heldName(), "HE");
  r.h.stepSeconds(0.5);
  EXPECT_EQ(r.heldName(), "P1");  // no primary: the secondary
}

TEST(WeaponInventory, BuyMenuPurchaseLandsInTheInventory) {
  Rig r;
  sf::gui::GuiSystem::of(r.d);
  sf::GameObject& o = r.d.createObject("MatchController");
  auto* rc = &o.addComponent<RoomController>();
  rc->setEnabled(false);
  rc->totalCash = r.s.masked(1600);
  auto* bm = &o.addComponent<BuyMenu>();
  bm->rc = rc;
  rc->bm = bm;
  bm->setLocalInventory(r.pw, &r.pw->gameObject());
  bm->Weapons();
  ASSERT_EQ(bm->copyOf(1)->size(), 5u);
  EXPECT_EQ((*bm->copyOf(1))[2].name, "Rifle");
  ASSERT_TRUE(bm->Purchase(1, 2));
  r.h.step(10);
  EXPECT_EQ(r.pw->selectedPrimary, 2);
  EXPECT_EQ(r.heldName(), "Rifle");
  EXPECT_EQ(rc->GetCash(), 1500);

  const HudInventory hud = content::readHudInventory(*r.pw);
  EXPECT_TRUE(hud.primaryHasWeapon);
  EXPECT_EQ(hud.primaryName, "Rifle");
  EXPECT_EQ(hud.primaryClip, 30);
  EXPECT_EQ(hud.currentFireType, 0);
}

}  // namespace
}  // namespace sitefall

namespace sitefall {
namespace {

// Every shipped weapon's first-person model, at rest in front of a 60-degree camera on a
// 16:9 screen, lies in view (not behind the near plane, not off the screen's edge; only a
// long gun's stock reaches below it), and its parts carry its name.
TEST(WeaponModels, EveryShippedWeaponShowsWhollyInTheFirstPersonView) {
  content::WeaponCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(content::loadCatalogue(content::defaultCataloguePath(), catalogue, error)) << error;
  for (int team : {1, 2}) {
    sf::Harness h;
    sf::Device& d = h.addDevice();
    d.screen().setResolution(1000, 562, false);
    sf::GameObject& camObj = d.createObject("Camera");
    auto& cam = camObj.addComponent<sf::Camera>();
    cam.nearClipPlane = 0.05f;
    sf::GameObject& holder = d.createObject("FirstPersonWeapons", &camObj.transform());
    auto& pw = camObj.addComponent<PlayerWeapons>();
    content::fillInventory(pw, catalogue.team(team), holder.transform(), nullptr);
    int models = 0;
    for (std::vector<WeaponSet>* list : {&pw.primaryWeapons, &pw.secondaryWeapons, &pw.specialWeapons, &pw.Grenade,
                                          &pw.Flash, &pw.C4}) {
      for (WeaponSet& w : *list) {
        FPSWeapon* fp = w.firstPersonWeapon.get();
        if (!fp) continue;
        ++models;
        fp->ensureModel();  // what the first take-out builds
        fp->gameObject().setActive(true);
        if (fp->EliteDual) fp->EliteDual->setActive(w.fireType == FireType::Dual);
        int parts = 0, named = 0;
        for (sf::MeshRenderer* r : fp->gameObject().getComponentsInChildren<sf::MeshRenderer>()) {
          ++parts;
          named += r->gameObject().name().rfind(w.name, 0) == 0 ? 1 : 0;
          const std::string& part = r->gameObject().name();
          if (part.size() > 5 && part.ends_with("Stock")) continue;  // goes to the shoulder, below the view
          const sf::Vec3 v = cam.worldToViewportPoint(r->transform().position());
          EXPECT_GT(v.z, cam.nearClipPlane) << w.name << " " << r->gameObject().name();
          EXPECT_TRUE(v.x > -0.05f && v.x < 1.05f && v.y > -0.25f && v.y < 1.0f)
              << w.name << " " << r->gameObject().name() << " at " << v.x << ", " << v.y;
        }
        EXPECT_GE(parts, 3) << w.name;
        EXPECT_GE(named, 2) << w.name;
        fp->gameObject().setActive(false);
      }
    }
    EXPECT_GE(models, 20);
  }
}

}  // namespace
}  // namespace sitefall
