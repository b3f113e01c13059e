/*
 * Runs the planted bomb on a device and the blinking light of a carried one. A planted copy counts
 * bombTime down by itself, and the current value picks how fast it beeps and flashes. The end
 * comes as a remote call: the master's copy sends Explode or Difuse2, the handlers registered on
 * waking check the sender, and each copy then writes the result into the shared settings and
 * arranges its own removal.
 */
#include "match/bomb.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "platform/net/network.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/components.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"

namespace sitefall {

namespace bomb {
// Neighbouring ranges overlap because their bounds are exclusive, so a shared bound never falls
// into a gap. Table order settles the overlap: 0.555 fits the first two bands and gets the first,
// while exactly 0.55 gets the second.
const BeepBand* bandFor(float bombTime) {
  for (const BeepBand& b : kBands)
    if (bombTime > b.above && bombTime < b.below) return &b;
  return nullptr;
}

sf::GameObject* plantBomb(sf::Device& device, sf::Vec3 position, sf::Quat rotation) {
  if (!device.hasTemplate(kTemplate)) {
    device.log().error(std::string("No bomb template '") + kTemplate + "'");
    return nullptr;
  }
  return device.instantiate(kTemplate, position, rotation);
}
}  // namespace bomb

namespace {
// An empty reference is skipped, since a map or template may lack the light or the C4Tp child.
void setActive(const sf::Ref<sf::GameObject>& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

void C4::onAwake() {
  keepUpright();
  if (auto* nv = getComponent<sf::NetworkView>()) {
    nv->setViewId(bomb::kViewId);
    nv->addRpc("Explode", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
      if (fromMaster(info.senderActor, "Explode")) Explode();
    });
    nv->addRpc("Difuse2", [this](const sf::RpcArgs&, const sf::RpcInfo& info) {
      if (fromMaster(info.senderActor, "Difuse2")) Difuse2();
    });
  }
  GameSettings& gs = settings(device());
  gs.C4on = true;
  gs.C4Who = "";
  if (!C4Tp)
    if (sf::Transform* t = transform().find("C4Tp")) C4Tp = &t->gameObject();
  // The map's light first; the template carries one for maps without it.
  sf::GameObject* light = device().find(bomb::kLightName);
  if (!light)
    if (sf::Transform* t = transform().find(bomb::kLightName)) light = &t->gameObject();
  if (light) {
    fadeLight = light;
    c4point = light->getComponent<sf::Light>();
  }
  playSound(bombpl);
  pip1 = true;
  setActive(fadeLight, true);
  setActive(C4Tp, true);
  diffuse = false;
}

// The master is looked up when the call arrives, so a change of master is respected. Without a
// current room the call is refused.
bool C4::fromMaster(int senderActor, const char* call) const {
  sf::NetworkClient* n = net(device());
  const sf::NetRoom* room = n ? n->currentRoom() : nullptr;
  if (room && senderActor == room->masterClientId()) return true;
  device().log().warning(std::string("Ignored '") + call + "' from actor " + std::to_string(senderActor) +
                         ", not the master client");
  return false;
}

void C4::onUpdate() {
  // A full countdown goes from 1 to 0 in 45 seconds, so 0.4 means 18 seconds are left.
  bombTime -= device().time().deltaTime() / bomb::kCountdown;
  // pip1 lets one beep sequence run at a time: it is cleared here and set again when beep ends, so
  // the band is chosen afresh for every beep.
  if (pip1) {
    if (const bomb::BeepBand* band = bomb::bandFor(bombTime)) {
      pip1 = false;
      startCoroutine(band->name, beep(*band));
    }
  }
  sf::NetworkClient* n = net(device());
  const bool master = n && n->isMasterClient();
  auto* nv = getComponent<sf::NetworkView>();
  // Both sends repeat each frame until the handler has run on this copy and set exploded_ or
  // diffuse.
  if (master && nv && bombTime < 0 && !exploded_) nv->rpc("Explode", sf::RpcTarget::All);
  if (master && nv && settings(device()).C4Diffuse && !diffuse) nv->rpc("Difuse2", sf::RpcTarget::All);
  if (!removalScheduled_ && (!enabled() || diffuse)) {
    removalScheduled_ = true;
    device().destroy(&gameObject(), diffuse ? 0.25f : 2.75f);
  }
  keepUpright();
}

// The reference stays valid across the waits because the bands live in the constant table. Handing
// in a temporary band would break that.
sf::Task C4::beep(const bomb::BeepBand& band) {
  currentBand = band.name;
  setLight(0);
  co_await sf::wait::seconds(band.offSeconds);
  playSound(pip);
  setLight(bomb::kLightOn);
  co_await sf::wait::seconds(band.onSeconds);
  currentBand.clear();
  pip1 = true;
}

// A repeated call does nothing, so damage and effects happen once per copy.
void C4::Explode() {
  if (exploded_) return;
  exploded_ = true;
  playSound(explode);
  if (!particleEffect.empty() && device().hasTemplate(particleEffect)) {
    if (sf::GameObject* fx = device().instantiate(particleEffect, transform().position())) device().destroy(fx, 1.5f);
  }
  auto& world = sf::PhysicsWorld::of(device());
  const sf::Vec3 at = transform().position();
  // Hit boxes are triggers; the player's own capsule counts once per player.
  ArroundNear = world.overlapSphere(at, bomb::kNearRadius, sf::layers::kAll, sf::QueryTriggers::Ignore);
  Arround = world.overlapSphere(at, bomb::kFarRadius, sf::layers::kAll, sf::QueryTriggers::Ignore);
  // The list of players already handled is made anew for each range. Someone 10 units away with
  // two matching colliders is therefore hit once as Near and once as Far.
  auto damage = [this](const std::vector<sf::Collider*>& list, BombRange range) {
    std::vector<PlayerNetwork*> done;
    for (sf::Collider* c : list) {
      PlayerNetwork* pn = c ? c->gameObject().getComponent<PlayerNetwork>() : nullptr;
      if (!pn || std::find(done.begin(), done.end(), pn) != done.end()) continue;
      done.push_back(pn);
      if (applyBombDamage) applyBombDamage(*pn, range);
      if (range == BombRange::Near)
        pn->C4Dmg();
      else
        pn->C4DmgLong();
    }
  };
  damage(ArroundNear, BombRange::Near);
  damage(Arround, BombRange::Far);
  if (!ArroundNear.empty() || !Arround.empty()) device().destroy(&gameObject(), 2.0f);
  GameSettings& gs = settings(device());
  gs.WinTeam = "Terorist";
  setActive(C4Tp, false);
  setActive(fadeLight, false);
  gs.C4on = false;
  // Besides stopping the countdown, this marks the bomb as spent for livePlantedBomb in
  // bomb_sync.cpp.
  setEnabled(false);
  // A disabled behaviour gets no more updates, so the removal is scheduled here.
  if (!removalScheduled_) {
    removalScheduled_ = true;
    device().destroy(&gameObject(), 2.75f);
  }
}

// Leaves the behaviour enabled on purpose: the next onUpdate sees diffuse and schedules the
// removal.
void C4::Difuse2() {
  GameSettings& gs = settings(device());
  gs.WinTeam = "Counter";
  setActive(C4Tp, false);
  setActive(fadeLight, false);
  gs.C4on = false;
  gs.Diffuse = true;
  gs.C4Diffuse = false;
  diffuse = true;
}

void C4::setLight(float range) {
  if (c4point) c4point->range = range;
}

// Stays silent when the source, the audio system, the clip name or the clip itself is absent.
void C4::playSound(const std::string& clip) {
  auto* source = getComponent<sf::AudioSource>();
  auto* audio = device().system<sf::AudioSystem>();
  if (!source || !audio || clip.empty()) return;
  if (auto c = audio->clip(clip)) source->playOneShot(c);
}

// Keeps only the turn about the vertical axis, dropping pitch and roll.
void C4::keepUpright() {
  const sf::Vec3 e = transform().eulerAngles();
  transform().setRotation(sf::Quat::euler(0, e.y, 0));
}

void C4TerroristOn::onStart() {
  if (fadeLight) {
    c4point = fadeLight->getComponent<sf::Light>();
    fadeLight->setActive(true);
  }
}

// This value is no real countdown: it falls from 0.6 to 0.55 in about 2.25 seconds and is then put
// back.
void C4TerroristOn::onUpdate() {
  bombTime -= device().time().deltaTime() / bomb::kCountdown;
  if (bombTime > 0.55f)
    startCoroutine(blink());
  else
    bombTime = 0.6f;
}

sf::Task C4TerroristOn::blink() {
  if (c4point) c4point->range = 0;
  co_await sf::wait::seconds(3.0f);
  if (c4point) c4point->range = 0.1f;
  co_await sf::wait::seconds(0.15f);
}

}  // namespace sitefall
