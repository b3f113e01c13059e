#pragma once
// A networked player object: the owner's device holds the local player, every other device a
// remote copy driven by the owner's state stream and remote calls.
//
// Each frame, once the owner's "Team" is 1 or 2, the side's body and first-person rig are
// chosen and WeaponsSelect sets the object up: the owner gets the first-person rig, the
// movement controller and the look; a copy gets the third-person body, becomes hittable 4 s
// later (ShieldOnNow), and is shown 0.37 s in the past, interpolated between the buffered
// stream positions on the service's shared clock.
//
// Player state stream, five values in this order: position (Vec3), aim point (Vec3: camera
// position + camera forward x 100), weapon index (int, -1 before the first selection),
// firing (bool), movement state (int 0-4). Updates from anyone but the owner are dropped.
//
// Remote calls handled here ("DamageRemote" and "KillPlayer" in damage.cpp, docs/damage.md):
// "FireRemoteRPC", "FireRemoteRPCC4Fire", "FireRemoteRPCC4Idle", "DoReloadRemote",
// "DiffuseC4Now", "WonCT", "WonT" act only when the service's stamped sender is the owner;
// "BoxC4Fire" (every device sends it for a dead carrier) drops at most one box per life.

#include <array>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/net/network.h"
#include "player/damage.h"
#include "player/fps_controller.h"
#include "player/fps_mouse_look.h"
#include "player/player_weapons.h"
#include "player/soldier_animation.h"

namespace sf {
class Camera;
}

namespace sitefall {


// The name label over a team mate: its transform holds the viewport point (x, y, 0) the HUD
// canvas draws the text at, (-350, -350, 0) while the head is behind the camera.
class NameLabel : public sf::Component {
 public:
  std::string text, shadowText;
  sf::Color color = sf::Color::white();
};

class PlayerNetwork : public sf::Behaviour, public sf::StreamObserver {
 public:
  // Design-time references (the player template fills them).
  sf::Ref<sf::GameObject> WeaponC, WeaponT, PlayerC, PlayerT;
  sf::Ref<sf::GameObject> Counter, Teror, CounterBox, C4Box;
  std::string C4Box4 = "C4Box";  // template of the dropped bomb box
  sf::Transform* ThrowPoint = nullptr;
  float ForwardThrowForce = 3.0f, UpwardThrowForce = 2.0f;
  sf::Ref<sf::GameObject> nameLabelTransform;
  sf::Ref<NameLabel> nameLabel;
  sf::Ref<sf::AudioSource> playerAudio, walkingAudio;
  std::string hitSound = "hit";
  std::vector<std::string> walkingSounds{"step_1", "step_2", "step_3", "step_4"};
  std::vector<std::string> ladderSounds{"ladder_1", "ladder_2", "ladder_3"};
  std::vector<sf::Ref<sf::Collider>> headHitBoxes, torsoHitBoxes, limbsHitBoxes;

  // Set in code.
  sf::Ref<SoldierAnimation> soldierAnimation;
  sf::Ref<PlayerWeapons> playerWeapons;
  sf::Ref<sf::GameObject> firstPersonView;
  sf::Ref<FPSController> fpsController;
  sf::Ref<FPSMouseLook> localMouseLook, cameraMouseLook;
  sf::Transform* thisT = nullptr;
  sf::Vec3 playerPos, aimPos, smoothAimPos;
  float positionSmoother = 17.5f;
  float d = 0.0f;
  double interpolationBackTime = 0.37;

  struct State {
    double timestamp = 0;
    sf::Vec3 pos;
  };
  static constexpr int kBufferSize = 20;
  std::array<State, kBufferSize> m_BufferedState{};
  int m_TimestampCount = 0;

