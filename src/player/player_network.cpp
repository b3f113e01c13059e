/*
 * Ties one networked player object to the match on each device. The senders turn local actions
 * into remote calls, and the handlers set up in onAwake replay them on the same object elsewhere,
 * most after checking who sent them. onUpdate drives the rest: it follows the owner's team, picks
 * the rig and, once WeaponsSelect has run, moves copies and retimes footsteps. The owner publishes
 * its state in onStreamWrite; a copy stores it in onStreamRead, and interpolate later reads the
 * position from that buffer. teamWhoSelect marks the set-up as done, and the per-frame work after
 * the rig choice waits for it.
 */
#include "player/player_network.h"

#include <algorithm>
#include <cmath>

#include "player/judge.h"
#include "player/match_hooks.h"
#include "platform/core/device.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "player/hit_box.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr int kPlayerLayer = 2;
// Must equal the number of sends in onStreamWrite and of reads in onStreamRead; a new stream value
// means changing all three together.
constexpr int kStreamValues = 5;

// An unset reference is skipped, so callers can switch optional template parts without testing
// each one.
void setActive(const sf::Ref<sf::GameObject>& o, bool active) {
  if (o) o->setActive(active);
}
}  // namespace

sf::NetworkView* PlayerNetwork::view() const { return getComponent<sf::NetworkView>(); }

// False without a view, so a sender that tests isMine() first may use view() unchecked.
bool PlayerNetwork::isMine() const {
  const sf::NetworkView* nv = view();
  return nv && nv->isMine();
}

void PlayerNetwork::onAwake() {
  // registerRpcs uses the view without a test, so it is called only in the branch that found one.
  if (sf::NetworkView* nv = view()) {
    nv->setObserver(this);
    registerRpcs();
  } else {
    device().log().error("PlayerNetwork on '" + gameObject().name() + "' has no NetworkView");
  }
}

void PlayerNetwork::onDestroy() {
  // Another object may have taken over as observer by now; only our own registration is removed.
  if (sf::NetworkView* nv = view(); nv && nv->observer() == this) nv->setObserver(nullptr);
}

void PlayerNetwork::onStart() { teamWhoSelect = false; }

// Compares the sender the service reports with the view's owner. The handlers call this first in
// their conditions, so a foreign call is logged and dropped even where there is no weapon to act
// on.
bool PlayerNetwork::fromOwner(const sf::RpcInfo& info, const char* rpcName) const {
  const sf::NetworkView* nv = view();
  if (nv && info.senderActor == nv->ownerActorNumber()) return true;
  device().log().warning(std::string("Ignored ") + rpcName + " on '" + gameObject().name() + "' from actor " +
                         std::to_string(info.senderActor) + ", not its owner");
  return false;
}

// The names registered here must match the strings the senders below pass to rpc().
void PlayerNetwork::registerRpcs() {
  sf::NetworkView* nv = view();
  nv->addRpc("FireRemoteRPC", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "FireRemoteRPC") && playerWeapons) playerWeapons->FireRemote();
  });
  nv->addRpc("FireRemoteRPCC4Fire", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "FireRemoteRPCC4Fire") && playerWeapons) playerWeapons->FireRemoteC4();
  });
  nv->addRpc("FireRemoteRPCC4Idle", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "FireRemoteRPCC4Idle") && playerWeapons) playerWeapons->IdleRemoteC4();
  });
  nv->addRpc("DoReloadRemote", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "DoReloadRemote") && playerWeapons) playerWeapons->ReloadNetworkSync();
  });
  nv->addRpc("BoxC4Fire", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    // Every other device announces the dead carrier's bomb; one box per life is enough, and
    // only a member of the room can ask, for a player that is dead here too.
    if (!info.sender || !playerKilled || bombBoxDropped) return;
    // DropBombBox raises bombBoxDropped itself, so the same call from the remaining devices stops
    // at the test above.
    DropBombBox();
  });
  nv->addRpc("DiffuseC4Now", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    // A request: the master grants it, and its bomb then announces the defusal to everyone.
    if (fromOwner(info, "DiffuseC4Now") && grantDefuse(*this, info)) settings(device()).C4Diffuse = true;
  });
  // Each receiving device records the result in its own settings; WonCounter sends to All so that
  // the owner's device records it too.
  nv->addRpc("WonCT", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "WonCT")) settings(device()).WinTeam = "Counter";
  });
  nv->addRpc("WonT", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
    if (fromOwner(info, "WonT")) settings(device()).WinTeam = "Terorist";
  });
  registerDamageRpcs();
}

