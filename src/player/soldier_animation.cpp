/*
 * Animates a soldier's body from the movement state, the weapon in hand and the aim of the
 * player's camera. Setup configures the clips and starts two timers, one capturing the spine
 * reference pose and one sampling speed. After that, onLateUpdate picks leg and weapon clips each
 * frame, then turns the two spine bones toward the aim point and adds the hit shake. The play
 * methods start fire, bomb and reload clips on request. Once a kill method has set isKilled, the
 * late update does nothing and the fall clip has the whole body.
 */
#include "player/soldier_animation.h"

#include <cmath>

#include "platform/anim/animation.h"
#include "platform/core/device.h"
#include "player/fps_weapon.h"
#include "player/player_weapons.h"

namespace sitefall {

namespace {
// Upper-body clips get layers apart from the leg clips, so idle, reload and fire can each be
// started without replacing the walk.
constexpr int kUpperIdleLayer = 3, kReloadLayer = 4, kFireLayer = 5;
}

// Looks the component up on first need and keeps it, so the play methods also work when Setup has
// not run yet.
bool SoldierAnimation::takeAnimation() {
  if (!soldierAnimationComponent) soldierAnimationComponent = getComponent<sf::Animation>();
  return soldierAnimationComponent != nullptr;
}

// Covers an unset clip name, a missing component and an unknown clip in one test; callers rely on
// it before dereferencing state(name).
bool SoldierAnimation::hasState(const std::string& name) const {
  return !name.empty() && soldierAnimationComponent && soldierAnimationComponent->state(name);
}

void SoldierAnimation::setSpeed(const std::string& name, float s) {
  if (!hasState(name)) return;
  soldierAnimationComponent->state(name)->speed = s;
}

// doneSetup is set last and onLateUpdate waits for it, so an object without an Animation is left
// unanimated.
void SoldierAnimation::Setup() {
  if (!takeAnimation()) {
    device().log().warning("SoldierAnimation without an Animation on " + gameObject().name());
    return;
  }
  sf::Animation& anim = *soldierAnimationComponent;
  anim.playAutomatically = false;
  anim.setLazyPose(true, poseBound);
  // Bones assigned beforehand are kept. Both must be resolved before the clips are configured,
  // because upper() uses spine2 as the mixing root.
  if (!spine1) spine1 = anim.findBone("Spine1");
  if (!spine2) spine2 = anim.findBone("Spine2");
  auto upper = [&](const std::string& name, sf::WrapMode mode, int layer) {
    sf::AnimationState* s = name.empty() ? nullptr : anim.state(name);
    if (!s) return;
    s->wrapMode = mode;
    s->layer = layer;
    // Limits the clip to spine2 and the bones below it, leaving the legs to the walk clips. The
    // test keeps a clip named by several sets from getting the bone twice.
    if (spine2 && !s->hasMixingTransforms()) s->addMixingTransform(*spine2);
  };
  for (const WeaponAnimationSet* set :
       {&normalSet, &ShotGunSet, &pistolSet, &knifeSet, &bombSet, &eliteSet, &m246Set, &C4Set}) {
    // A set needs both clips to be configured; with one missing, neither gets the upper-body layer
    // here.
    if (!hasState(set->idle) || !hasState(set->fire)) continue;
    upper(set->idle, sf::WrapMode::Loop, kUpperIdleLayer);
    upper(set->fire, sf::WrapMode::Once, kFireLayer);
  }
  for (const AnimationSet* set : {&standingSet, &crouchSet})
    for (const std::string* n : {&set->idle, &set->walk_front, &set->walk_front_left, &set->walk_front_right})
      if (hasState(*n)) anim.state(*n)->wrapMode = sf::WrapMode::Loop;
  for (const std::string* n : {&reload, &ShotGunSet.ReloadT, &pistolSet.ReloadT, &eliteSet.ReloadT, &m246Set.ReloadT})
    upper(*n, sf::WrapMode::Once, kReloadLayer);
  if (hasState(jumpPose)) anim.state(jumpPose)->wrapMode = sf::WrapMode::Loop;
  for (const std::string& n : killedFalls)
    if (hasState(n)) anim.state(n)->wrapMode = sf::WrapMode::Once;
  movementState = 1;
  if (hasState(standingSet.idle)) anim.sampleClip(standingSet.idle, 0);
  lastPosition = transform().position();
  // Until this capture has run, startParentRotationQ is still identity and step 5 leaves the spine
  // to the clips.
  invoke("RecalculateBoneRotations", 0.15f, [this] { RecalculateBoneRotations(); });
  invokeRepeating("CalculatePlayerSpeed", 0, 0.15f, [this] { CalculatePlayerSpeed(); });
  doneSetup = true;
}

// Returns a reference to a member, so the late update can keep its address. Types not listed share
// normalSet.
const WeaponAnimationSet& SoldierAnimation::setFor(FireType type) {
  switch (type) {
    case FireType::Knife: return knifeSet;
    case FireType::GRENADE_LAUNCHER:
    case FireType::FlashBang: return bombSet;
    case FireType::C4: return C4Set;
    case FireType::Dual: return eliteSet;
    case FireType::m246: return m246Set;
    case FireType::Shotgun: return ShotGunSet;
    case FireType::Pistol:
    case FireType::MachinePistol: return pistolSet;
    default: return normalSet;
  }
}

sf::Transform* SoldierAnimation::aimCamera() const { return playerWeapons ? playerWeapons->playerCamera : nullptr; }

void SoldierAnimation::onLateUpdate() {
  if (isKilled || !playerWeapons || !doneSetup || !soldierAnimationComponent) return;
  sf::Animation& anim = *soldierAnimationComponent;

  // 1. Upper body follows the weapon in hand.
  FPSWeapon* held = playerWeapons->currentSelectedWeapon.get();
  // Runs only when the weapon changes. An empty hand keeps the previous set and does not count as
  // a change.
  if (held && held != previousSelectedWeapon.get()) {
    const FireType type = held->fireType();
    const WeaponAnimationSet& set = setFor(type);
    if (type == FireType::Knife || type == FireType::GRENADE_LAUNCHER || type == FireType::FlashBang)
      setSpeed(set.idle, 0.2f);
    currentWeaponAnimationSet = &set;
    if (hasState(set.idle)) anim.play(set.idle);
    // Without an idle clip no new idle starts, but later shots take their fire clip from
    // normalSet.
    if (!hasState(set.idle)) currentWeaponAnimationSet = &normalSet;
    previousSelectedWeapon = held;
  }

  // 2. Leg set by movement state.
  if (movementState == 0 || movementState == 1) {
    currentAnimationSet = &standingSet;
  } else if (movementState == 2) {
    // The speed is set only on entering the crouch, not on every crouched frame.
    if (previousMovementState_ != 2) setSpeed(crouchSet.idle, 0.5f);
    currentAnimationSet = &crouchSet;
  } else if (movementState == 3) {
    // A jump leaves currentAnimationSet alone and skips step 3, so the jump pose goes straight to
    // the cross-fade.
    currentAnimationToPlay = jumpPose;
  }
  if (!currentAnimationSet) currentAnimationSet = &standingSet;
  previousMovementState_ = movementState;

  // 3. Walk or idle.
  if (movementState != 3) {
    const AnimationSet& set = *currentAnimationSet;
    if (isMoving && std::fabs(forwardSpeed) > 0.2f) {
      const bool sides = hasState(set.walk_front_left) && hasState(set.walk_front_right);
      if (sides && strafeSpeed > 0.3f)
        currentWalkAnimation = set.walk_front_left;
      else if (sides && strafeSpeed < -0.3f)
        currentWalkAnimation = set.walk_front_right;
      else
        currentWalkAnimation = set.walk_front;
      // The walk rate follows the speed: 1.2 plays at 1.4, while a backward -1.2 plays at -1.0.
      if (sf::AnimationState* s = anim.state(currentWalkAnimation); s && s->speed != forwardSpeed + 0.2f)
        s->speed = forwardSpeed + 0.2f;
    } else {
      currentWalkAnimation = set.idle;
    }
    currentAnimationToPlay = currentWalkAnimation;
  }

  // 4. Cross-fade on a change.
  if (currentAnimationToPlay != previousAnimationPlayed && hasState(currentAnimationToPlay)) {
    // Starts a fade only when the clip differs from the last one started. If the wanted clip does
    // not exist, the old one goes on and previousAnimationPlayed stays unchanged.
    anim.crossFade(currentAnimationToPlay);
    previousAnimationPlayed = currentAnimationToPlay;
  }

  // 5. Aim both spine bones at the received aim point.
  sf::Transform* cam = aimCamera();
  const sf::Quat identity;
  const bool haveReference = std::fabs(startParentRotationQ.w - identity.w) > 1e-6f ||
                             std::fabs(startParentRotationQ.x) > 1e-6f || std::fabs(startParentRotationQ.y) > 1e-6f ||
                             std::fabs(startParentRotationQ.z) > 1e-6f;
  if (cam && spine1 && spine2 && haveReference) {
    const sf::Vec3 c = cam->position(), f = cam->forward();
    // Taken before either bone is turned, so both look rotations share the same up axis.
    const sf::Vec3 up = spine1->position() - spine2->position();
    // The upper bone takes only 35% of the pitch: with f.y = 0.4 its target is 0.35 above the
    // camera, while target2 for the lower bone is 1.0 above.
    const sf::Vec3 target1 = c + sf::Vec3{f.x, f.y * 0.35f, f.z} * 2.5f;
    const sf::Quat q1 = sf::Quat::lookRotation(target1 - spine1->position(), up);
    // Keeps the offset between look direction and bone found at capture. If q1 equals
    // startParentRotationQ, the product is exactly startChildRotationQ, the captured pose.
    spine1->setRotation(q1 * sf::Quat::inverse(startParentRotationQ) * startChildRotationQ);
    const sf::Vec3 target2 = c + f * 2.5f;
    const sf::Quat q2 = sf::Quat::lookRotation(target2 - spine2->position(), up);
    spine2->setRotation(q2 * sf::Quat::inverse(startParentRotationQ2) * startChildRotationQ2);
    referenceRotation = q2;
  }

  // 6. Hit shake on the lower spine.
  if (spine2 && (currentHitPosition.x != 0 || currentHitPosition.y != 0))
    spine2->setEulerAngles(spine2->eulerAngles() + sf::Vec3{currentHitPosition.x, currentHitPosition.y, 0});
}

// Records each spine bone's rotation together with a look rotation along the body's forward, not
// the camera's, as the neutral pose for step 5. Without a camera or both bones the old reference
// stays.
void SoldierAnimation::RecalculateBoneRotations() {
  sf::Transform* cam = aimCamera();
  if (!gameObject().activeInHierarchy() || !cam || !spine1 || !spine2) return;
  const sf::Vec3 c = cam->position(), f = transform().forward();
  const sf::Vec3 up = spine1->position() - spine2->position();
  startParentRotationQ = sf::Quat::lookRotation(c + f - spine1->position(), up);
  startChildRotationQ = spine1->rotation();
  startParentRotationQ2 = sf::Quat::lookRotation(c + f * 5.0f - spine2->position(), up);
  startChildRotationQ2 = spine2->rotation();
}

void SoldierAnimation::CalculatePlayerSpeed() {
  if (!isMoving) {
    forwardSpeed = strafeSpeed = speed = 0;
    velocity = {};
    return;
  }
  const float dt = device().time().deltaTime() > 0 ? device().time().deltaTime() : 1.0f / 60.0f;
  const sf::Vec3 displacement = transform().position() - lastPosition;
  velocity = displacement * (1.0f / dt);
  speed = velocity.magnitude() / dt;
  lastPosition = transform().position();
  if (speed > 0) {
    const sf::Vec3 local = transform().inverseTransformDirection(displacement);
    // Uses the displacement since the last sample, doubled: 0.6 units ahead gives 1.2. Moving
    // right makes local.x positive and strafeSpeed negative, which is why step 3 picks the
    // right-hand walk below -0.3.
    forwardSpeed = 2.0f * local.z;
    strafeSpeed = -2.0f * local.x;
    // A pure sidestep has almost no forward part and would fall into idle in step 3, so its size
    // stands in as the forward speed.
    if (std::fabs(strafeSpeed) > 0.3f && std::fabs(forwardSpeed) < 0.2f) forwardSpeed = std::fabs(strafeSpeed);
  }
}

void SoldierAnimation::PlayFireAnimation() {
  if (!currentWeaponAnimationSet || !takeAnimation() || !hasState(currentWeaponAnimationSet->fire)) return;
  // Rewinding lets a shot fired during the previous fire clip start it again from the beginning.
  soldierAnimationComponent->rewind(currentWeaponAnimationSet->fire);
  soldierAnimationComponent->play(currentWeaponAnimationSet->fire);
}

// Uses C4Set directly instead of the current set, so it does not depend on the late update having
// noticed the weapon change.
void SoldierAnimation::PlayFireAnimationC4() {
  if (!takeAnimation() || !hasState(C4Set.fire)) return;
  soldierAnimationComponent->stop(C4Set.fire);
  if (hasState(C4Set.idle)) soldierAnimationComponent->rewind(C4Set.idle);
  setSpeed(C4Set.fire, 1.2275f);
  soldierAnimationComponent->play(C4Set.fire);
}

void SoldierAnimation::PlayFireC4Stop() {
  if (takeAnimation() && hasState(C4Set.fire)) soldierAnimationComponent->stop(C4Set.fire);
}

void SoldierAnimation::PlayİdleC4() {
  if (!takeAnimation()) return;
  if (hasState(C4Set.fire)) soldierAnimationComponent->stop(C4Set.fire);
  if (!hasState(C4Set.idle)) return;
  soldierAnimationComponent->rewind(C4Set.idle);
  soldierAnimationComponent->play(C4Set.idle);
}

// Picks the clip by the held weapon's type, falls back to the general reload clip, and fits it to
// the duration: a 3 s clip with a duration of 2 s plays at 1.5.
void SoldierAnimation::PlayReloadAnimation(float duration) {
  if (!takeAnimation()) return;
  FPSWeapon* held = playerWeapons ? playerWeapons->currentSelectedWeapon.get() : nullptr;
  std::string clip = reload;
  if (held) {
    switch (held->fireType()) {
      case FireType::Shotgun: clip = ShotGunSet.ReloadT; break;
      case FireType::Pistol:
      case FireType::MachinePistol: clip = pistolSet.ReloadT; break;
      case FireType::Dual: clip = eliteSet.ReloadT; break;
      case FireType::m246: clip = m246Set.ReloadT; break;
      default: break;
    }
  }
  if (!hasState(clip)) clip = reload;
  if (!hasState(clip)) return;
  sf::AnimationState* s = soldierAnimationComponent->state(clip);
  soldierAnimationComponent->rewind(clip);
  // A zero or negative duration plays at the clip's own rate.
  s->speed = duration > 0 ? s->length() / duration : 1.0f;
  soldierAnimationComponent->play(clip);
}

// Common start of both kill methods. A soldier can die before Setup has finished, so the fall
// clips then get their wrap mode here. Setting isKilled keeps onLateUpdate from starting other
// clips or turning the spine over the fall.
void SoldierAnimation::prepareFalls() {
  if (!takeAnimation()) return;
  if (!doneSetup) {
    for (const std::string* n : {&HeadFalls, &crouchSet.crouchDie})
      if (hasState(*n)) soldierAnimationComponent->state(*n)->wrapMode = sf::WrapMode::Once;
    for (const std::string& n : killedFalls)
      if (hasState(n)) soldierAnimationComponent->state(n)->wrapMode = sf::WrapMode::Once;
  }
  isKilled = true;
  soldierAnimationComponent->stop();
}

void SoldierAnimation::fall(const std::string& clip) {
  if (!hasState(clip)) return;
  // Falls animate every bone: one clip over everything.
  soldierAnimationComponent->play(clip, sf::PlayMode::StopAll);
}

void SoldierAnimation::PlayKillAnimationHead() {
  prepareFalls();
  if (!soldierAnimationComponent) return;
  // Crouching soldiers share one fall clip for head and body kills.
  fall(movementState == 2 ? crouchSet.crouchDie : HeadFalls);
}

void SoldierAnimation::PlayKillAnimation() {
  prepareFalls();
  if (!soldierAnimationComponent) return;
  if (movementState == 2) {
    fall(crouchSet.crouchDie);
  } else if (!killedFalls.empty()) {
    const int count = static_cast<int>(killedFalls.size());
    const int index = count > 1 ? device().random().range(0, count - 1) : 0;
    fall(killedFalls[static_cast<size_t>(index)]);
  }
}

void SoldierAnimation::DoHitMovement() {
  hitPosition = {static_cast<float>(device().random().range(-15, 15)), static_cast<float>(device().random().range(-15, 15))};
  // At most one shake runs. The new one starts from the present currentHitPosition, so a second
  // hit does not snap the spine back first.
  stopCoroutine("HitShake");
  startCoroutine("HitShake", hitShake());
}

// Swings out quickly, then returns more slowly. At 0.02 s per frame the first loop covers 38% of
// the remaining way each frame, the second 14%; a kick of (10, 0) from rest goes to 3.8, then
// about 6.2.
sf::Task SoldierAnimation::hitShake() {
  while (std::fabs(hitPosition.magnitude() - currentHitPosition.magnitude()) > 0.25f) {
    currentHitPosition = sf::Vec2::lerp(currentHitPosition, hitPosition, device().time().deltaTime() * 19.0f);
    co_await sf::wait::frame();
  }
  hitPosition = {};
  while (std::fabs(hitPosition.magnitude() - currentHitPosition.magnitude()) > 0.01f) {
    currentHitPosition = sf::Vec2::lerp(currentHitPosition, hitPosition, device().time().deltaTime() * 7.0f);
    co_await sf::wait::frame();
  }
  // The lerp only approaches zero, while step 6 tests for exact zero; clearing the rest ends the
  // spine write.
  currentHitPosition = {};
}

}  // namespace sitefall
