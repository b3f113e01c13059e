#pragma once
// The local player's movement controller: walking with weapon-dependent speed, slow walk,
// crouching with a stand-up test, jumping, air control, sliding down steep slopes, ladders,
// water, fall damage and the view kick. It also answers the map's trigger volumes (ladders,
// water, bomb sites, the planted bomb, a dropped bomb box) on every copy of the player.
//
// Input: the touch requests of the shared state (moveDirection, mobileJumping, mobileCrounch),
// and the keyboard through the key table (GameSettings::playerKeys: 6-9 move, 10 crouch,
// 11 slow walk, 12 jump), which raises the same requests.

#include <array>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace sitefall {

class PlayerNetwork;
class GameSettings;

class FPSController : public sf::Behaviour {
 public:
  // Design-time: the camera objects of the team-1 / team-2 rig.
  sf::Ref<sf::GameObject> playerCamCounter, playerCamTerror;

  sf::Transform* firstPersonView = nullptr;
  sf::Transform* playerCamera = nullptr;

  float walkSpeed = 9.0f;
  float runSpeed = 11.0f;
  float crouchSpeed = 4.0f;
  float jumpSpeed = 8.0f;
  float ladderSpeed = 6.5f;
  float gravity = 20.0f;
  float fallingDamageThreshold = 10.0f;
  bool slideWhenOverSlopeLimit = true;
  float slideSpeed = 12.0f;
  bool airControl = false;

  // 0 ground, 1 slow walk, 2 crouching, 3 in the air, 4 on a ladder.
  int movementState = 0;
  bool isMoving = false, isGrounded = false, isCrouching = false;
  bool C4tg = false;       // in bomb site A or B
  bool Diffusetg = false;  // at the planted bomb (team 1)
  bool C4XTG = false;      // this team-2 player picked up a dropped bomb box
  bool isSprintingSlowly = false;
  float speed = 0.0f;

  sf::Ref<PlayerNetwork> pn;
  float fallSlowDown = 1.0f;
  sf::Vec3 firstPersonViewRotation;
  float antiBumpFactor = 0.75f;
  sf::Vec3 moveDirection;
  sf::LayerMask layerMask = sf::layers::allBut(2);
  sf::Ref<sf::CharacterController> controller;
  sf::Transform* myTransform = nullptr;
  float fallStartLevel = 0.0f;
  bool falling = false;
  float slideLimit = 0.0f;
  float rayDistance = 0.0f;
  bool sliding = false;
  bool limitDiagonalSpeed = true;
  float inputX = 0, inputY = 0, inputXSet = 0, inputYSet = 0;
  float inputModifyFactor = 0.0f;
  sf::Vec3 defaultCamPos;
  float defaultControllerHeight = 2.0f;
  float camHeight = 0.0f;
  sf::Ref<sf::GameObject> currentLadder;
  sf::Vec3 climbingDirection = sf::Vec3::up();
  float climbDownThreshold = -0.4f;
  float ladderAngle = 0.0f;
  sf::Vec3 slidingDirection;
  float slidingSpeedTmp = 0.0f;
  float slopeAngle = 0.0f;
  sf::Vec3 groundNormal = sf::Vec3::up();  // normal of the last ground probe hit
  bool WhoTeam = false;

  // Keyboard slow walk scales the input down to this.
  float keyboardSlowWalkFactor = 0.4f;

  // Takes the camera and the mover once the side is known; stops without a team camera.
  void startWhoTeam();
  bool CanGetUp();
  void FallingDamageAlert(float fallHeight);
  void AssignLadder(sf::Transform* ladder);
  void RemoveLadder(sf::Transform* ladder);

  // The height a stand-up test needs free above the feet.
  static constexpr float kStandUpClearance = 2.3f;

 protected:
  void onStart() override;
  void onUpdate() override;
  void onFixedUpdate() override;
  void onTriggerEnter(sf::Collider& other) override;
  void onTriggerExit(sf::Collider& other) override;

 private:
  GameSettings& gs() const;
  int team() const;
  bool isDead() const;
  void readInput(GameSettings& s);
  void applyWeaponSpeed();
  void moveLadder(GameSettings& s);
  void moveGround(GameSettings& s);
  void moveAir();
  void applyMove(float dt);
  void setCrouch(bool crouch);
  sf::Task CrouchCamera();
};

}  // namespace sitefall