// ---- Senders -------------------------------------------------------------------------------

void PlayerNetwork::FireSingleRemote() {
  // No ownership test here: the receiving handler compares the sender with the owner.
  if (auto* nv = view()) nv->rpc("FireRemoteRPC", sf::RpcTarget::Others);
}
void PlayerNetwork::FireSingleRemoteC4Fire() {
  if (auto* nv = view()) nv->rpc("FireRemoteRPCC4Fire", sf::RpcTarget::All);
}
void PlayerNetwork::FireSingleRemoteC4Idle() {
  if (auto* nv = view()) nv->rpc("FireRemoteRPCC4Idle", sf::RpcTarget::Others);
}
void PlayerNetwork::DoReload() {
  if (auto* nv = view()) nv->rpc("DoReloadRemote", sf::RpcTarget::Others);
}
void PlayerNetwork::DiffuseC4() {
  if (isMine()) view()->rpc("DiffuseC4Now", sf::RpcTarget::All);
}
void PlayerNetwork::WonCounter() {
  if (isMine()) view()->rpc("WonCT", sf::RpcTarget::All);
}
void PlayerNetwork::WonTeror() {
  if (isMine()) view()->rpc("WonT", sf::RpcTarget::All);
}

sf::AudioClipRef PlayerNetwork::clip(const std::string& name) const {
  auto* audio = device().system<sf::AudioSystem>();
  // Null without an audio system, for instance on a device that runs without sound.
  return audio ? audio->clip(name) : nullptr;
}

void PlayerNetwork::PlayHitSound() {
  if (!playerAudio) return;
  // Stopped first so that a second hit during the sound starts it again from the beginning.
  playerAudio->stop();
  sf::AudioClipRef c = clip(hitSound);
  if (playerAudio->clip() != c) playerAudio->setClip(c);
  playerAudio->play();
}

void PlayerNetwork::DropBombBox() {
  // Raised before the template test, so a missing template is reported once per life and not once
  // per incoming call.
  bombBoxDropped = true;
  if (!device().hasTemplate(C4Box4)) {
    device().log().warning("No bomb box template '" + C4Box4 + "'");
    return;
  }
  sf::GameObject* box = device().instantiate(C4Box4, transform().position(), transform().rotation());
  if (!box) return;
  // The pose must be final before the push below: the force is relative to the box, so its
  // rotation decides where the box flies. With the default forces that is 2 up and 3 forward along
  // the ThrowPoint's axes.
  if (ThrowPoint) box->transform().setPositionAndRotation(ThrowPoint->position(), ThrowPoint->rotation());
  box->setActive(true);
  if (auto* body = box->getComponent<sf::Rigidbody>())
    body->addRelativeForce({0, UpwardThrowForce, ForwardThrowForce}, sf::ForceMode::Impulse);
}

// ---- Rig choice and set-up -----------------------------------------------------------------

