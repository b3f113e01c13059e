/*
 * Carries one held weapon from being taken out through firing, tracing and reloading. Deploy has
 * to come first: it runs setupOnce, which records the magazine and reserve sizes and rules out a
 * zero fire rate, and it resets the state the other methods test. Fire turns elapsed time into a
 * number of oneShot calls, and each of these shows the shot, spends a round where the type uses
 * them, then sends rays through castRay and traceBullet or schedules a throw. Timed work runs in
 * named coroutines, which hold Fire back through doneTaking, isReloading and ShotGunReload. Live
 * counts stay in masked integers and writeCounts mirrors them into the WeaponSet.
 */
#include "player/fps_weapon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "player/match_hooks.h"
#include "platform/anim/animation.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "player/fps_controller.h"
#include "player/grenade.h"
#include "player/hit_box.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "player/soldier_animation.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"

namespace sitefall {

namespace {

// Surfaces a first hit leaves without a concrete impact.
bool quietSurface(const sf::GameObject& o) {
  for (const char* t : {"Walo", "Sea", "C4", "C4Box", "A", "B", "T", "CT"})
    if (o.compareTag(t)) return true;
  return false;
}
// Surfaces the penetrating ray leaves without any impact ("T" and "CT" do get one there).
bool quietBehind(const sf::GameObject& o) {
  for (const char* t : {"Walo", "Sea", "C4", "C4Box", "A", "B"})
    if (o.compareTag(t)) return true;
  return false;
}

// Bullets hit walls and hit boxes (triggers), but never the movement capsules.
std::optional<sf::RaycastHit> cast(sf::PhysicsWorld& world, sf::Vec3 origin, sf::Vec3 dir, float range) {
  return world.raycast(origin, dir, range, sf::layers::kDefaultRaycast, sf::QueryTriggers::Collide);
}

}  // namespace

// A shot through a plain wall into a player yields Concrete at the wall, then Blood at the body,
// with bodyHit set from the second cast. A knife leaves no mark on a wall, but still records Blood
// when its first hit is a "Body".
BulletTrace traceBullet(sf::PhysicsWorld& world, sf::Vec3 origin, sf::Vec3 direction, int range, bool knife) {
  BulletTrace out;
  const sf::Vec3 dir = direction.normalized();
  auto hit = cast(world, origin, dir, static_cast<float>(range));
  if (!hit) return out;
  const sf::GameObject* o = hit->gameObject();
  if (!o) return out;
  if (!o->compareTag("Body")) {
    if (o->compareTag("Metal") && !knife) {
      out.effects.push_back({BulletTrace::Impact::Metal, hit->point, hit->normal});
      return out;
    }
    if (!quietSurface(*o) && !knife) out.effects.push_back({BulletTrace::Impact::Concrete, hit->point, hit->normal});
    if (knife) return out;
    // The start is moved 0.001 along the ray so that the cast does not begin on the surface just
    // hit. A range of 500 gives this cast 250, however far the first one had already flown.
    auto behind = cast(world, hit->point + dir * 0.001f, dir, static_cast<float>(range / 2));
    if (!behind) return out;
    const sf::GameObject* b = behind->gameObject();
    if (!b) return out;
    if (!b->compareTag("Body")) {
      if (b->compareTag("Metal")) out.effects.push_back({BulletTrace::Impact::Metal, behind->point, behind->normal});
      else if (!quietBehind(*b)) out.effects.push_back({BulletTrace::Impact::Concrete, behind->point, behind->normal});
      return out;
    }
    // Replacing the first hit lets the direct and the penetrating shot share the ending below, so
    // bodyHit is the body whichever cast found it.
    hit = behind;
  }
  out.effects.push_back({BulletTrace::Impact::Blood, hit->point, hit->normal});
  out.bodyHit = hit;
  return out;
}

// No round is lost or created: with a clip of 30, an empty magazine and 90 in reserve become 30
// and 60, while 12 loaded and 10 in reserve need 18, get 10, and become 22 and 0.
void refillMagazine(int clipSize, int& magazine, int& reserve) {
  if (magazine <= 0) {
    if (reserve > clipSize) {
      magazine = clipSize;
      reserve -= clipSize;
    } else {
      magazine = std::min(reserve, clipSize);
      reserve = 0;
    }
    return;
  }
  const int needed = clipSize - magazine;
  if (reserve >= needed) {
    magazine = clipSize;
    reserve -= needed;
  } else {
    magazine += reserve;
    reserve = 0;
  }
}

// Without settings the weapon counts as a machine gun, so callers can ask for the type before
// wSettings is assigned.
FireType FPSWeapon::fireType() const { return wSettings ? wSettings->fireType : FireType::MachineGun; }

// This overwrites the bulletsPerClip that setupOnce read as the capacity. After the first call
// that field holds the rounds now loaded, so capacity has to come from clipSize_.
void FPSWeapon::writeCounts() {
  if (!wSettings) return;
  wSettings->bulletsPerClip = bulletsLeft_.get();
  wSettings->reserveBullets = reserveLeft_.get();
}

void FPSWeapon::setCounts(int magazine, int reserve) {
  bulletsLeft_.set(magazine);
  reserveLeft_.set(reserve);
  writeCounts();
}

// Each rig has a single audio source for these clips, so a new clip cuts off the one before it.
// Nothing is heard when effects are switched off.
void FPSWeapon::playClip(const std::string& name) {
  PlayerWeapons* pw = playerWeapons.get();
  if (!pw || name.empty() || !settings(device()).effects) return;
  sf::AudioSource* a = isThirdPerson ? pw->thirdPersonAudioSource.get() : pw->firstPersonAudioSource.get();
  auto* audio = device().system<sf::AudioSystem>();
  if (!a || !audio) return;
  a->stop();
  a->setClip(audio->clip(name));
  a->play();
}

// The waits add up, since each one starts when the last has ended: times of 0.3, 0.8 and 0.4 play
// the clips at 0.3, 1.1 and 1.5 seconds. The steps point into wSettings, which must therefore
// outlive the coroutine. With onlyWhilePlanting, AnimOn is tested again before each clip, so
// giving up a plant silences the rest.
sf::Task FPSWeapon::reloadSounds(bool onlyWhilePlanting) {
  GameSettings& s = settings(device());
  const std::pair<float, const std::string*> steps[] = {{wSettings->clipOutTime, &wSettings->clipOut},
                                                        {wSettings->clipInTime, &wSettings->clipIn},
                                                        {wSettings->clipPullTime, &wSettings->clipPull}};
  for (const auto& [wait, clip] : steps) {
    co_await sf::wait::seconds(wait);
    if (!onlyWhilePlanting || s.AnimOn) playClip(*clip);
  }
}

void FPSWeapon::setupOnce() {
  GameSettings& s = settings(device());
  // The capacities must be taken here, before any writeCounts replaces these fields with live
  // counts. The setupDone flag keeps a later Deploy from reading a half-empty magazine as the full
  // size.
  clipSize_ = s.masked(wSettings->bulletsPerClip);
  reserveSize_ = s.masked(wSettings->reserveBullets);
  bulletsLeft_ = s.masked(wSettings->bulletsPerClip);
  reserveLeft_ = s.masked(wSettings->reserveBullets);
  // Fire advances its schedule by fireRate in a loop that would not end with a step of zero. The
  // other two times are divisors for the animation speeds.
  if (wSettings->fireRate <= 0) wSettings->fireRate = 0.01f;
  if (wSettings->timeToDeploy <= 0) wSettings->timeToDeploy = 0.01f;
  if (wSettings->reloadTime <= 0) wSettings->reloadTime = 0.01f;
  animationController = getComponent<sf::Animation>();
  if (animationController) animationController->playAutomatically = false;
  else if (!isThirdPerson)
    device().log().error("First person weapon require Animation component to be assigned near FPSWeapon");
  defaultPosition = transform().localPosition();
  weaponName = gameObject().name();
  if (wSettings->hasAimObject) {
    const sf::Vec3 sc = transform().localScale();
    // The offset is the negated aimObject scaled to this object, so x 0.1 at scale 2 gives -0.2.
    // Depth stays that of the resting position.
    aimOffset = {-wSettings->aimObject.x * sc.x, -wSettings->aimObject.y * sc.y, defaultPosition.z};
  }
  setupDone = true;
}

void FPSWeapon::playAnimation(const std::string& clip, float speed) {
  sf::Animation* a = animationController;
  sf::AnimationState* st = a ? a->state(clip) : nullptr;
  if (!st) return;
  a->rewind(clip);
  st->speed = speed;
  a->play(clip);
}

void FPSWeapon::Deploy() {
  if (!wSettings) return;
  ensureModel();
  if (!setupDone) setupOnce();
  // A weapon put away in the middle of a flash could still have it lit, because the coroutine that
  // hides it is stopped below.
  if (sf::MeshRenderer* m = muzzleFlash.get()) m->gameObject().setActive(false);
  if (sf::MeshRenderer* m = muzzleFlash2.get()) m->gameObject().setActive(false);
  if (EliteDual) EliteDual->setActive(fireType() == FireType::Dual);
  // Stopping the coroutines also stops the code that would have cleared their flags, so the flags
  // are reset by hand. A stale isReloading or ShotGunReload would block Fire, and a stale
  // spreadDecayRunning_ would keep the spread from shrinking again.
  stopAllCoroutines();
  spreadDecayRunning_ = false;
  isReloading = false;
  ShotGunReload = false;
  if (isThirdPerson) {
    doneTaking = true;
    if (fireType() != FireType::C4)
      if (SoldierAnimation* sa = soldierAnimation.get()) sa->PlayFireC4Stop();
  } else if (gameObject().activeInHierarchy()) {
    startCoroutine("TakeOut", takeOut());
  }
  if (sf::AudioSource* a = playerWeapons ? (isThirdPerson ? playerWeapons->thirdPersonAudioSource.get()
                                                          : playerWeapons->firstPersonAudioSource.get())
                                         : nullptr)
    if (auto* audio = device().system<sf::AudioSystem>(); audio && !wSettings->takeInSound.empty())
      a->playOneShot(audio->clip(wSettings->takeInSound));
  transform().setLocalPosition(defaultPosition);
  bulletSpread = 0;
}

sf::Task FPSWeapon::takeOut() {
  doneTaking = false;
  // The speed stretches the clip to fill the deploy time: a clip of 1.5 seconds with timeToDeploy
  // 0.75 plays at 2. The wait does not depend on the clip, so a weapon without one still becomes
  // ready.
  if (sf::AnimationState* st = animationController ? animationController->state("deploy") : nullptr)
    playAnimation("deploy", st->length() / wSettings->timeToDeploy);
  co_await sf::wait::seconds(wSettings->timeToDeploy);
  doneTaking = true;
}

void FPSWeapon::Fire() {
  if (!wSettings) return;
  GameSettings& s = settings(device());
  const FireType t = fireType();
  // A third-person copy skips the ammunition test because it keeps no count of its own shots.
  // Knife and C4 skip it because they spend no rounds.
  if (!doneTaking || (!isThirdPerson && bulletsLeft_.get() <= 0 && t != FireType::Knife && t != FireType::C4) ||
      isReloading || ShotGunReload) {
    if (playerWeapons) playerWeapons->isFiring = false;
    return;
  }
  if (isHeldFire(t) && playerWeapons) playerWeapons->isFiring = true;
  if (t == FireType::GRENADE_LAUNCHER) s.grenadeShoot = false;
  if (t == FireType::FlashBang) s.flashShoot = false;
  const float now = device().time().time();
  // After a pause the schedule restarts one frame back, so idle time does not build up into a
  // burst. With fireRate 0.1, now 10, a frame of 0.02 and nextFireTime 9, it becomes 9.98: one
  // shot is fired and the next is due at 10.08.
  if (nextFireTime < now - wSettings->fireRate) nextFireTime = now - device().time().deltaTime();
  // A frame longer than the fire rate fires several shots to keep the rate steady. With
  // nextFireTime 9.95, now 10.2 and fireRate 0.1, shots fall at 9.95, 10.05 and 10.15.
  while (nextFireTime < now) {
    oneShot();
    nextFireTime += wSettings->fireRate;
  }
}

void FPSWeapon::Fire2() {
  if (nextFireTime < device().time().time()) {
    playAnimation("fire2", 1.5f);
    settings(device()).mobileFiring = false;
  }
}

// The aim is about 100 units long, not a unit vector, and the spread is added to it at that
// length: a sideways offset of 2 bends the ray by roughly 1.1 degrees. A third-person copy aims
// from the weapon at the point 100 units ahead of the camera, so its rays meet the line of sight
// there.
void FPSWeapon::shotOriginAndAim(sf::Vec3& origin, sf::Vec3& aim) const {
  const sf::Transform* cam = playerWeapons ? playerWeapons->playerCamera : nullptr;
  const sf::Vec3 camPos = cam ? cam->position() : transform().position();
  const sf::Vec3 camFwd = cam ? cam->forward() : transform().forward();
  if (!isThirdPerson) {
    origin = camPos;
    aim = camFwd * 100.0f;
  } else {
    aim = camPos + camFwd * 100.0f - transform().position();
    origin = transform().position() + aim * 0.001f;
  }
}

void FPSWeapon::oneShot() {
  GameSettings& s = settings(device());
  const FireType t = fireType();
  ++shotsFired;
  if (isThirdPerson) {
    if (SoldierAnimation* sa = soldierAnimation.get()) sa->PlayFireAnimation();
  } else {
    if (PlayerNetwork* pn = playerNetwork.get()) pn->FireSingleRemote();
    // The dual pistols take turns through animSay. At 0 they play "fire" with the second flash, at
    // 1 "fire2" with the first, and muzzleSequence sets the value for the next shot.
    if (t == FireType::Dual) playAnimation(animSay == 1 ? "fire2" : "fire", 1.0f);
    else if (t != FireType::C4) playAnimation("fire", 1.0f);
    if (MatchHooks* m = matchHooks(device())) m->setFollowDistance(15.5f);
    if (PlayerWeapons* pw = playerWeapons.get(); pw && pw->fpsController) {
      float a = recoilKick(t);
      if (pw->fpsController->isCrouching || pw->fpsController->isSprintingSlowly) a *= 0.5f;
      pw->fpsController->firstPersonViewRotation = {-a, a, 0};
    }
  }
  playClip(wSettings->fireSound);
  if (!isThirdPerson) {
    if (t == FireType::GRENADE_LAUNCHER || t == FireType::FlashBang) wSettings->bulletsPerClip = 0;
    else if (t != FireType::Knife && t != FireType::C4) {
      bulletsLeft_.add(-1);
      writeCounts();
    }
  }
  if (t == FireType::Dual) startCoroutine("Muzzle", muzzleSequence(animSay == 1 ? 1 : 2));
  else {
    if (muzzleFlash) startCoroutine("Muzzle", muzzleSequence(1));
    if (!casingTemplate.empty() && settings(device()).effects) {
      stopCoroutine("Casings");
      // The lambda captures nothing and takes the weapon as a parameter. A parameter is kept in
      // the coroutine frame, whereas a capture would live in the temporary lambda, which is gone
      // before the wait ends.
      startCoroutine("Casings", [](FPSWeapon* self) -> sf::Task {
        co_await sf::wait::seconds(0.1f);
        self->spawnCasings();
      }(this));
    }
  }

  sf::Vec3 origin, aim;
  shotOriginAndAim(origin, aim);
  lastRays.clear();
  sf::Random& rnd = device().random();
  if (t == FireType::Shotgun) {
    const float h = highestBulletSpread;
    // One shell sends seven rays, each with its own offset at the full spread. The growing
    // bulletSpread plays no part for shotguns.
    for (int i = 0; i < 7; ++i) castRay(origin, aim + sf::Vec3{rnd.range(-h, h), rnd.range(-h, h), rnd.range(-h, h)});
  } else if (t == FireType::GRENADE_LAUNCHER) {
    invoke("GrenadeShootm", 0.25f, [this] { GrenadeShootm(); });
  } else if (t == FireType::FlashBang) {
    invoke("FlashShootm", 0.25f, [this] { FlashShootm(); });
  } else if (t == FireType::C4) {
    invoke("C4Shoot", 0.05f, [this] { C4Shoot(); });
  } else {
    const bool zoomed = s.currentFOV != s.defaultFOV;
    // Any field of view other than the default counts as zoomed and fires exactly along the aim.
    // The spread still grows meanwhile, so leaving the zoom in the middle of a burst shows it.
    const float b = zoomed ? 0.0f : bulletSpread;
    castRay(origin, zoomed ? aim : aim + sf::Vec3{rnd.range(-b, b), rnd.range(-b, b), rnd.range(-b, b)});
    if (bulletSpread < highestBulletSpread) {
      if (bulletSpread == 0 && !spreadDecayRunning_) startCoroutine("SpreadDecay", spreadDecay());
      // Growth comes after the ray, so a first shot from rest is exact. At fireRate 0.1 and a
      // highest spread of 2 each shot adds 0.2, which reaches the limit in ten shots if decay is
      // left out.
      bulletSpread += wSettings->fireRate * highestBulletSpread;
    }
  }
  lastRayCount = static_cast<int>(lastRays.size());

  const bool hasReserve = reserveLeft_.get() > 0;
  if (t == FireType::Shotgun && !ShotGunReload && bulletsLeft_.get() <= 0 && hasReserve && !isThirdPerson) {
    // Firing the last round starts a reload without a key press. Any earlier run under the same
    // name is stopped first, so two reloads cannot both move rounds.
    stopCoroutine("ShellReload");
    startCoroutine("ShellReload", shellReload());
  }
  if (!isThirdPerson && t != FireType::Shotgun && t != FireType::Knife && t != FireType::C4 &&
      t != FireType::GRENADE_LAUNCHER && t != FireType::FlashBang && bulletsLeft_.get() <= 0 && hasReserve) {
    stopCoroutine("Reload");
    startCoroutine("Reload", magazineReload(true));
  }
}

// The local copy traces even with effects off, because damage depends on the result. The direction
// may have any length, since traceBullet normalises it.
void FPSWeapon::castRay(sf::Vec3 origin, sf::Vec3 direction) {
  lastRays.push_back(direction);
  // A copy's shot only shows: without effects there is nothing to trace it for.
  const bool effects = settings(device()).effects;
  if (isThirdPerson && !effects) return;
  const bool knife = fireType() == FireType::Knife;
  const int range = knife ? knifeRange : bulletRange;
  BulletTrace trace = traceBullet(sf::PhysicsWorld::of(device()), origin, direction, range, knife);
  if (!knife && effects) {
    // The tracer runs from the muzzle to where the bullet stopped (or a long way out).
    constexpr float kOpenSkyTracer = 150.0f;
    // A body wins over the wall in front of it, so a penetrating hit draws the tracer right
    // through to the player. Without a body the line ends at the first recorded impact.
    const sf::Vec3 end = trace.bodyHit            ? trace.bodyHit->point
                         : !trace.effects.empty() ? trace.effects.front().point
                                                  : origin + direction.normalized() * kOpenSkyTracer;
    const sf::MeshRenderer* flash = muzzleFlash.get();
    drawTracer(flash ? flash->transform().position() : transform().position(), end);
  }
  if (PlayerWeapons* pw = effects ? playerWeapons.get() : nullptr) {
    for (const auto& e : trace.effects) {
      const std::string& name = e.impact == BulletTrace::Impact::Metal  ? pw->metalParticles
                                : e.impact == BulletTrace::Impact::Blood ? pw->bloodParticles
                                                                         : pw->concreteParticles;
      if (!name.empty() && device().hasTemplate(name))
        device().instantiate(name, e.point, sf::Quat::lookRotation(e.normal));
    }
  }
  // Damage comes from the shooter's own first-person copy alone. If the copies on other devices
  // dealt it too, one bullet would count several times.
  if (isThirdPerson || !trace.bodyHit) return;
  if (sf::GameObject* o = trace.bodyHit->gameObject())
    if (HitBox* box = o->getComponent<HitBox>()) damageHitBox(*box, trace.bodyHit->point);
}

void FPSWeapon::drawTracer(sf::Vec3 from, sf::Vec3 to) {
  if (tracerTemplate.empty() || !device().hasTemplate(tracerTemplate)) return;
  const sf::Vec3 d = to - from;
  const float length = d.magnitude();
  // A very short line has no dependable direction for lookRotation, so nothing is drawn.
  if (length < 0.05f) return;
  if (sf::GameObject* o = device().instantiate(tracerTemplate, from, sf::Quat::lookRotation(d))) {
    // Stretching z by the shot's length makes a template one unit long, starting at its origin,
    // reach exactly to the end point.
    o->transform().setLocalScale({1, 1, length});
    o->setActive(true);
  }
}

// The seam to the damage code: the hit box turns (weapon index, body part, 0) into
// "DamageRemote" on its player. The shooter sees a hit marker.
void FPSWeapon::damageHitBox(HitBox& box, sf::Vec3 point) {
  if (PlayerWeapons* pw = playerWeapons.get()) pw->lastHitTime = device().time().time();
  box.Damage({weaponIndex, static_cast<int>(box.bodyPart), 0}, point);
}

// Every device throws its own copy (first person here, third person through "FireRemoteRPC").
void FPSWeapon::throwOne(const std::string& templateName, bool grenade) {
  if (templateName.empty() || !device().hasTemplate(templateName)) return;
  sf::GameObject* o = device().instantiate(templateName, transform().position(), transform().rotation());
  if (!o) return;
  // The weapon's own ThrowPoint comes first, then the player's. With neither, the object stays at
  // the weapon's own position and rotation.
  sf::Transform* from = ThrowPoint ? ThrowPoint : playerNetwork ? playerNetwork->ThrowPoint : nullptr;
  if (from) {
    o->transform().setPosition(from->position());
    o->transform().setRotation(from->rotation());
  }
  if (grenade)
    if (auto* g = o->getComponent<sitefall::Grenade>()) g->kilrID = playerNetwork ? playerNetwork->playerID : 0;
  o->setActive(true);
  // The force is relative to the object's rotation, so it must follow the placement above. The
  // default 2 up and 8 forward throw about 14 degrees above the forward direction.
  if (auto* rb = o->getComponent<sf::Rigidbody>())
    rb->addRelativeForce({0, UpwardThrowForce, ForwardThrowForce}, sf::ForceMode::Impulse);
}

void FPSWeapon::GrenadeShootm() {
  const int team = playerNetwork ? playerNetwork->playerTeam : 0;
  // Team 1 throws "Grenade1". The name matters beyond the template lookup, because Grenade::spares
  // reads the team back from the clone's name.
  throwOne(Grenade + std::to_string(team), true);
}

void FPSWeapon::FlashShootm() { throwOne(Flash, false); }

void FPSWeapon::C4Shoot() {
  // The planter asks the master, whose grant creates the bomb on every device; a copy of the
  // planter only shows the planting (and leaves this device's own bomb flags alone).
  if (isThirdPerson) return;
  requestPlant(device(), C4Throw ? C4Throw->position() : transform().position(), transform().rotation());
  GameSettings& s = settings(device());
  s.C4Fire = s.C4CreateUI = s.C4idle = s.mobileFiring = false;
}

void FPSWeapon::spawnCasings() {
  for (sf::Transform* p : casingSpawnPoints)
    if (p && device().hasTemplate(casingTemplate)) device().instantiate(casingTemplate, p->position(), p->rotation());
}

// With effects off m stays null and the sequence merely switches animSay. Dual pistols drop their
// casing here, from the gun that fired, instead of through the "Casings" coroutine.
sf::Task FPSWeapon::muzzleSequence(int which) {
  const bool effects = settings(device()).effects;
  sf::MeshRenderer* m = effects ? (which == 1 ? muzzleFlash : muzzleFlash2).get() : nullptr;
  if (effects && !isThirdPerson && fireType() == FireType::Dual && casingSpawnPoints.size() > 1 &&
      !casingTemplate.empty()) {
    sf::Transform* p = casingSpawnPoints[which == 1 ? 1 : 0];
    if (p && device().hasTemplate(casingTemplate)) device().instantiate(casingTemplate, p->position(), p->rotation());
  }
  if (m) {
    m->gameObject().setActive(true);
    sf::Transform& t = m->transform();
    t.setLocalRotation(t.localRotation() *
                       sf::Quat::angleAxis(static_cast<float>(device().random().range(-360, 360)), sf::Vec3::up()));
  }
  co_await sf::wait::seconds(0.05f);
  if (m) m->gameObject().setActive(false);
  animSay = which == 1 ? 0 : 1;
}

sf::Task FPSWeapon::spreadDecay() {
  spreadDecayRunning_ = true;
  // oneShot starts this while the spread is still 0 and raises it afterwards. Without the wait the
  // loop could find nothing to shrink and end at once.
  co_await sf::wait::endOfFrame();
  // Each frame removes a share of what is left, 2 percent for a frame of 0.02 and a cooldown of 1,
  // so the value nears 0 without reaching it. The threshold ends the loop, and the exact 0 set
  // below is what oneShot tests before starting the next decay.
  while (bulletSpread > 0.001f) {
    bulletSpread = sf::mathf::lerp(bulletSpread, 0.0f, device().time().deltaTime() / timeToSpreadCooldown);
    co_await sf::wait::frame();
  }
  bulletSpread = 0;
  spreadDecayRunning_ = false;
}

sf::Task FPSWeapon::magazineReload(bool initialDelay) {
  // Set before the optional delay, so that Fire is already refused while the last shot's animation
  // plays out.
  isReloading = true;
  if (initialDelay) co_await sf::wait::seconds(0.5f);
  if (sf::AnimationState* st = animationController ? animationController->state("reload") : nullptr)
    playAnimation("reload", st->length() / wSettings->reloadTime);
  if (!isThirdPerson)
    if (PlayerNetwork* pn = playerNetwork.get()) pn->DoReload();
  stopCoroutine("ReloadSounds");
  startCoroutine("ReloadSounds", reloadSounds(false));
  co_await sf::wait::seconds(wSettings->reloadTime);
  // Rounds move after the full reload time, so a reload cut short by Deploy leaves both counts as
  // they were.
  int mag = bulletsLeft_.get(), res = reserveLeft_.get();
  refillMagazine(clipSize_.get(), mag, res);
  setCounts(mag, res);
  isReloading = false;
}

sf::Task FPSWeapon::shellReload() {
  ShotGunReload = true;
  playAnimation("reload", 1.0f);
  if (!isThirdPerson)
    if (PlayerNetwork* pn = playerNetwork.get()) pn->DoReload();
  co_await sf::wait::seconds(0.5f);
  // The number of shells is fixed here, and Fire is refused until the end, so it cannot change
  // through shooting. With a clip of 8, 3 loaded and 20 in reserve, 5 shells go in and the whole
  // reload takes 0.5 + 5 x 0.4 + 0.6 + 0.75 = 3.85 seconds.
  const int needed = std::min(clipSize_.get() - bulletsLeft_.get(), reserveLeft_.get());
  for (int i = 0; i < needed; ++i) {
    playAnimation("reload2", 0.75f);
    co_await sf::wait::seconds(0.4f);
    playClip(wSettings->clipIn);
    // Each shell is booked as it goes in, so switching weapons halfway keeps those already loaded.
    setCounts(bulletsLeft_.get() + 1, reserveLeft_.get() - 1);
  }
  playAnimation("reload3", 1.0f);
  co_await sf::wait::seconds(0.6f);
  // setCounts has stored the live magazine in this field, so the test concerns the rounds now
  // loaded, not the capacity.
  if (wSettings->bulletsPerClip == 8) playClip(wSettings->clipPull);
  co_await sf::wait::seconds(0.75f);
  ShotGunReload = false;
}

// Nothing happens with a full magazine or an empty reserve. A shotgun already loading is left
// alone, since a restart would repeat its opening wait.
void FPSWeapon::ReloadRemote() {
  const bool notFull = bulletsLeft_.get() < clipSize_.get() && reserveLeft_.get() > 0;
  if (fireType() == FireType::Shotgun) {
    if (!ShotGunReload && notFull) {
      stopCoroutine("ShellReload");
      startCoroutine("ShellReload", shellReload());
    }
  } else if (!isThirdPerson && notFull && fireType() != FireType::Knife) {
    stopCoroutine("Reload");
    startCoroutine("Reload", magazineReload(false));
  }
}

sf::Task FPSWeapon::inspect() {
  playAnimation("look", 1.0f);
  co_await sf::wait::seconds(2.0f);
  isLooking = false;
}

void FPSWeapon::LookWeapons() {
  isLooking = true;
  stopCoroutine("Look");
  startCoroutine("Look", inspect());
}

// Shows a reload on the body and moves no rounds. The result tells the caller whether there were
// settings to show it with.
bool FPSWeapon::ReloadNetworkSync() {
  if (!wSettings) return false;
  if (SoldierAnimation* sa = soldierAnimation.get()) sa->PlayReloadAnimation(wSettings->reloadTime);
  playClip(wSettings->clipOut);
  return true;
}
// Any earlier planting sounds stop first, even when AnimOn is off, so a new attempt does not
// overlap the old one.
void FPSWeapon::C4Fire2() {
  stopCoroutine("BombSounds");
  playAnimation("fire", 0.7f);
  if (settings(device()).AnimOn) {
    if (PlayerNetwork* pn = playerNetwork.get()) pn->FireSingleRemoteC4Fire();
    if (wSettings) startCoroutine("BombSounds", reloadSounds(true));
  }
}
void FPSWeapon::C4idle2() {
  if (PlayerNetwork* pn = playerNetwork.get()) pn->FireSingleRemoteC4Idle();
  stopCoroutine("BombSounds");
  playAnimation("idle", 1.0f);
}
void FPSWeapon::C4Fire() {
  if (SoldierAnimation* sa = soldierAnimation.get()) sa->PlayFireAnimationC4();
  if (wSettings) playClip(wSettings->clipIn);
}
void FPSWeapon::C4idle() {
  if (SoldierAnimation* sa = soldierAnimation.get()) sa->PlayİdleC4();
}

// Adds one magazine's worth, capped at the starting reserve: with a clip of 30 and a limit of 90,
// 80 becomes 90. False means the reserve was already full and nothing was taken.
bool FPSWeapon::RefillAmmo() {
  if (reserveLeft_.get() >= reserveSize_.get()) return false;
  setCounts(bulletsLeft_.get(), std::min(reserveLeft_.get() + clipSize_.get(), reserveSize_.get()));
  return true;
}

// Presses the shared fire flag for 0.01 seconds and releases it. isFire is cleared last, so
// onUpdate cannot start a second pulse during the first.
sf::Task FPSWeapon::automaticPulse() {
  settings(device()).mobileFiring = true;
  co_await sf::wait::seconds(0.01f);
  settings(device()).mobileFiring = false;
  isFire = false;
}

void FPSWeapon::onUpdate() {
  if (!wSettings || isThirdPerson) return;  // third-person copies leave the local HUD alone
  MatchHooks* rc = matchHooks(device());
  const FireType t = fireType();
  // Nothing reads what is under the sights of a knife, a grenade or outside a match.
  if (!rc || t == FireType::Knife || t == FireType::FlashBang || t == FireType::GRENADE_LAUNCHER) {
    automaticFire.reset();
    return;
  }
  sf::Vec3 origin, aim;
  shotOriginAndAim(origin, aim);
  automaticFire = cast(sf::PhysicsWorld::of(device()), origin, aim.normalized(), 150.0f);
  if (!automaticFire) return;
  const sf::GameObject* o = automaticFire->gameObject();
  if (!o) return;
  const int team = rc->localTeam();
  // Team 1 looks for objects tagged "T" and team 2 for "CT". Any other team number finds no enemy,
  // so automatic fire stays quiet.
  const bool enemy = (team == 1 && o->compareTag("T")) || (team == 2 && o->compareTag("CT"));
  if (PlayerWeapons* pw = playerWeapons.get()) pw->enemyInSight = enemy;
  if (enemy && !isFire && sf::prefs(device()).getInt(prefkeys::AutoFire, prefkeys::kDefaultAutoFire) != 0) {
    isFire = true;
    startCoroutine("MaticFire", automaticPulse());
  }
}

}  // namespace sitefall
