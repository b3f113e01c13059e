// Movement and look of the local player in a small fixture world: walking speeds, crouch and
// the stand-up test, jumping, ladders, slopes, fall damage, trigger flags, look sensitivity.

#include <gtest/gtest.h>

#include <cmath>

#include "content/player/player_template.h"
#include "platform/physics/physics.h"
#include "player/ladder_script.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/room_harness.h"

namespace sitefall {
namespace {

using testing::RoomHarness;

class MovementTest : public ::testing::Test {
 protected:
  RoomHarness rh;
  sf::Device& d = rh.addDevice("d");
  GameSettings& s = settings(d);
  PlayerNetwork* pn = nullptr;
  FPSController* fc = nullptr;

  sf::GameObject& box(const std::string& name, sf::Vec3 center, sf::Vec3 size, sf::Vec3 euler = {}) {
    sf::GameObject& o = d.createObject(name);
    o.transform().setPosition(center);
    o.transform().setEulerAngles(euler);
    o.addComponent<sf::BoxCollider>(size).setStatic(true);
    return o;
  }
  sf::GameObject& volume(const std::string& tag, sf::Vec3 center, sf::Vec3 size) {
    sf::GameObject& o = box(tag + "Volume", center, size);
    o.getComponent<sf::BoxCollider>()->setTrigger(true);
    o.setTag(tag);
    o.setLayer(2);
    return o;
  }

  void SetUp() override {
    content::registerPlayerTemplate(d);
    box("Floor", {0, -0.5f, 0}, {400, 1, 400});
    // A low ceiling at x = 20: a crouched capsule (1.33) fits under 1.6, a standing one does not.
    box("Ceiling", {20, 1.8f, 0}, {4, 0.4f, 4});
    // A wall with a platform on top at z >= 41 (x = -20), climbed by a ladder on its south face.
    box("Platform", {-20, 2.5f, 43.5f}, {3, 5, 5});
    volume("Ladder", {-20, 2.75f, 40.75f}, {1.2f, 5.5f, 0.9f}).addComponent<LadderScript>();
    // Volumes of the match.
    volume("A", {60, 1, 0}, {4, 3, 4});
    volume("C4", {60, 1, 20}, {2, 2, 2});
    volume("Sea", {60, 1, 40}, {6, 2, 6});
    ASSERT_TRUE(rh.join(d, " Solo ", "r", RoomHarness::gameRoom(props::ModeTeam)));
    RoomHarness::client(d).setPlayerProperties(RoomHarness::client(d).localPlayer(), {{props::Team, 1}});
    rh.step(5);
  }