void PlayerNetwork::onUpdate() {
  sf::NetworkView* nv = view();
  if (!nv) return;
  const sf::NetPlayer* owner = nv->owner();
  // The team is read again only when the owner's properties changed.
  const std::uint64_t stamp = owner ? owner->propertiesStamp() : 0;
  // Both stamps are 0 while there is no owner, so the team then stays at its initial 0 and no rig
  // is chosen.
  if (stamp != ownerTeamStamp_) {
    ownerTeamStamp_ = stamp;
    ownerTeam_ = owner ? props::team(owner->customProperties()) : 0;
  }
  playerTeam = ownerTeam_;
  // Called each frame although the rig is picked once: the references tested inside prevent a
  // second pick, while the markers need refreshing throughout the life.
  if (playerTeam == 1 || playerTeam == 2) chooseRig();
  if (!teamWhoSelect) return;

  int state = 0;
  if (nv->isMine()) {
    // The owner's state comes from its own controller; a copy's comes from the stream, by way of
    // soldierAnimation.
    state = fpsController ? fpsController->movementState : 0;
  } else {
    interpolate();
    const float dt = device().time().deltaTime();
    // Closes a share of the gap that grows with frame time: a 0.02 s frame moves the smoothed
    // point 0.02 x 17.5 = 0.35 of the way to the received one.
    smoothAimPos = sf::Vec3::lerp(smoothAimPos, aimPos, dt * positionSmoother);
    // A default aim point means none has arrived or the sender had no camera; turning then would
    // make the copy face the world origin.
    if (!(aimPos == sf::Vec3{})) {
      const sf::Vec3 p = transform().position();
      // The body looks at a point on its own height, so it turns about the vertical axis and never
      // tilts. The camera below gets the full point and does pitch.
      transform().lookAt(sf::Vec3{smoothAimPos.x, p.y, smoothAimPos.z});
      if (playerWeapons && playerWeapons->playerCamera)
        playerWeapons->playerCamera->lookAt(smoothAimPos);
    }
    // The streamed flag asks for fire on every frame it is up, besides the shots that arrive as
    // FireRemoteRPC.
    if (isFiringRemote && playerWeapons) playerWeapons->FireRemote();
    // Both indices start at -1, so nothing is switched until the owner streams a different one. A
    // value outside the combined list changes no weapon, because weaponAt returns null for it.
    if (currentWeaponIndex != previousWeaponIndex) {
      previousWeaponIndex = currentWeaponIndex;
      if (playerWeapons) {
        playerWeapons->globalWeaponIndex = currentWeaponIndex;
        playerWeapons->SwitchWeaponRemote();
      }
    }
    updateNameLabel();
    state = soldierAnimation ? soldierAnimation->movementState : 0;
  }

  // Kept current every frame, also while the step interval stays the same, because
  // PlayWalkingSoundInvoke chooses its sound list by it.
  receivedMovementState = state;
  if (playerKilled) {
    if (walkingAudio && walkingAudio->isPlaying()) walkingAudio->stop();
  } else if (state != movementStateLocal) {
    // Starts at -1, so the first state seen, even 0, sets the step interval.
    movementStateLocal = state;
    retimeFootsteps(state);
  }
}

void PlayerNetwork::chooseRig() {
  const bool team1 = playerTeam == 1;
  // Body and rig have separate guards, each being the reference its block fills, so either block
  // is skipped once it has succeeded.
  if (!soldierAnimation) {
    setActive(team1 ? PlayerC : PlayerT, true);
    setActive(team1 ? PlayerT : PlayerC, false);
    const sf::Ref<sf::GameObject>& body = team1 ? PlayerC : PlayerT;
    if (body) soldierAnimation = body->getComponent<SoldierAnimation>();
  }
  if (!firstPersonView) {
    const sf::Ref<sf::GameObject>& rig = team1 ? WeaponC : WeaponT;
    setActive(rig, true);
    setActive(team1 ? WeaponT : WeaponC, false);
    // Must be set before WeaponsSelect, which links the weapons to this player and prepares them.
    if (rig) playerWeapons = rig->getComponent<PlayerWeapons>();
    firstPersonView = rig;
    if (!teamWhoSelect) WeaponsSelect();
    // The buy menu rebuilds its lists from the local inventory (after the set-up, which hands
    // the local player's inventory to the menu).
    if (MatchHooks* m = matchHooks(device())) m->refreshBuyLists();
    // fpsController is first filled by WeaponsSelect, so this test has to follow it.
    if (fpsController && !fpsController->WhoTeam) fpsController->startWhoTeam();
  }
  updateMarkers();
}