  int playerID = 0;
  int playerTeam = 0;
  bool playerKilled = false;
  int KillSay = 1;
  std::string TeamName;
  std::string MeName;
  int currentWeaponIndex = -1, previousWeaponIndex = -1;
  bool isFiringRemote = false;
  sf::Ref<sf::Camera> mainCamera;
  sf::Vec3 screenPos;
  float offset = 0.0f;
  std::string lastWeaponName;
  int lastBodyPart = -1;
  // The master's record of the last accepted hit on this player, for the kill feed it posts.
  std::string judgedWeaponName;
  int judgedBodyPart = -1;
  // The master's health writes for this player still on their way to the service and back: a
  // hit judged meanwhile counts from the last of them, not from the property they have not
  // changed yet (else two hits a round trip apart count as one).
  struct HealthWrites {
    int from = 0;             // the property's value when the first was written
    std::vector<int> values;  // in the order written
    double at = 0;            // service time of the last
  } healthWrites;
  // The health a hit judged now starts from, given what the property shows.
  int healthBeforeHit(int shown, double now);
  void wroteHealth(int shown, int hp, double now);
  // Every device's record of the last accepted hit on this player (attacker's actor number and
  // weapon), to which the death recap credits the next drop of "PlayerHP".
  int lastAttacker = 0;
  std::string lastAttackerWeapon;
  int allPlayer = 0;
  int movementStateLocal = -1, receivedMovementState = -1;
  float stepLength = 0.0f;
  bool teamWhoSelect = false;
  // A bomb box was dropped for this life (BoxC4Fire arrives once from every other device).
  bool bombBoxDropped = false;

  // Every damage request handed to ApplyDamage (falls, hit boxes), as (weapon index, body
  // part, hit direction), kept for diagnostics and tests.
  std::vector<std::array<int, 3>> damageRequests;

  // The owner's network view; nullptr only on a broken template.
  sf::NetworkView* view() const;
  bool isMine() const;

  void WeaponsSelect();
  void FireSingleRemote();
  void FireSingleRemoteC4Fire();
  void FireSingleRemoteC4Idle();
  void DoReload();
  void DiffuseC4();
  void WonCounter();
  void WonTeror();
  // Sends "DamageRemote" to all unless the player is dead or a team mate outside "FFA".
  void ApplyDamage(const std::array<int, 3>& values);

  // ---- Damage and death (damage.cpp) ----
  // Damage comes from the inventory's totalWeapons; without its lists (before set-up) from this
  // table of the combined lists per team (0 team 1, 1 team 2), which the player template fills
  // from the catalogue (design-time data).
  std::array<std::vector<WeaponDamage>, 2> damageTable;
  int GetDMG(int weaponIndex, int bodyPart);
  // The index names a weapon of this player's combined list (not a fixed damage).
  bool listedWeapon(int weaponIndex);
  // Grenade blast within 6 / 12 units (killer: the thrower's actor number), on every device.
  void BombDmg(int killer);
  void BombDmgLong(int killer);
  // Bomb blast near / far, on every device; the victim counts as its own killer.
  void C4Dmg();
  void C4DmgLong();
  // The local player of this device, or nullptr.
  PlayerNetwork* ownPlayer() const;
  void PlayHitSound();
  // Creates the dropped bomb box at ThrowPoint and throws it (BoxC4Fire).
  void DropBombBox();
  // The copy's position on the service clock `t` from the buffer; false with an empty buffer.
  bool InterpolatedPosition(double t, sf::Vec3& out) const;

  // StreamObserver
  void onStreamWrite(sf::StreamWriter& stream) override;
  void onStreamRead(sf::StreamReader& stream, const sf::StreamInfo& info) override;

 protected:
  void onAwake() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

 private:
  // The owner's team as last read, and the owner's properties stamp it was read at (0: no owner).
  std::uint64_t ownerTeamStamp_ = 0;
  int ownerTeam_ = 0;
  void registerRpcs();
  void registerDamageRpcs();
  // `shooter`: the judged shooter's object, whose weapon deals the damage (null: a fixed damage).
  void DamageRemote(const DamageValues& values, int killer, PlayerNetwork* shooter);
  void postKillReport(int killer);
  void explosionDamage(int amount, int killer, bool bomb);
  void hitReaction(int direction);
  void KillPlayer(int killer);
  bool fromOwner(const sf::RpcInfo& info, const char* rpcName) const;
  void chooseRig();
  void updateMarkers();
  void setHitBoxesEnabled(bool enabled);
  void interpolate();
  void updateNameLabel();
  void retimeFootsteps(int state);
  void PlayWalkingSoundInvoke();
  sf::AudioClipRef clip(const std::string& name) const;
  sf::Task ShieldOnNow();
  sf::Task MoveON();
};

}  // namespace sitefall
