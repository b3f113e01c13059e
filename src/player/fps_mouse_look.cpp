/*
 * Turns touch and mouse look into rotation, as a yaw look, a pitch look or a camera that orbits a
 * target. The angles add up in rotationX and rotationY, and the late update rebuilds the rotation
 * from them, which is how Recoil can kick the view by changing an angle alone. For the orbit,
 * AssignTarget sets the starting angles and MoveToTarget flies the camera in; look input takes
 * over once reachedTarget is set.
 */
#include "player/fps_mouse_look.h"


#include "platform/core/device.h"
#include "platform/physics/rigidbody.h"
#include "shared/game_settings.h"

namespace sitefall {

float FPSMouseLook::ClampAngle(float angle, float min, float max) {
  // Only one full turn is taken off before clamping: 370 becomes 10, while 360 itself is kept.
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return sf::mathf::clamp(angle, min, max);
}

void FPSMouseLook::onStart() {
  if (auto* body = getComponent<sf::Rigidbody>()) body->setFreezeRotation(true);
  originalRotation = transform().localRotation();
}

void FPSMouseLook::onDisable() {
  // A yaw look that stops (death, a copy) gives the pointer back.
  if (lockedCursor_ && !device().shuttingDown()) device().input().setCursorLocked(false);
  lockedCursor_ = false;
}

sf::Vec3 FPSMouseLook::orbitGoal(sf::Quat rotation) const {
  return rotation * sf::Vec3{0, 0, -distance} + target->transform().position();
}

void FPSMouseLook::onLateUpdate() {
  GameSettings& s = settings(device());
  sf::Input& in = device().input();
  if (axes == RotationAxes::MouseX) {
    // Done before the menu test below, so that opening the menu frees the pointer.
    lockedCursor_ = !s.menuOpened && !in.mouseActsAsTouch();
    in.setCursorLocked(lockedCursor_);
  }
  if (s.menuOpened) return;
  if (currentSensitivityX != s.mouseSensitivity || currentSensitivityY != s.mouseSensitivity)
    currentSensitivityX = currentSensitivityY = s.mouseSensitivity;
  // A narrower view turns more slowly: a FOV of 30 against a default of 60 halves the sensitivity.
  const float zoom = s.defaultFOV != 0.0f ? s.currentFOV / s.defaultFOV : 1.0f;
  sensitivityX = currentSensitivityX * zoom;
  sensitivityY = currentSensitivityY * zoom;

  // A finger's look has its own sensitivity; the axis sensitivities above are the mouse's.
  const float touchScale = currentSensitivityX > 0 ? s.touchLookSensitivity / currentSensitivityX : 1.0f;
  // The scale cancels the later multiplication by the axis sensitivity: with 4 for the mouse and 2
  // for touch it is 0.5, and 0.5 x 4 gives 2 again.
  sf::Vec2 look = s.lookDirection * touchScale;
  if (in.cursorLocked()) look += in.mouseDelta() * mouseDegreesPerPixel;
  if (s.invertLook) look.y = -look.y;

  switch (axes) {
    case RotationAxes::MouseX:
      rotationX = ClampAngle(rotationX + look.x * sensitivityX, minimumX, maximumX);
      transform().setLocalRotation(originalRotation * sf::Quat::angleAxis(rotationX, sf::Vec3::up()));
      break;
    case RotationAxes::MouseY:
      rotationY = ClampAngle(rotationY + look.y * sensitivityY, minimumY, maximumY);
      transform().setLocalRotation(originalRotation * sf::Quat::angleAxis(-rotationY, sf::Vec3::right()));
      break;
    case RotationAxes::MouseOrbit:
      // Waits for the approach to finish, since MoveToTarget also writes the position.
      if (reachedTarget && target) {
        rotationX = ClampAngle(rotationX + look.x * sensitivityX, minimumX, maximumX);
        rotationY = ClampAngle(rotationY + look.y * sensitivityY, minimumY, maximumY);
        const sf::Quat r = sf::Quat::euler(rotationY, rotationX, 0);
        transform().setRotation(r);
        transform().setPosition(orbitGoal(r));
      }
      break;
  }
}

void FPSMouseLook::AssignTarget(sf::Transform* t) {
  if (t) {
    rotationX = t->eulerAngles().y;
    rotationY = 25.0f;
    target = &t->gameObject();
    reachedTarget = false;
    stopCoroutine("MoveToTarget");
    if (gameObject().activeInHierarchy()) {
      startCoroutine("MoveToTarget", MoveToTarget());
    } else {
      // An inactive camera cannot run the approach: it starts at the goal.
      const sf::Quat r = sf::Quat::euler(rotationY, rotationX, 0);
      transform().setRotation(r);
      transform().setPosition(orbitGoal(r));
      reachedTarget = true;
    }
  } else {
    rotationX = transform().eulerAngles().y;
    rotationY = 0.0f;
    target.reset();
    reachedTarget = true;
  }
}

sf::Task FPSMouseLook::MoveToTarget() {
  const sf::Quat r = sf::Quat::euler(rotationY, rotationX, 0);
  transform().setRotation(r);
  while (target) {
    // Worked out anew each frame, so the approach follows a moving target.
    const sf::Vec3 goal = orbitGoal(r);
    const sf::Vec3 pos = transform().position();
    if (sf::Vec3::distance(pos, goal) <= 0.1f) break;
    transform().setPosition(sf::Vec3::moveTowards(pos, goal, device().time().deltaTime() * 79.0f));
    co_await sf::wait::frame();
  }
  reachedTarget = true;
}

void FPSMouseLook::Recoil() {
  // Restarts the climb of a running sequence, so quick shots extend it instead of stacking a
  // second one.
  tempRecoil = 0.0f;
  if (doingRecoil) return;
  doingRecoil = true;
  // If the routine cannot start, the flag must be taken back, or later calls would return early.
  if (!startCoroutine("Recoil", RecoilSequence())) doingRecoil = false;
}

sf::Task FPSMouseLook::RecoilSequence() {
  while (tempRecoil < recoilAmount - 0.05f) {
    // With a recoilAmount of 3 the fast rate holds up to 2 and the loop ends at 2.95, because the
    // lerp only creeps towards its goal.
    const float rate = tempRecoil < recoilAmount / 1.5f ? 15.0f : 9.0f;
    tempRecoil = sf::mathf::lerp(tempRecoil, recoilAmount, device().time().deltaTime() * rate);
    rotationY += tempRecoil;
    co_await sf::wait::frame();
  }
  doingRecoil = false;
}

}  // namespace sitefall