void PlayerNetwork::updateMarkers() {
  GameSettings& s = settings(device());
  if (playerTeam == 1) {
    setActive(CounterBox, true);
    setActive(C4Box, false);
    if (Counter) {
      // Shown while alive: set once to its final state (a round trip through active would
      // switch its trigger on and off again every frame of a death).
      const char* tag = playerKilled ? "Null" : "CT";
      if (!Counter->compareTag(tag)) Counter->setTag(tag);
      Counter->setActive(!playerKilled);
    }
  } else if (playerTeam == 2) {
    setActive(CounterBox, false);
    if (Teror) {
      const char* tag = playerKilled ? "Null" : "T";
      if (!Teror->compareTag(tag)) Teror->setTag(tag);
      Teror->setActive(!playerKilled);
    }
    // Either the name in C4Who or the controller's own flag makes a carrier. The box also needs
    // bomb mode, a living player, and both C4on and TimeOff down.
    const bool carries = MeName == s.C4Who || (fpsController && fpsController->C4XTG);
    setActive(C4Box, s.currentGameMode == props::ModeBomb && !playerKilled && !s.C4on && !s.TimeOff && carries);
  }
}

void PlayerNetwork::setHitBoxesEnabled(bool enabled) {
  for (auto* list : {&headHitBoxes, &torsoHitBoxes, &limbsHitBoxes})
    for (auto& c : *list)
      if (c) c->setEnabled(enabled);
}

// Sets the object up for a life and resets what the last one left behind. The view is used
// unchecked because onUpdate has already returned if there is none.
void PlayerNetwork::WeaponsSelect() {
  GameSettings& s = settings(device());
  sf::NetworkView* nv = view();
  teamWhoSelect = true;
  // A lost update need not be sent again, since the next one carries the complete state.
  nv->setSynchronization(sf::ViewSynchronization::Unreliable);

  // Radar and flash-blindness behaviours are not on the template; nothing to switch.
  localMouseLook = getComponent<FPSMouseLook>();
  fpsController = getComponent<FPSController>();
  if (fpsController) fpsController->pn = this;
  if (playerWeapons) {
    // These links come before QuickSetup, which copies playerNetwork and soldierAnimation into
    // each weapon; set later, they would not reach the weapons.
    playerWeapons->playerNetwork = this;
    playerWeapons->soldierAnimation = soldierAnimation;
    playerWeapons->fpsController = fpsController;
    playerWeapons->QuickSetup(nv->isMine());
  }

  const sf::NetPlayer* owner = nv->owner();
  const std::string nick = owner ? owner->nickName() : std::string();
  gameObject().setName(nick);
  // Also opens the stream: onStreamWrite sends nothing while thisT is null.
  thisT = &transform();
  playerKilled = false;
  bombBoxDropped = false;
  // The bomb carrier is recognised by this name, compared with C4Who.
  MeName = nick;
  KillSay = 1;
  gameObject().setLayer(kPlayerLayer);

  MatchHooks* rc = matchHooks(device());
  if (nv->isMine()) {
    if (localMouseLook) localMouseLook->setEnabled(true);
    setActive(firstPersonView, true);
    // The owner sees only the first-person rig, so both bodies chosen or hidden by chooseRig go
    // off.
    setActive(PlayerC, false);
    setActive(PlayerT, false);
    cameraMouseLook = playerWeapons && playerWeapons->playerCamera
                          ? playerWeapons->playerCamera->gameObject().getComponent<FPSMouseLook>()
                          : nullptr;
    setActive(nameLabelTransform, false);
  } else {
    if (localMouseLook) localMouseLook->setEnabled(false);
    // A copy is placed by interpolate, so its controller must not move it as well. Its speeds are
    // still read for the footsteps.
    if (fpsController) fpsController->setEnabled(false);
    if (playerWeapons) playerWeapons->setEnabled(false);
    setActive(firstPersonView, false);
    setActive(playerTeam == 1 ? PlayerC : PlayerT, true);
    if (soldierAnimation) {
      // Linked before Setup so that both references are in place when it runs.
      soldierAnimation->playerWeapons = playerWeapons;
      soldierAnimation->playerNetwork = this;
      soldierAnimation->Setup();
    }
    setHitBoxesEnabled(false);
    if (rc) rc->addOtherPlayer(*this);
    // A repeated set-up restarts the wait; an older coroutine left running would switch the hit
    // boxes on too early.
    stopCoroutine("ShieldOnNow");
    startCoroutine("ShieldOnNow", ShieldOnNow());
  }

  s.MoveOn = false;
  stopCoroutine("MoveON");
  startCoroutine("MoveON", MoveON());

  // Left to the master so that one device, not every one holding this player, writes the starting
  // health.
  if (sf::NetworkClient* client = net(device()); client && client->isMasterClient() && owner)
    client->setPlayerProperties(*owner, {{props::PlayerHP, 100}});

  playerTeam = owner ? props::team(owner->customProperties()) : 0;
  playerID = nv->ownerActorNumber();
  if (playerTeam == 2) {
    TeamName = "T";
    setActive(Counter, false);
    setActive(CounterBox, false);
    setActive(Teror, true);
    // Only a starting value: when chooseRig made this call, updateMarkers applies the full test
    // later in the same frame.
    setActive(C4Box, MeName == s.C4Who && s.currentGameMode == props::ModeBomb);
  } else if (playerTeam == 1) {
    TeamName = "CT";
    setActive(Teror, false);
    setActive(Counter, true);
    setActive(CounterBox, true);
    setActive(C4Box, false);
  } else {
    // Without a side there is no marker to show and no label colour to choose.
    return;
  }

  if (!nv->isMine() && nameLabel) {
    nameLabel->text = nameLabel->shadowText = MeName;
    nameLabel->color = playerTeam == 1 ? s.teamAColor : s.teamBColor;
  }
}