  void spawn(sf::Vec3 feet, float yaw = 0) {
    if (pn) RoomHarness::client(d).destroy(&pn->gameObject());
    sf::GameObject* go = RoomHarness::client(d).instantiate(content::kPlayerTemplate, feet, sf::Quat::euler(0, yaw, 0));
    ASSERT_NE(go, nullptr);
    pn = go->getComponent<PlayerNetwork>();
    ASSERT_TRUE(rh.harness().stepUntil([&] { return pn->fpsController && pn->fpsController->controller; }, 30));
    fc = pn->fpsController.get();
    rh.harness().stepSeconds(0.3);  // settle on the ground
  }
  sf::Vec3 pos() const { return pn->transform().position(); }
  void teleport(sf::Vec3 p) { pn->transform().setPosition(p); }
  float distanceOver(double seconds) {
    const sf::Vec3 start = pos();
    rh.harness().stepSeconds(seconds);
    const sf::Vec3 delta = pos() - start;
    return std::sqrt(delta.x * delta.x + delta.z * delta.z);
  }
};

TEST_F(MovementTest, WalkingSpeedFollowsTheWeaponInHand) {
  spawn({0, 0, 0});
  struct Case {
    PlayerWeapons::HeldKind held;
    sf::Vec2 input;
    float speed;
  };
  const Case cases[] = {
      {PlayerWeapons::HeldKind::None, {0, 1}, 9.0f},  {PlayerWeapons::HeldKind::Knife, {0, 1}, 7.1f},
      {PlayerWeapons::HeldKind::M246, {1, 0}, 6.0f},  {PlayerWeapons::HeldKind::Other, {0, -1}, 6.75f},
      // Full diagonal input: 0.75 of the speed on each axis.
      {PlayerWeapons::HeldKind::Other, {1, 1}, 6.75f * 0.75f * std::sqrt(2.0f)},
  };
  // The kind in hand is set by hand here; "None" keeps the last speed, so start from the unarmed one.
  pn->playerWeapons->setEnabled(false);
  fc->walkSpeed = 9.0f;
  for (const Case& c : cases) {
    teleport({0, 0, 0});
    pn->playerWeapons->heldKind = c.held;
    s.moveDirection = c.input;
    rh.harness().stepSeconds(0.5);
    EXPECT_NEAR(distanceOver(1.0), c.speed, 0.15f) << "input " << c.input.x << "," << c.input.y;
    EXPECT_EQ(fc->movementState, 0);
    EXPECT_TRUE(fc->isMoving);
  }
  // Bomb mode: input waits for the start-of-life freeze to end.
  s.currentGameMode = props::ModeBomb;
  s.MoveOn = false;
  fc->inputXSet = fc->inputYSet = 0;
  rh.harness().stepSeconds(0.5);
  EXPECT_LT(distanceOver(0.5), 0.05f);
  s.MoveOn = true;
  EXPECT_GT(distanceOver(0.5), 2.0f);
  // The keyboard (key table entry 6, W) walks forward as the pad does.
  s.moveDirection = {};
  d.input().queueKey(s.playerKeys[6], true);
  teleport({0, 0, 0});
  rh.harness().stepSeconds(0.5);
  const float z0 = pos().z;
  rh.harness().stepSeconds(0.5);
  EXPECT_GT(pos().z - z0, 3.0f);
  d.input().queueKey(s.playerKeys[6], false);
}

TEST_F(MovementTest, CrouchAndStandUpOnlyWhereThereIsRoom) {
  spawn({0, 0, 0});
  s.mobileCrounch = true;
  rh.harness().stepSeconds(0.5);
  EXPECT_FALSE(s.mobileCrounch);
  EXPECT_TRUE(fc->isCrouching);
  EXPECT_EQ(fc->movementState, 2);
  EXPECT_FLOAT_EQ(fc->walkSpeed, 3.0f);
  EXPECT_NEAR(fc->controller->height(), 2.0f / 1.5f, 1e-4f);
  EXPECT_NEAR(pn->firstPersonView->transform().localPosition().y, content::kEyeHeight / 1.5f, 0.02f);

  // Under the low ceiling neither crouch nor jump stands the player up.
  teleport({20, 0, 0});
  rh.step(3);
  EXPECT_FALSE(fc->CanGetUp());
  s.mobileCrounch = true;
  rh.step(3);
  s.mobileJumping = true;
  rh.step(3);
  EXPECT_TRUE(fc->isCrouching);
  EXPECT_FALSE(s.mobileCrounch);
  EXPECT_FALSE(s.mobileJumping);
  EXPECT_LT(pos().y, 0.2f);

  // In the open it stands up at the standing speed.
  teleport({0, 0, 0});
  rh.step(3);
  EXPECT_TRUE(fc->CanGetUp());
  s.mobileCrounch = true;
  rh.harness().stepSeconds(0.5);
  EXPECT_FALSE(fc->isCrouching);
  EXPECT_FLOAT_EQ(fc->walkSpeed, 6.75f);
  EXPECT_NEAR(fc->controller->height(), 2.0f, 1e-4f);
  EXPECT_NEAR(pn->firstPersonView->transform().localPosition().y, content::kEyeHeight, 0.02f);
}

TEST_F(MovementTest, JumpRisesAndLandsWithoutDamage) {
  spawn({0, 0, 0});
  s.mobileJumping = true;
  rh.step(2);
  EXPECT_FALSE(s.mobileJumping);
  rh.harness().stepSeconds(0.2);
  EXPECT_GT(pos().y, 0.8f);
  EXPECT_EQ(fc->movementState, 3);
  EXPECT_FALSE(fc->isGrounded);
  // A request raised in the air waits for the ground.
  s.mobileJumping = true;
  rh.step(2);
  EXPECT_TRUE(s.mobileJumping);
  rh.harness().stepSeconds(1.0);
  EXPECT_FALSE(s.mobileJumping);  // used on landing: a second jump
  rh.harness().stepSeconds(1.5);
  EXPECT_TRUE(fc->isGrounded);
  EXPECT_LT(pos().y, 0.1f);
  EXPECT_EQ(fc->movementState, 0);
  EXPECT_TRUE(pn->damageRequests.empty());
}

TEST_F(MovementTest, FallDamageIsReportedAboveTheThreshold) {
  struct Case {
    float height;
    bool hurts;
  };
  for (Case c : {Case{9.5f, false}, Case{12.95f, true}}) {
    spawn({100, c.height, 0});
    rh.harness().stepSeconds(2.0);
    EXPECT_TRUE(fc->isGrounded);
    if (c.hurts) {
      ASSERT_EQ(pn->damageRequests.size(), 1u);
      EXPECT_EQ(pn->damageRequests[0], (std::array<int, 3>{-36, -35, -1}));
      EXPECT_TRUE(d.log().containsSubstring("Ouch! Fell 1"));
      EXPECT_NEAR(fc->fallSlowDown, 1.0f, 0.2f);  // recovering from 0.35
    } else {
      EXPECT_TRUE(pn->damageRequests.empty()) << c.height;
    }
  }
  // The line and the values of a 12.9 fall: 3 x the whole units.
  pn->damageRequests.clear();
  fc->FallingDamageAlert(12.9f);
  EXPECT_TRUE(d.log().contains("Ouch! Fell 12.9 units!"));
  EXPECT_EQ(pn->damageRequests.at(0), (std::array<int, 3>{-36, -35, -1}));
  EXPECT_FLOAT_EQ(fc->fallSlowDown, 0.35f);
  EXPECT_FLOAT_EQ(fc->firstPersonViewRotation.z, 7.0f);
}

TEST_F(MovementTest, LadderClimbsToThePlatformAndLeavesAtTheTop) {
  spawn({-20, 0, 39.5f});
  s.moveDirection = {0, 1};
  rh.harness().stepSeconds(0.5);
  EXPECT_TRUE(fc->currentLadder);
  EXPECT_EQ(fc->movementState, 4);
  EXPECT_GT(pos().y, 1.0f);
  // Over the top the player walks onto the platform.
  ASSERT_TRUE(rh.harness().stepUntil([&] { return !fc->currentLadder && fc->isGrounded; }, 180));
  s.moveDirection = {};
  rh.harness().stepSeconds(0.5);
  EXPECT_FALSE(fc->currentLadder);
  EXPECT_NEAR(pos().y, 5.0f, 0.15f);
  EXPECT_GT(pos().z, 41.0f);
  EXPECT_TRUE(fc->isGrounded);
  EXPECT_TRUE(pn->damageRequests.empty());
}

TEST_F(MovementTest, SlidesOnlyOnSlopesSteeperThanTheLimit) {
  struct Case {
    float angle;
    bool slides;
  };
  for (Case c : {Case{30, false}, Case{55, true}}) {
    // A long ramp with its middle 8 above the floor; the player lands on its middle.
    const float x = 140 + c.angle;
    box("Ramp", {x, 8, 0}, {6, 0.5f, 30}, {c.angle, 0, 0});
    spawn({x, 9.0f, 0});
    const sf::Vec3 start = pos();
    rh.harness().stepSeconds(1.0);
    EXPECT_EQ(fc->sliding, c.slides) << c.angle;
    EXPECT_NEAR(fc->slopeAngle, c.angle, 1.5f);
    const float moved = sf::Vec3::distance(start, pos());
    if (c.slides)
      EXPECT_GT(moved, 2.0f);
    else
      EXPECT_LT(moved, 1.0f);
  }
}

TEST_F(MovementTest, TriggerVolumesSetAndClearTheirFlags) {
  spawn({60, 0, -30});
  const sf::Vec3 outside{60, 0, -30};
  teleport({60, 0, 0});
  rh.step(3);
  EXPECT_TRUE(fc->C4tg);
  teleport(outside);
  rh.step(3);
  EXPECT_FALSE(fc->C4tg);

  teleport({60, 0, 20});
  rh.step(3);
  EXPECT_TRUE(fc->Diffusetg);  // team 1 at the planted bomb
  teleport(outside);
  rh.step(3);
  EXPECT_FALSE(fc->Diffusetg);

  teleport({60, 0, 40});
  rh.step(3);
  EXPECT_FLOAT_EQ(fc->walkSpeed, 3.0f);
  EXPECT_FLOAT_EQ(fc->jumpSpeed, 5.0f);
  EXPECT_FLOAT_EQ(fc->gravity, 4.5f);
  pn->playerWeapons->heldKind = PlayerWeapons::HeldKind::Knife;  // water keeps 3 whatever is held
  rh.step(3);
  EXPECT_FLOAT_EQ(fc->walkSpeed, 3.0f);
  teleport(outside);
  rh.step(3);
  EXPECT_FLOAT_EQ(fc->jumpSpeed, 8.0f);
  EXPECT_FLOAT_EQ(fc->gravity, 20.0f);
  EXPECT_FLOAT_EQ(fc->walkSpeed, 7.1f);  // 6.75 on leaving, then the knife's speed
}

TEST_F(MovementTest, LookScalesWithSensitivityAndZoom) {
  spawn({0, 0, 0});
  FPSMouseLook* yaw = pn->localMouseLook.get();
  FPSMouseLook* pitch = pn->cameraMouseLook.get();
  ASSERT_TRUE(yaw && pitch);
  // A finger's look (lookDirection) follows the touch sensitivity, whatever the mouse's is;
  // invert look turns the vertical around.
  struct Case {
    float currentFOV;
    float mouseSensitivity, touchSensitivity;
    bool invert;
  };
  pn->playerWeapons->setEnabled(false);  // the inventory owns currentFOV; it is set by hand here
  for (Case c : {Case{60, 1.7f, 1.7f, false}, Case{30, 1.7f, 1.7f, false}, Case{60, 3.0f, 3.0f, false},
                 Case{60, 3.0f, 1.7f, false}, Case{60, 1.7f, 4.0f, true}}) {
    s.currentFOV = c.currentFOV;
    s.mouseSensitivity = c.mouseSensitivity;
    s.touchLookSensitivity = c.touchSensitivity;
    s.invertLook = c.invert;
    const float x0 = yaw->rotationX, y0 = pitch->rotationY;
    s.lookDirection = {2, 1};
    rh.step();
    s.lookDirection = {};
    rh.step();
    const float k = c.touchSensitivity * c.currentFOV / 60.0f;
    EXPECT_NEAR(yaw->rotationX - x0, 2 * k, 1e-3f);
    EXPECT_NEAR(pitch->rotationY - y0, (c.invert ? -1 : 1) * k, 1e-3f);
  }
  s.invertLook = false;
  EXPECT_NEAR(pn->transform().eulerAngles().y, yaw->rotationX, 0.01f);
  // Pitch stops at its limit; nothing turns while a menu is open.
  s.lookDirection = {0, 100};
  rh.step(3);
  EXPECT_FLOAT_EQ(pitch->rotationY, 60.0f);
  s.menuOpened = true;
  s.lookDirection = {50, -50};
  rh.step(3);
  EXPECT_FLOAT_EQ(pitch->rotationY, 60.0f);
}

TEST_F(MovementTest, OrbitCameraMovesToItsTargetThenMayBeSteered) {
  spawn({0, 0, 0});
  sf::GameObject& camObj = d.createObject("Overview");
  camObj.transform().setPosition({30, 10, 30});
  auto& orbit = camObj.addComponent<FPSMouseLook>();
  orbit.axes = FPSMouseLook::RotationAxes::MouseOrbit;
  rh.step();
  orbit.AssignTarget(&pn->transform());
  EXPECT_FALSE(orbit.reachedTarget);
  EXPECT_FLOAT_EQ(orbit.rotationY, 25.0f);
  ASSERT_TRUE(rh.harness().stepUntil([&] { return orbit.reachedTarget; }, 120));
  EXPECT_NEAR(sf::Vec3::distance(camObj.transform().position(), pos()), orbit.distance, 0.15f);
  s.lookDirection = {10, 0};
  rh.step();
  s.lookDirection = {};
  EXPECT_NEAR(sf::Vec3::distance(camObj.transform().position(), pos()), orbit.distance, 0.01f);
  orbit.AssignTarget(nullptr);
  EXPECT_TRUE(orbit.reachedTarget);
  EXPECT_FALSE(orbit.target);
}

// The real bomb map: the player stands on its spawn floor, its ladders carry LadderScript,
// and walking into site A's volume raises the site flag.
TEST(PlayerOnMap, StandsAtTheSpawnAndFindsSiteA) {
  RoomHarness rh;
  sf::Device& d = rh.addDevice("d");
  content::registerPlayerTemplate(d);
  sf::maps::MapFolder folder = sf::maps::loadMapFolder(std::string(SITEFALL_ASSETS_DIR) + "/maps");
  const sf::maps::MapDocument* dockside = nullptr;
  for (const auto& m : folder.maps)
    if (m.scene == "Dockside") dockside = &m;
  ASSERT_NE(dockside, nullptr);
  sf::maps::MapBuildOptions options;
  options.visuals = false;
  content::addPlayerMapComponents(options);
  sf::maps::buildMap(d, *dockside, options);
  EXPECT_FALSE(d.findObjectsOfType<LadderScript>().empty());

  ASSERT_TRUE(rh.join(d, " Solo ", "r", RoomHarness::gameRoom(props::ModeBomb)));
  RoomHarness::client(d).setPlayerProperties(RoomHarness::client(d).localPlayer(), {{props::Team, 2}});
  sf::GameObject* spawnPoint = d.find("_ReferencePoints/SpawnPointsNormal/TeamBNormal1");
  ASSERT_NE(spawnPoint, nullptr);
  const sf::Vec3 spawnPos = spawnPoint->transform().position();
  sf::GameObject* go = RoomHarness::client(d).instantiate(content::kPlayerTemplate, spawnPos, spawnPoint->transform().rotation());
  ASSERT_NE(go, nullptr);
  auto* pn = go->getComponent<PlayerNetwork>();
  rh.harness().stepSeconds(1.0);
  ASSERT_TRUE(pn->fpsController);
  EXPECT_TRUE(pn->fpsController->isGrounded);
  EXPECT_NEAR(go->transform().position().y, spawnPos.y, 0.2f);
  EXPECT_TRUE(pn->WeaponT->activeSelf());  // team 2's rig

  sf::GameObject* site = d.find("SiteA");
  ASSERT_NE(site, nullptr);
  go->transform().setPosition(site->transform().position());
  rh.harness().stepSeconds(0.2);
  EXPECT_TRUE(pn->fpsController->C4tg);
}

}  // namespace
}  // namespace sitefall
