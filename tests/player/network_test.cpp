// The networked player across two devices: set-up as owner and as copy, the state stream
// with interpolation in the past, and remote calls that only the owner may send.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include "content/player/player_template.h"
#include "content/sounds/sounds.h"
#include "platform/anim/animation.h"
#include "platform/physics/physics.h"
#include "player/fps_weapon.h"
#include "player/hit_box.h"
#include "player/judge.h"
#include "player/player_network.h"
#include "player/soldier_animation.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "support/room_harness.h"

namespace sitefall {
namespace {

using testing::RoomHarness;

bool logHas(sf::Device& d, const std::string& part) {
  for (const auto& l : d.log().lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

class PlayerNetworkTest : public ::testing::Test {
 protected:
  RoomHarness rh;
  sf::Device& a = rh.addDevice("a");
  sf::Device& b = rh.addDevice("b");
  PlayerNetwork* owner = nullptr;  // on a
  PlayerNetwork* copy = nullptr;   // on b

  void SetUp() override {
    for (sf::Device* d : {&a, &b}) {
      content::registerPlayerTemplate(*d);
      sf::GameObject& floor = d->createObject("Floor");
      floor.transform().setPosition({0, -0.5f, 0});
      floor.addComponent<sf::BoxCollider>(sf::Vec3{200, 1, 200}).setStatic(true);
    }
    ASSERT_TRUE(rh.join(a, " Alice ", "r", RoomHarness::gameRoom(props::ModeTeam)));
    ASSERT_TRUE(rh.join(b, " Bob ", "r", RoomHarness::gameRoom(props::ModeTeam)));
    sf::GameObject* go = RoomHarness::client(a).instantiate(content::kPlayerTemplate, {0, 0, 0}, {});
    ASSERT_NE(go, nullptr);
    owner = go->getComponent<PlayerNetwork>();
    RoomHarness::client(a).setPlayerProperties(RoomHarness::client(a).localPlayer(), {{props::Team, 1}});
    ASSERT_TRUE(rh.harness().stepUntil(
        [&] {
          copy = b.findObjectOfType<PlayerNetwork>();
          return owner->teamWhoSelect && copy && copy->teamWhoSelect;
        },
        120));
  }
};

TEST_F(PlayerNetworkTest, SetsUpAsOwnerOnOneDeviceAndAsCopyOnTheOther) {
  // Owner: first-person rig and movement, no body, named after the nick name, on layer 2.
  EXPECT_TRUE(owner->isMine());
  EXPECT_EQ(owner->gameObject().name(), " Alice ");
  EXPECT_EQ(owner->gameObject().layer(), 2);
  EXPECT_EQ(owner->TeamName, "CT");
  ASSERT_TRUE(owner->fpsController);
  EXPECT_TRUE(owner->fpsController->enabled());
  EXPECT_TRUE(owner->fpsController->WhoTeam);
  EXPECT_TRUE(owner->WeaponC->activeSelf());
  EXPECT_FALSE(owner->WeaponT->activeSelf());
  EXPECT_FALSE(owner->PlayerC->activeSelf());
  EXPECT_TRUE(owner->cameraMouseLook);
  EXPECT_EQ(owner->view()->synchronization(), sf::ViewSynchronization::Unreliable);

  // Copy: the team-1 body, no first-person rig, movement and look off, not hittable yet.
  EXPECT_FALSE(copy->isMine());
  EXPECT_EQ(copy->gameObject().name(), " Alice ");
  EXPECT_EQ(copy->playerID, RoomHarness::client(a).localPlayer().actorNumber());
  EXPECT_TRUE(copy->PlayerC->activeSelf());
  EXPECT_FALSE(copy->PlayerT->activeSelf());
  EXPECT_FALSE(copy->WeaponC->activeSelf());
  EXPECT_FALSE(copy->fpsController->enabled());
  EXPECT_FALSE(copy->localMouseLook->enabled());
  ASSERT_TRUE(copy->soldierAnimation);
  EXPECT_TRUE(copy->soldierAnimation->doneSetup);
  EXPECT_EQ(copy->nameLabel->text, " Alice ");
  ASSERT_FALSE(copy->headHitBoxes.empty());
  for (auto* list : {&copy->headHitBoxes, &copy->torsoHitBoxes, &copy->limbsHitBoxes})
    for (auto& c : *list) EXPECT_FALSE(c->enabled());

  // The master (a created the room) gave the player full health.
  ASSERT_TRUE(rh.harness().stepUntil(
      [&] { return copy->view()->owner()->customProperties().getInt(props::PlayerHP, 0) == 100; }, 30));

  // Spawn freeze and shield: 4 s after set-up the copy's hit boxes are live and movement is allowed.
  EXPECT_FALSE(settings(a).MoveOn);
  rh.harness().stepSeconds(4.1);
  EXPECT_TRUE(settings(a).MoveOn);
  EXPECT_TRUE(settings(b).MoveOn);
  for (auto [list, part] : {std::pair{&copy->headHitBoxes, BodyPart::Head}, std::pair{&copy->torsoHitBoxes, BodyPart::Torso},
                            std::pair{&copy->limbsHitBoxes, BodyPart::Limbs}}) {
    for (auto& c : *list) {
      EXPECT_TRUE(c->enabled());
      EXPECT_TRUE(c->isTrigger());
      EXPECT_EQ(c->gameObject().tag(), "Body");
      HitBox* hb = c->getComponent<HitBox>();
      ASSERT_NE(hb, nullptr);
      EXPECT_EQ(hb->bodyPart, part);
      EXPECT_EQ(hb->playerNetwork.get(), copy);
    }
  }
}

// The copy's body poses lazily and physics leaves it unposed while a query cannot reach its
// bound: so no hit box may ever leave that bound. Whatever turns the bones (clips, aiming, the
// hit shake, falls), a box is no farther from the body root than the lengths of the bone chain
// down to it (each at its longest in any clip) plus the box's own reach from its bone.
TEST_F(PlayerNetworkTest, ACopysHitBoxesStayWithinItsBodysPoseBoundInEveryPose) {
  SoldierAnimation& sa = *copy->soldierAnimation;
  sf::Animation& anim = *sa.soldierAnimationComponent;
  ASSERT_TRUE(anim.lazyPose());
  EXPECT_EQ(sa.transform().poseGroup(), &anim);
  const sf::Transform& root = sa.transform();
  // The longest local offset of every transform below the root, over the rest pose and every
  // clip sampled finely.
  std::map<const sf::Transform*, float> longest;
  std::vector<sf::Transform*> boxBones;
  for (auto* list : {&copy->headHitBoxes, &copy->torsoHitBoxes, &copy->limbsHitBoxes})
    for (auto& c : *list) boxBones.push_back(&c->transform());
  for (sf::Transform* b : boxBones)
    for (const sf::Transform* t = b; t && t != &root; t = t->parent()) {
      longest[t] = t->localPosition().magnitude();
      EXPECT_NEAR(t->lossyScale().magnitude(), std::sqrt(3.0f), 1e-4f) << t->gameObject().name();
    }
  for (const auto& st : anim.states())
    for (int i = 0; i <= 200; ++i) {
      anim.sampleClip(st->name(), st->length() * static_cast<float>(i) / 200.0f);
      for (sf::Transform* b : boxBones)
        for (const sf::Transform* t = b; t && t != &root; t = t->parent())
          longest[t] = std::max(longest[t], t->localPosition().magnitude());
    }
  int checked = 0;
  for (auto* list : {&copy->headHitBoxes, &copy->torsoHitBoxes, &copy->limbsHitBoxes})
    for (auto& c : *list) {
      auto* box = dynamic_cast<sf::BoxCollider*>(c.get());
      ASSERT_NE(box, nullptr);
      float reach = box->center().magnitude() + box->size().magnitude() * 0.5f;
      for (const sf::Transform* t = &box->transform(); t && t != &root; t = t->parent()) reach += longest[t];
      EXPECT_LE(reach, sa.poseBound) << box->gameObject().name();
      ++checked;
    }
  EXPECT_GE(checked, 11);
}

TEST_F(PlayerNetworkTest, StreamMovesTheCopyAboutAThirdOfASecondBehind) {
  sf::NetworkClient& ca = RoomHarness::client(a);
  settings(a).moveDirection = {0, 1};  // walk north at the no-weapon speed (9)
  struct Sample {
    double t;
    float z;
  };
  std::deque<Sample> history;
  for (int i = 0; i < 150; ++i) {
    rh.step();
    history.push_back({ca.time(), owner->transform().position().z});
  }
  const float ownerZ = owner->transform().position().z;
  const float copyZ = copy->transform().position().z;
  ASSERT_GT(ownerZ, 10.0f);
  // Where the owner was 0.37 s ago on the shared clock.
  const double past = ca.time() - 0.37;
  float expected = history.front().z;
  for (const auto& s : history)
    if (s.t <= past) expected = s.z;
  EXPECT_LT(copyZ, ownerZ - 2.0f);  // 0.37 s at the armed walk speed of 6.75
  EXPECT_NEAR(copyZ, expected, 0.35f);
  EXPECT_NEAR(copy->transform().position().x, 0.0f, 0.05f);
  EXPECT_TRUE(copy->soldierAnimation->isMoving);
  EXPECT_EQ(copy->soldierAnimation->movementState, 0);

  // Standing still, the copy catches up with the newest position, without overshooting.
  settings(a).moveDirection = {};
  rh.harness().stepSeconds(1.0);
  EXPECT_NEAR(copy->transform().position().z, owner->transform().position().z, 0.05f);
}

// The copy writes its pose only when it changes: one that stood still still follows the owner's
// next move, and a pose something else gave it meanwhile is put right on the next frame.
TEST_F(PlayerNetworkTest, ACopyThatStoodStillFollowsTheNextChange) {
  settings(a).moveDirection = {0, 1};
  rh.harness().stepSeconds(1.0);
  settings(a).moveDirection = {};
  rh.harness().stepSeconds(1.5);
  sf::Transform& body = copy->transform();
  ASSERT_TRUE(copy->playerWeapons && copy->playerWeapons->playerCamera);
  sf::Transform& camera = *copy->playerWeapons->playerCamera;
  const sf::Vec3 still = body.position();
  const sf::Quat turn = body.rotation(), look = camera.rotation();
  ASSERT_GT(still.z, 3.0f);
  rh.step(10);
  EXPECT_EQ(body.position(), still);
  EXPECT_EQ(body.rotation(), turn);

  // Moved and turned by something else: back where the stream says on the next frame.
  body.setPosition(still + sf::Vec3{3, 0, 0});
  body.setRotation(sf::Quat::euler({0, 90, 0}));
  camera.setRotation(sf::Quat::euler({30, 0, 0}));
  rh.step();
  EXPECT_EQ(body.position(), still);
  EXPECT_EQ(body.rotation(), turn);
  EXPECT_EQ(camera.rotation(), look);

  // The owner walks on: the copy follows.
  settings(a).moveDirection = {1, 0};
  rh.harness().stepSeconds(1.0);
  EXPECT_GT(body.position().x, still.x + 2.0f);

  // A team change of the owner reaches the copy (read again when the properties change).
  RoomHarness::client(a).setPlayerProperties(RoomHarness::client(a).localPlayer(), {{props::Team, 2}});
  ASSERT_TRUE(rh.harness().stepUntil([&] { return copy->playerTeam == 2; }, 30));
  EXPECT_TRUE(copy->Teror->activeSelf());
}

// A shot on the copy's device finds the head box where the walking, animated copy's head is
// that frame, though nothing drew the copy or asked for its boxes since it last moved.
TEST_F(PlayerNetworkTest, ShotsFindTheCopysHeadBoxWhereItsAnimatedHeadIsThatFrame) {
  rh.harness().stepSeconds(4.1);  // hit boxes live
  ASSERT_FALSE(copy->headHitBoxes.empty());
  sf::Collider& headBox = *copy->headHitBoxes.front();
  ASSERT_TRUE(headBox.enabled());
  sf::PhysicsWorld& world = sf::PhysicsWorld::of(b);
  settings(a).moveDirection = {0, 1};
  float headSway = 0;  // how far the animation moved the head within the body
  sf::Vec3 lastInBody;
  for (int frame = 0; frame < 60; ++frame) {
    rh.step();
    const sf::Vec3 head = headBox.transform().transformPoint({0, 0.1f, 0});
    const sf::Vec3 inBody = copy->transform().inverseTransformPoint(head);
    if (frame > 0) headSway = std::max(headSway, sf::Vec3::distance(inBody, lastInBody));
    lastInBody = inBody;
    if (frame % 3 != 2) continue;  // several frames of walking and animating between shots
    SCOPED_TRACE(frame);
    const BulletTrace trace = traceBullet(world, head - sf::Vec3{3, 0, 0}, {1, 0, 0}, 10, false);
    ASSERT_TRUE(trace.bodyHit);
    EXPECT_EQ(trace.bodyHit->collider.get(), &headBox);
    const HitBox* hb = trace.bodyHit->collider->getComponent<HitBox>();
    ASSERT_NE(hb, nullptr);
    EXPECT_EQ(hb->bodyPart, BodyPart::Head);
    EXPECT_NEAR(trace.bodyHit->point.y, head.y, 0.01f);
    EXPECT_NEAR(trace.bodyHit->point.z, head.z, 0.01f);
    // Just above the box the shot finds no head.
    const BulletTrace over = traceBullet(world, head + sf::Vec3{-3, 0.3f, 0}, {1, 0, 0}, 10, false);
    EXPECT_FALSE(over.bodyHit && over.bodyHit->collider.get() == &headBox);
  }
  EXPECT_GT(copy->transform().position().z, 3.0f);
  EXPECT_GT(headSway, 0.002f);
}

TEST(PlayerStateBuffer, InterpolatesBetweenBufferedEntriesAndHoldsTheNewest) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  PlayerNetwork& pn = d.createObject("p").addComponent<PlayerNetwork>();
  sf::Vec3 p;
  EXPECT_FALSE(pn.InterpolatedPosition(1.0, p));  // nothing buffered
  pn.m_BufferedState[0] = {2.0, {10, 0, 0}};
  pn.m_BufferedState[1] = {1.0, {0, 0, 0}};
  pn.m_TimestampCount = 2;
  struct Case {
    double t;
    float x;
  };
  for (Case c : {Case{1.5, 5.0f}, Case{1.25, 2.5f}, Case{0.5, 0.0f}, Case{3.0, 10.0f}}) {
    ASSERT_TRUE(pn.InterpolatedPosition(c.t, p));
    EXPECT_NEAR(p.x, c.x, 1e-4f) << "t " << c.t;
  }
}

// Sounds the device played whose clip starts with `prefix`, from the third-person weapons (or
// from anywhere).
int thirdPersonSounds(sf::Device& d, const std::string& prefix, bool anySource = false) {
  int n = 0;
  for (const sf::AudioEvent& e : d.system<sf::AudioSystem>()->record())
    if (e.kind != sf::AudioEvent::Kind::Stop && (anySource || e.source == "ThirdPersonWeapons") &&
        e.clip.rfind(prefix, 0) == 0)
      ++n;
  return n;
}

TEST_F(PlayerNetworkTest, RemoteCallsFromAnyoneButTheOwnerChangeNothing) {
  for (sf::Device* d : {&a, &b}) sf::sounds::installSounds(*d);
  // b forges the owner-only calls on Alice's player.
  copy->view()->rpc("WonCT", sf::RpcTarget::All);
  copy->view()->rpc("DiffuseC4Now", sf::RpcTarget::All);
  copy->view()->rpc("FireRemoteRPC", sf::RpcTarget::Others);
  rh.step(10);
  for (sf::Device* d : {&a, &b}) {
    EXPECT_EQ(settings(*d).WinTeam, "");
    EXPECT_FALSE(settings(*d).C4Diffuse);
  }
  // A round result comes from the master alone: the service refuses it from anyone else.
  EXPECT_GT(rh.server().stats().dropped_(sf::service::DropReason::Unauthorized), 0u);
  EXPECT_TRUE(logHas(b, "Ignored DiffuseC4Now"));
  EXPECT_EQ(thirdPersonSounds(a, "fire_", true), 0);

  // The owner's own calls act on every device; the others' copies fire the third-person weapon.
  owner->WonTeror();
  owner->DiffuseC4();
  owner->FireSingleRemote();
  owner->DoReload();
  rh.step(10);
  for (sf::Device* d : {&a, &b}) {
    EXPECT_EQ(settings(*d).WinTeam, "Terorist");
    // A defusal is a request the master grants only at a planted bomb; there is none.
    EXPECT_FALSE(settings(*d).C4Diffuse);
  }
  EXPECT_EQ(judge(a).refused(Refusal::RoundOver), 1);
  // The streamed weapon index put a weapon in the copy's hands: it sounds the shot and the
  // magazine coming out, and the body plays its upper-body fire and reload clips.
  EXPECT_EQ(thirdPersonSounds(b, "fire_"), 1);
  EXPECT_EQ(thirdPersonSounds(b, "clip_out"), 1);
  SoldierAnimation* body = copy->soldierAnimation.get();
  ASSERT_TRUE(body && body->soldierAnimationComponent && body->currentWeaponAnimationSet);
  const sf::AnimationState* fire = body->soldierAnimationComponent->state(body->currentWeaponAnimationSet->fire);
  ASSERT_NE(fire, nullptr);
  EXPECT_GT(fire->time, 0.0f);  // it ran
  // The reload clip runs over the weapon's reload time.
  bool reloading = false;
  for (const char* clip : {"reload", "pistol_reload", "elite_reload", "shotgun_reload", "m246_reload"})
    reloading = reloading || body->soldierAnimationComponent->isPlaying(clip);
  EXPECT_TRUE(reloading);
  // A copy cannot send the owner-only calls at all.
  copy->WonCounter();
  rh.step(10);
  EXPECT_EQ(settings(a).WinTeam, "Terorist");
}

TEST_F(PlayerNetworkTest, CopyWalkingPlaysFootstepsNeverTheLastClip) {
  sf::AudioSystem& audio = sf::sounds::installSounds(b);
  copy->walkingSounds = {"step_1", "step_2"};
  settings(a).moveDirection = {0, 1};
  rh.harness().stepSeconds(2.0);
  EXPECT_GE(audio.played("step_1").size(), 3u);
  EXPECT_TRUE(audio.played("step_2").empty());
  // Standing still: the steps stop.
  settings(a).moveDirection = {};
  rh.harness().stepSeconds(1.0);
  const size_t steps = audio.played("step_1").size();
  rh.harness().stepSeconds(1.0);
  EXPECT_EQ(audio.played("step_1").size(), steps);
}

TEST_F(PlayerNetworkTest, MalformedOrForeignStateUpdatesAreDropped) {
  const int ownerActor = RoomHarness::client(a).localPlayer().actorNumber();
  const int otherActor = RoomHarness::client(b).localPlayer().actorNumber();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<sf::NetValue> values;
    int sender;
    bool applied;
  };
  const Case cases[] = {
      {{sf::Vec3{5, 0, 5}, sf::Vec3{}, 2, false, 0}, otherActor, false},
      {{sf::Vec3{5, 0, 5}, sf::Vec3{}}, ownerActor, false},
      {{sf::Vec3{nan, 0, 5}, sf::Vec3{}, 2, false, 0}, ownerActor, false},
      {{sf::Vec3{5, 0, 5}, sf::Vec3{}, 2, true, 3}, ownerActor, true},
  };
  for (const Case& c : cases) {
    const int before = copy->m_TimestampCount;
    sf::StreamReader reader(c.values);
    copy->onStreamRead(reader, sf::StreamInfo{c.sender, nullptr, RoomHarness::client(b).time()});
    EXPECT_EQ(copy->m_TimestampCount > before, c.applied);
  }
  EXPECT_EQ(copy->currentWeaponIndex, 2);
  EXPECT_TRUE(copy->isFiringRemote);
  EXPECT_EQ(copy->soldierAnimation->movementState, 3);
  EXPECT_TRUE(std::isfinite(copy->playerPos.x));
}

TEST_F(PlayerNetworkTest, NameLabelShowsOverTeamMatesAndToSpectators) {
  GameSettings& sb = settings(b);
  struct Case {
    int ourTeam;
    const char* mode;
    bool shown;
  };
  for (Case c : {Case{0, props::ModeTeam, true}, Case{1, props::ModeTeam, true}, Case{2, props::ModeTeam, false},
                 Case{1, props::ModeFreeForAll, false}, Case{0, props::ModeFreeForAll, true}}) {
    sb.ourTeam = c.ourTeam;
    sb.currentGameMode = c.mode;
    rh.step();
    EXPECT_EQ(copy->nameLabelTransform->activeSelf(), c.shown) << c.ourTeam << " " << c.mode;
  }
  EXPECT_EQ(copy->nameLabel->color, sb.teamAColor);
  copy->playerKilled = true;
  rh.step();
  EXPECT_FALSE(copy->nameLabelTransform->activeSelf());
}

TEST_F(PlayerNetworkTest, DeadCarrierDropsOneBombBoxPerLife) {
  int boxes = 0;
  b.registerTemplate({"C4Box", [&](sf::GameObject&) { ++boxes; }});
  owner->view()->rpc("BoxC4Fire", sf::RpcTarget::Others);  // alive: nothing to drop
  rh.step(5);
  EXPECT_EQ(boxes, 0);
  copy->playerKilled = true;
  owner->view()->rpc("BoxC4Fire", sf::RpcTarget::Others);
  owner->view()->rpc("BoxC4Fire", sf::RpcTarget::Others);
  rh.step(5);
  EXPECT_EQ(boxes, 1);
  sf::GameObject* box = b.find("C4Box(Clone)");
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(sf::Vec3::distance(box->transform().position(), copy->ThrowPoint->position()), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace sitefall