sf::Task PlayerNetwork::ShieldOnNow() {
  co_await sf::wait::seconds(4.0f);
  const std::pair<std::vector<sf::Ref<sf::Collider>>*, BodyPart> lists[] = {
      {&headHitBoxes, BodyPart::Head}, {&torsoHitBoxes, BodyPart::Torso}, {&limbsHitBoxes, BodyPart::Limbs}};
  for (const auto& [list, part] : lists) {
    for (auto& c : *list) {
      if (!c) continue;
      c->setEnabled(true);
      c->setTrigger(true);
      // A later set-up finds the component added by the first and only assigns it again, so a
      // collider never collects several.
      HitBox* hb = c->getComponent<HitBox>();
      if (!hb) hb = &c->gameObject().addComponent<HitBox>();
      hb->AssignVariables(this, part);
      c->gameObject().setTag("Body");
    }
  }
}

sf::Task PlayerNetwork::MoveON() {
  co_await sf::wait::seconds(4.0f);
  settings(device()).MoveOn = true;
}

// ---- State stream --------------------------------------------------------------------------

void PlayerNetwork::onStreamWrite(sf::StreamWriter& stream) {
  // Nothing is streamed before WeaponsSelect has filled thisT.
  if (!thisT) return;
  sf::Vec3 aim;
  if (playerWeapons && playerWeapons->playerCamera)
    aim = playerWeapons->playerCamera->position() + playerWeapons->playerCamera->forward() * 100.0f;
  stream.send(thisT->position());
  stream.send(aim);
  // The missing-part defaults keep the update at five values; leaving one out would shift those
  // after it on the reading side.
  stream.send(playerWeapons ? playerWeapons->globalWeaponIndex : -1);
  stream.send(playerWeapons ? playerWeapons->isFiring : false);
  stream.send(fpsController ? fpsController->movementState : 0);
}

