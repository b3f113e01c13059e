#pragma once
// The look behaviour: turns the player about the vertical axis (MouseX), pitches the
// first-person camera (MouseY), or orbits a target (MouseOrbit: the match controller's
// overview camera following a player). Runs in the late update.
//
// Look input per frame: the shared state's lookDirection (touch) plus, while the pointer is
// locked, the mouse motion x mouseDegreesPerPixel. Both are scaled by the sensitivity
// (the shared state's mouseSensitivity) x currentFOV / defaultFOV, so looking slows while
// zoomed. A yaw look locks the pointer while no menu is open (unless the mouse plays touch).

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sitefall {

class FPSMouseLook : public sf::Behaviour {
 public:
  enum class RotationAxes { MouseX = 0, MouseY = 1, MouseOrbit = 2 };
  RotationAxes axes = RotationAxes::MouseX;

  sf::Ref<sf::GameObject> target;
  float currentSensitivityX = 1.5f, currentSensitivityY = 1.5f;
  float sensitivityX = 1.5f, sensitivityY = 1.5f;
  float minimumY = -60.0f, maximumY = 60.0f;
  float minimumX = -360.0f, maximumX = 360.0f;
  float rotationX = 0.0f, rotationY = 0.0f;
  sf::Quat originalRotation;
  bool doingRecoil = false;
  float recoilAmount = 0.15f;
  float tempRecoil = 0.0f;
  float distance = 5.0f;
  bool reachedTarget = false;
  float mouseDegreesPerPixel = 0.1f;

  // Follows a target (orbit from 25 degrees above its yaw), or nothing.
  void AssignTarget(sf::Transform* t);
  // A small upward view kick.
  void Recoil();
  // -360..360 wrap once, then the limits.
  static float ClampAngle(float angle, float min, float max);

 protected:
  void onStart() override;
  void onLateUpdate() override;
  void onDisable() override;

 private:
  sf::Task MoveToTarget();
  sf::Task RecoilSequence();
  sf::Vec3 orbitGoal(sf::Quat rotation) const;
  bool lockedCursor_ = false;
};

}  // namespace sitefall
