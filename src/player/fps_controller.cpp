/*
 * Turns touch and keyboard input into the player's motion and hands it to the character
 * controller. Nothing moves until startWhoTeam has found a team camera and stored the controller
 * and transform. Each update smooths the input, then lets ladder, ground or air movement fill
 * moveDirection, a velocity that carries over between frames; applyMove spends it and learns
 * whether the player is grounded for the next frame. The fixed update measures the slope that
 * ground movement slides on, and the trigger callbacks switch ladders, water values and bomb
 * flags.
 */
#include "player/fps_controller.h"

#include <charconv>
#include <cmath>

#include "platform/core/device.h"
#include "player/ladder_script.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/skip_trace.h"

namespace sitefall {

namespace {
constexpr int kPlayerLayer = 2;
constexpr int kIgnoredLayer = 8;
constexpr float kStandingWalkSpeed = 6.75f;
constexpr float kCrouchWalkSpeed = 3.0f;

// The shortest text that reads back as the same float ("12.9", "10", "0.35").
std::string floatText(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
}  // namespace

GameSettings& FPSController::gs() const { return settings(device()); }
int FPSController::team() const { return pn ? pn->playerTeam : 0; }
bool FPSController::isDead() const { return pn && pn->playerKilled; }

void FPSController::onStart() { WhoTeam = false; }

void FPSController::startWhoTeam() {
  WhoTeam = true;
  firstPersonView = pn && pn->firstPersonView ? &pn->firstPersonView->transform() : nullptr;
  const int t = team();
  sf::GameObject* cam = t == 1 ? playerCamCounter.get() : t == 2 ? playerCamTerror.get() : nullptr;
  if (!cam) return;
  playerCamera = &cam->transform();
  controller = getComponent<sf::CharacterController>();
  myTransform = &transform();
  speed = walkSpeed;
  if (controller) {
    rayDistance = controller->height() * 0.5f + controller->radius();
    // The limit sits 0.1 degrees under the controller's own, so sliding starts just before the
    // slope is too steep for it: 45 gives 44.9.
    slideLimit = controller->slopeLimit() - 0.1f;
    defaultControllerHeight = controller->height();
  }
  if (firstPersonView) defaultCamPos = firstPersonView->localPosition();
  isMoving = false;
  firstPersonViewRotation = {};
  C4tg = Diffusetg = C4XTG = false;
}

void FPSController::applyWeaponSpeed() {
  // 3 is the crouch and water speed; weapons do not override it.
  if (walkSpeed == kCrouchWalkSpeed || !pn || !pn->playerWeapons) return;
  switch (pn->playerWeapons->heldKind) {
    case PlayerWeapons::HeldKind::None: break;
    case PlayerWeapons::HeldKind::Knife: walkSpeed = 7.1f; break;
    case PlayerWeapons::HeldKind::M246: walkSpeed = 6.0f; break;
    case PlayerWeapons::HeldKind::Other: walkSpeed = kStandingWalkSpeed; break;
  }
}

void FPSController::readInput(GameSettings& s) {
  if (s.menuOpened) {
    inputXSet = inputYSet = 0.0f;
  } else {
    const sf::Input& in = device().input();
    const auto& keys = s.playerKeys;
    // The keyboard raises the same one-shot requests as the touch buttons.
    if (in.getKeyDown(keys[12])) s.mobileJumping = true;
    if (in.getKeyDown(keys[10])) s.mobileCrounch = true;
    if (s.currentGameMode != props::ModeBomb || s.MoveOn) {
      sf::Vec2 dir = s.moveDirection;
      const float kx = (in.getKey(keys[9]) ? 1.0f : 0.0f) - (in.getKey(keys[8]) ? 1.0f : 0.0f);
      const float ky = (in.getKey(keys[6]) ? 1.0f : 0.0f) - (in.getKey(keys[7]) ? 1.0f : 0.0f);
      // Held keys replace the touch direction instead of adding to it. Opposite keys cancel to 0,
      // and if nothing else is held the touch direction stays in force.
      if (kx != 0.0f || ky != 0.0f) {
        const float slow = in.getKey(keys[11]) ? keyboardSlowWalkFactor : 1.0f;
        dir = {kx * slow, ky * slow};
      }
      inputXSet = dir.x;
      inputYSet = dir.y;
    }
  }
  isSprintingSlowly = std::fabs(inputXSet) < 0.5f && std::fabs(inputYSet) < 0.5f && walkSpeed > runSpeed;
  movementState = isSprintingSlowly ? 1 : 0;
  speed = walkSpeed;
}

void FPSController::onUpdate() {
  if (!controller || !myTransform) return;  // no team camera: no movement (startWhoTeam stopped)
  sf::PhysicsWorld::of(device()).ignoreLayerCollision(kPlayerLayer, kIgnoredLayer);
  const float dt = device().time().deltaTime();
  GameSettings& s = gs();

  if (isDead()) {
    if (isGrounded)
      moveDirection = sf::Vec3::lerp(moveDirection, {}, dt * 1.5f);
    else
      moveDirection.y -= gravity * dt;
    applyMove(dt);
    return;
  }

  // Must run before readInput, which copies walkSpeed into speed.
  applyWeaponSpeed();
  readInput(s);

  inputY = sf::mathf::lerp(inputY, inputYSet, dt * 19.0f);
  inputX = sf::mathf::lerp(inputX, inputXSet, dt * 19.0f);
  const bool diagonal = inputXSet != 0.0f && inputYSet != 0.0f && limitDiagonalSpeed;
  // Two axes at full input would give a length of 1.41; the 0.75 factor brings it to about 1.06.
  // The product with fallSlowDown is stored back, so after a hard landing the factor climbs again
  // from the reduced value.
  inputModifyFactor = sf::mathf::lerp(inputModifyFactor, diagonal ? 0.75f : 1.0f, dt * 19.0f);
  fallSlowDown = sf::mathf::lerp(fallSlowDown, 1.0f, dt * 5.0f);
  inputModifyFactor *= fallSlowDown;

  firstPersonViewRotation = sf::Vec3::lerp(firstPersonViewRotation, {}, dt * 5.0f);
  if (firstPersonView) firstPersonView->setLocalEulerAngles(firstPersonViewRotation);

  if (currentLadder) {
    moveLadder(s);
    applyMove(dt);
    return;
  }
  if (isGrounded)
    moveGround(s);
  else
    moveAir();
  // On the ground moveGround sets the vertical speed anew each frame, so gravity builds up only in
  // the air. A jump at 8 against gravity 20 rises about 8 x 8 / 40 = 1.6 units.
  moveDirection.y -= gravity * dt;
  applyMove(dt);
}

void FPSController::moveLadder(GameSettings& s) {
  // The fall is measured from where the ladder is left.
  falling = true;
  fallStartLevel = myTransform->position().y;
  if (!s.menuOpened && currentLadder) {
    sf::Transform& ladder = currentLadder->transform();
    float vertical = (climbingDirection * inputY * ladderSpeed * inputModifyFactor).y;
    const float lookY = playerCamera ? playerCamera->forward().y : 0.0f;
    // Looking down by about 24 degrees or more (forward y at or below -0.4) reverses the climb, so
    // pushing forward then goes down. Without a camera lookY is 0 and forward climbs.
    if (!(lookY > climbDownThreshold)) vertical = -vertical;
    const float sideways = inputModifyFactor * inputX * ladderSpeed / 1.75f;
    const float forward = inputModifyFactor * inputY * ladderSpeed / 1.75f;
    moveDirection = ladder.transformDirection({sideways, vertical, forward});
    const sf::Vec3 ladderPos = ladder.position();
    ladderAngle = sf::Vec3::angle(myTransform->position() - ladderPos, myTransform->forward());
    // The angle is between the line from ladder to player and the player's forward, so under 90
    // degrees the player faces away from the ladder and lets go.
    if (ladderAngle < 90.0f) RemoveLadder(&ladder);
    if (device().input().getKeyDown(s.playerKeys[12])) {
      moveDirection = ladder.transformDirection({moveDirection.x, jumpSpeed, -3.5f});
      RemoveLadder(&ladder);
    }
  }
  movementState = 4;
}

void FPSController::moveGround(GameSettings& s) {
  const float dt = device().time().deltaTime();
  if (falling) {
    falling = false;
    const float h = myTransform->position().y;
    // With the threshold at 10, leaving the ground at 30 and landing at 17.5 reports a fall of
    // 12.5; landing at exactly 20 reports none.
    if (h < fallStartLevel - fallingDamageThreshold) FallingDamageAlert(fallStartLevel - h);
  }
  if (sliding && slideWhenOverSlopeLimit) {
    const sf::Vec3 n = groundNormal;
    // Example: for a normal of (0.8, 0.6, 0) the flipped vector is (0.8, -0.6, 0) and its dot with
    // the normal is 0.28; removing that part and normalizing gives (0.6, -0.8, 0), at right angles
    // to the normal.
    sf::Vec3 v{n.x, -n.y, n.z};
    v = (v - n * sf::Vec3::dot(v, n)).normalized();  // down the slope, in its plane
    slidingDirection = moveDirection = v;
    slidingSpeedTmp = sf::mathf::lerp(slidingSpeedTmp, slideSpeed, dt * slopeAngle * 0.015f);
    moveDirection *= slidingSpeedTmp;
  } else {
    // The downward part, 0.75 x speed, presses the player onto the ground so that walking downhill
    // keeps contact. What is left of a slide is added and fades out.
    moveDirection = myTransform->transformDirection(
                        {inputX * inputModifyFactor, -antiBumpFactor, inputY * inputModifyFactor}) *
                        speed +
                    slidingDirection * slidingSpeedTmp;
    slidingDirection = sf::Vec3::lerp(slidingDirection, {}, dt * 1.5f);
    slidingSpeedTmp = sf::mathf::lerp(slidingSpeedTmp, 0.0f, dt * 1.5f);
  }

  if (s.mobileCrounch && !s.menuOpened) {
    if (!isCrouching)
      setCrouch(true);
    else if (CanGetUp())
      setCrouch(false);
    s.mobileCrounch = false;
  }
  if (isCrouching) {
    walkSpeed = kCrouchWalkSpeed;
    movementState = 2;
  }
  // Handled after the walk direction is set, because that would overwrite the upward speed. While
  // crouching, the request only stands the player up, if there is room.
  if (s.mobileJumping && !s.menuOpened) {
    if (!isCrouching)
      moveDirection.y = jumpSpeed;
    else if (CanGetUp())
      setCrouch(false);
    s.mobileJumping = false;
  }
}

void FPSController::moveAir() {
  // Only the first airborne frame stores the level, so a fall counts from where the ground was
  // left and not from the top of a jump.
  if (!falling) {
    falling = true;
    fallStartLevel = myTransform->position().y;
  }
  if (airControl) {
    moveDirection = myTransform->transformDirection(
        {inputX * speed * inputModifyFactor, moveDirection.y, inputY * speed * inputModifyFactor});
  }
  movementState = 3;
}

void FPSController::applyMove(float dt) {
  if (!present(device(), controller, "the player's CharacterController")) return;
  const std::uint8_t flags = controller->move(moveDirection * dt);
  isGrounded = (flags & sf::kCollidedBelow) != 0;
  isMoving = controller->velocity().magnitude() > 0.15f;
}

void FPSController::setCrouch(bool crouch) {
  isCrouching = crouch;
  if (!crouch) {
    // Leaving 3 here would make applyWeaponSpeed take the player for still crouching and hold back
    // the weapon speeds.
    walkSpeed = kStandingWalkSpeed;
    movementState = 0;
  }
  stopCoroutine("CrouchCamera");
  startCoroutine("CrouchCamera", CrouchCamera());
}

sf::Task FPSController::CrouchCamera() {
  const float height = isCrouching ? defaultControllerHeight / 1.5f : defaultControllerHeight;
  if (controller) {
    // The centre is kept at half the height, so the capsule shrinks from the top and its bottom
    // stays in place: a height of 2 becomes 1.33 with the centre at 0.67.
    controller->setHeight(height);
    controller->setCenter({0, height * 0.5f, 0});
  }
  camHeight = isCrouching ? defaultCamPos.y / 1.5f : defaultCamPos.y;
  while (firstPersonView && std::fabs(firstPersonView->localPosition().y - camHeight) > 0.01f) {
    firstPersonView->setLocalPosition(sf::Vec3::lerp(firstPersonView->localPosition(),
                                                     {defaultCamPos.x, camHeight, defaultCamPos.z},
                                                     device().time().deltaTime() * 11.0f));
    co_await sf::wait::frame();
  }
}

void FPSController::onFixedUpdate() {
  if (!isGrounded || !myTransform) return;
  // From just above the feet, so a mover resting on the surface still finds it.
  const sf::Vec3 origin = myTransform->position() + sf::Vec3{0, 0.1f, 0};
  auto hit = sf::PhysicsWorld::of(device()).raycast(origin, sf::Vec3::down(), rayDistance + 0.1f,
                                                   sf::layers::kDefaultRaycast, sf::QueryTriggers::Ignore);
  if (hit) {
    groundNormal = hit->normal;
    slopeAngle = sf::Vec3::angle(hit->normal, sf::Vec3::up());
    sliding = slopeAngle > slideLimit;
  } else {
    sliding = false;
  }
}

bool FPSController::CanGetUp() {
  if (!controller || !myTransform) return true;
  // With a controller radius of 0.5 and rayDistance 1.5 the sphere has radius 0.55 and travels
  // 1.75, so its top ends at 2.3. A hit point at that distance or farther leaves room to stand.
  const float radius = controller->radius() + 0.05f;
  // The sweep reaches the full stand-up clearance so a ceiling the standing capsule would hit is found.
  const float length = std::fmax(rayDistance, kStandUpClearance - radius);
  const sf::Vec3 origin = myTransform->position();
  auto hit = sf::PhysicsWorld::of(device()).sphereCast(origin, radius, sf::Vec3::up(), length, layerMask,
                                                      sf::QueryTriggers::Ignore);
  return !(hit && sf::Vec3::distance(hit->point, origin) < kStandUpClearance);
}

// A fall of 12.9 is cut to 12 whole units and sent as -36, a fixed damage of 36. The input factor
// drops to 0.35 and the view rolls by 7 degrees; onUpdate eases both back.
void FPSController::FallingDamageAlert(float fallHeight) {
  device().log().info("Ouch! Fell " + floatText(fallHeight) + " units!");
  fallSlowDown = 0.35f;
  firstPersonViewRotation.z = 7.0f;
  // Body part -35 marks a fall; the damage is 3 x the whole units fallen.
  const std::array<int, 3> values{-3 * static_cast<int>(fallHeight), -35, -1};
  if (pn) pn->ApplyDamage(values);
}

void FPSController::AssignLadder(sf::Transform* ladder) {
  if (!ladder) return;
  currentLadder = &ladder->gameObject();
  climbingDirection = ladder->up();
}

void FPSController::RemoveLadder(sf::Transform* ladder) {
  // Where ladder volumes overlap, leaving the old one must not drop the neighbour that was entered
  // since.
  if (ladder && currentLadder.get() == &ladder->gameObject()) currentLadder.reset();
}

void FPSController::onTriggerEnter(sf::Collider& other) {
  GameSettings& s = gs();
  if (other.compareTag("Ladder")) {
    auto* ls = other.getComponent<LadderScript>();
    AssignLadder(ls ? (ls->thisT ? ls->thisT : &ls->transform()) : &other.transform());
  } else if (other.compareTag("Sea")) {
    gravity = 4.5f;
    crouchSpeed = 2.5f;
    jumpSpeed = 5.0f;
    // The crouch value also keeps applyWeaponSpeed from replacing the water speed on the next
    // frame.
    walkSpeed = kCrouchWalkSpeed;
  } else if (other.compareTag("A") || other.compareTag("B")) {
    C4tg = true;
  } else if (other.compareTag("C4")) {
    if (team() == 1) Diffusetg = true;
  } else if (other.compareTag("C4Box")) {
    if (team() == 2 && !isDead() && pn && pn->MeName != s.C4Who) {
      C4XTG = true;
      if (sf::GameObject* box = device().find("C4Box(Clone)")) device().destroy(box);
    }
  }
}

void FPSController::onTriggerExit(sf::Collider& other) {
  if (other.compareTag("Ladder")) {
    auto* ls = other.getComponent<LadderScript>();
    RemoveLadder(ls ? (ls->thisT ? ls->thisT : &ls->transform()) : &other.transform());
  } else if (other.compareTag("Sea")) {
    // These fixed values equal the defaults in the header, so a default changed there must be
    // changed here too.
    gravity = 20.0f;
    walkSpeed = isCrouching ? kCrouchWalkSpeed : kStandingWalkSpeed;
    crouchSpeed = 4.0f;
    jumpSpeed = 8.0f;
  } else if (other.compareTag("A") || other.compareTag("B")) {
    C4tg = false;
  } else if (other.compareTag("C4")) {
    if (team() == 1) Diffusetg = false;
  }
}

}  // namespace sitefall