void PlayerNetwork::onStreamRead(sf::StreamReader& stream, const sf::StreamInfo& info) {
  const sf::NetworkView* nv = view();
  if (!nv || info.senderActor != nv->ownerActorNumber()) return;
  if (stream.remaining() < kStreamValues) {
    device().log().warning("Short player state update on '" + gameObject().name() + "' dropped");
    return;
  }
  // Read into locals first, so an update refused below leaves the last good position and aim
  // untouched.
  const sf::Vec3 pos = stream.nextVec3(playerPos);
  const sf::Vec3 aim = stream.nextVec3(aimPos);
  auto finite = [](sf::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  // A NaN let through would enter smoothAimPos, and blending from a NaN gives NaN again, so later
  // good updates could not repair it.
  if (!finite(pos) || !finite(aim)) {
    device().log().warning("Player state update with a non-finite position on '" + gameObject().name() + "' dropped");
    return;
  }
  playerPos = pos;
  aimPos = aim;
  currentWeaponIndex = stream.nextInt(currentWeaponIndex);
  isFiringRemote = stream.nextBool(false);
  // Last in the stream, so leaving it unread when there is no animation shifts nothing. The clamp
  // keeps the state among those the animation and footsteps may receive.
  if (soldierAnimation) soldierAnimation->movementState = sf::mathf::clamp(stream.nextInt(0), 0, 4);

  // Moves entries from the back so that none is overwritten before it is copied; index 0 becomes
  // free for the newest and the twentieth drops out.
  for (int i = kBufferSize - 1; i >= 1; --i) m_BufferedState[static_cast<size_t>(i)] = m_BufferedState[static_cast<size_t>(i - 1)];
  m_BufferedState[0] = State{info.sentServerTime, playerPos};
  m_TimestampCount = std::min(m_TimestampCount + 1, kBufferSize);
  for (int i = 0; i < m_TimestampCount - 1; ++i)
    if (m_BufferedState[static_cast<size_t>(i)].timestamp < m_BufferedState[static_cast<size_t>(i + 1)].timestamp)
      device().log().info("State inconsistent");
}

// Finds the two entries around t and blends them. With entries at 10.0, 9.9 and 9.8 and t = 9.85,
// the search stops at 9.8, the newer one is 9.9, and f = 0.05 / 0.1 = 0.5, halfway.
bool PlayerNetwork::InterpolatedPosition(double t, sf::Vec3& out) const {
  if (m_TimestampCount <= 0) return false;
  if (m_BufferedState[0].timestamp > t) {
    int i = 0;
    while (i < m_TimestampCount && m_BufferedState[static_cast<size_t>(i)].timestamp > t) ++i;
    // When every entry is later than t the search runs off the end, so it steps back to the last
    // filled one. With a single entry both ends are that entry, the span is 0 and its position is
    // returned.
    if (i >= m_TimestampCount) i = m_TimestampCount - 1;
    const State& newer = m_BufferedState[static_cast<size_t>(std::max(i - 1, 0))];
    const State& older = m_BufferedState[static_cast<size_t>(i)];
    const double span = newer.timestamp - older.timestamp;
    // Entries with almost equal times would divide by nearly zero; the older position is used
    // instead.
    const double f = span > 0.0001 ? (t - older.timestamp) / span : 0.0;
    out = sf::Vec3::lerp(older.pos, newer.pos, static_cast<float>(f));
  } else {
    out = m_BufferedState[0].pos;  // no extrapolation
  }
  return true;
}

void PlayerNetwork::interpolate() {
  // Measured before this frame's move, between the delayed position shown and the newest received.
  // At a steady 3 units/s the 0.37 s delay leaves a gap of about 1.1, well over 0.1; at rest the
  // gap closes and isMoving drops.
  d = sf::Vec3::distance(transform().position(), m_BufferedState[0].pos);
  if (soldierAnimation) soldierAnimation->isMoving = d > 0.1f;
  sf::NetworkClient* client = net(device());
  if (!client) return;
  sf::Vec3 p;
  // Before the first update the buffer holds zeroed entries: the copy stands at the origin.
  if (m_TimestampCount == 0) {
    transform().setPosition(m_BufferedState[0].pos);
    return;
  }
  if (InterpolatedPosition(client->time() - interpolationBackTime, p)) transform().setPosition(p);
}

// ---- Name label and footsteps --------------------------------------------------------------

void PlayerNetwork::updateNameLabel() {
  if (!nameLabelTransform) return;
  GameSettings& s = settings(device());
  // Names show over team mates outside free-for-all, and over everyone while ourTeam is 0.
  const bool show = !playerKilled && ((playerTeam == s.ourTeam && s.currentGameMode != props::ModeFreeForAll) ||
                                      s.ourTeam == 0);
  nameLabelTransform->setActive(show);
  // The place on the screen matters to a frame that is drawn only (the update of such a frame
  // places it before the draw).
  if (!show || !device().drawing()) return;
  sf::Transform& label = nameLabelTransform->transform();
  if (mainCamera && mainCamera->isActive()) {
    const sf::Transform& cam = mainCamera->transform();
    // Raises the label with distance so it stays clear of the head: 50 units away gives 1, hence
    // 3.6 above the player's position.
    offset = sf::Vec3::distance(cam.position(), transform().position()) / 50.0f;
    const sf::Vec3 head = transform().position() + sf::Vec3{0, 2.6f + offset, 0};
    screenPos = mainCamera->worldToViewportPoint(head);
    label.setPosition(screenPos.z > 0 ? sf::Vec3{screenPos.x, screenPos.y, 0} : sf::Vec3{-350, -350, 0});
  } else {
    // Looked up when missing or inactive; the label is then placed from the next drawn update on.
    mainCamera = sf::Camera::main(device());
  }
  label.setRotation(sf::Quat::identity());
}

void PlayerNetwork::retimeFootsteps(int state) {
  // Cancelled first, or the old rhythm would go on beside the new one.
  cancelInvoke("PlayWalkingSoundInvoke");
  stepLength = 0.0f;
  const FPSController* fc = fpsController ? fpsController.get() : getComponent<FPSController>();
  if (fc) {
    // Stride divided by speed gives seconds per step: 3.5 at a speed of 7 is one step every 0.5 s.
    // States without a case here, and speeds of 0, leave stepLength at 0 and schedule nothing.
    if (state == 0 && fc->walkSpeed > 0) stepLength = 3.5f / fc->walkSpeed;
    if (state == 1 && fc->runSpeed > 0) stepLength = 3.5f / fc->runSpeed;
    if (state == 4 && fc->ladderSpeed > 0) stepLength = 2.5f / fc->ladderSpeed;
  }
  if (stepLength > 0) invokeRepeating("PlayWalkingSoundInvoke", 0.09f, stepLength, [this] { PlayWalkingSoundInvoke(); });
}

void PlayerNetwork::PlayWalkingSoundInvoke() {
  if (!walkingAudio) return;
  walkingAudio->stop();
  const FPSController* fc = fpsController.get();
  // The controller answers for the owner, soldierAnimation for a copy, where interpolate sets
  // isMoving.
  const bool moving = (fc && fc->isMoving) || (soldierAnimation && soldierAnimation->isMoving);
  if (!moving) return;
  // Drawn from 0 up to but not including count - 1: the last clip is never chosen.
  auto pick = [this](const std::vector<std::string>& list) -> std::string {
    if (list.empty()) return {};
    // Four names give n = 3 and so an index from 0 to 2; a single name gives n = 0 and is taken
    // without a draw.
    const int n = static_cast<int>(list.size()) - 1;
    const int i = n > 0 ? device().random().range(0, n) : 0;
    return list[static_cast<size_t>(i)];
  };
  std::string name;
  if (receivedMovementState == 4) name = pick(ladderSounds);
  else if (receivedMovementState == 0 && !(fc && fc->isCrouching)) name = pick(walkingSounds);
  if (name.empty()) return;
  walkingAudio->setClip(clip(name));
  walkingAudio->play();
}

}  // namespace sitefall
