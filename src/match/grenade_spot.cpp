/*
 * Gives a nearby local player a grenade, then keeps the spot empty until its clock reopens it.
 * GrenadeSpot and GrenadeOpen share upGrenade: the spot clears it and hides the model, and the
 * clock, which runs only while it is false, sets it and shows the model again.
 */
#include "match/grenade_spot.h"

#include "match/room_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "platform/render/components.h"
#include "player/player_network.h"
#include "player/player_weapons.h"

namespace sitefall {

void GrenadeOpen::onFixedUpdate() {
  if (upGrenade) return;
  timeLeftShow -= device().time().deltaTime();
  // Rearmed on reopening, so the next hand-over starts from a full 120 s.
  if (timeLeftShow < 0) {
    upGrenade = true;
    if (GrenadeDownMe) GrenadeDownMe->setActive(true);
    timeLeftShow = 120.0f;
  }
}

namespace {
// The spot's model: a crate with a grenade on it, hidden while the spot is empty.
sf::GameObject& buildSpotModel(sf::GameObject& spot) {
  sf::Device& d = spot.device();
  sf::GameObject& model = d.createObject("GrenadeSpotModel", &spot.transform());
  auto part = [&](const char* name, sf::PrimitiveType shape, sf::Vec3 pos, sf::Vec3 scale, sf::Color c) {
    sf::GameObject& o = d.createObject(name, &model.transform());
    o.transform().setLocalPosition(pos);
    o.transform().setLocalScale(scale);
    sf::Material m = sf::Material::colored(c);
    m.specular = 0.3f;
    o.addComponent<sf::MeshRenderer>(shape, m);
  };
  part("GrenadeSpotCrate", sf::PrimitiveType::Box, {0, 0.15f, 0}, {0.5f, 0.3f, 0.35f}, {0.33f, 0.36f, 0.22f, 1});
  part("GrenadeSpotGrenade", sf::PrimitiveType::Sphere, {0, 0.36f, 0}, {0.1f, 0.12f, 0.1f}, {0.27f, 0.31f, 0.18f, 1});
  part("GrenadeSpotLever", sf::PrimitiveType::Box, {0.03f, 0.41f, 0}, {0.015f, 0.08f, 0.025f}, {0.6f, 0.6f, 0.58f, 1});
  return model;
}
}  // namespace

bool GrenadeSpot::handOver(PlayerWeapons& w) {
  // Position 1 means a grenade is held, whatever its count.
  if (w.selectedGrenade == 1) return false;
  w.selectedGrenade = 1;
  if (w.Grenade.size() > 1 && w.Grenade[1].bulletsPerClip == 0) w.Grenade[1].bulletsPerClip = 1;
  return true;
}

void GrenadeSpot::onStart() {
  if (!thisT) thisT = &transform();
  // The model must exist before go is set up, because GrenadeDownMe falls back to it.
  if (!sgr) sgr = &buildSpotModel(gameObject());
  if (!go) {
    GrenadeOpen* open = getComponent<GrenadeOpen>();
    go = open ? open : &gameObject().addComponent<GrenadeOpen>();
  }
  if (!go->GrenadeDownMe) go->GrenadeDownMe = sgr;
  go->upGrenade = true;
}

void GrenadeSpot::onFixedUpdate() {
  PlayerNetwork* player = rc ? rc->ourPlayer.get() : nullptr;
  // Without a player the distance is -1, which the "> 0" test below treats as outside.
  distance = player ? (player->transform().position() - thisT->position()).magnitude() : -1.0f;
  const bool inside = distance > 0 && distance < distanceToBuyLimit;
  // Reported only on a change. Spots share the controller's one flag, and a distant spot writing
  // false at each step would wipe out the true of the spot the player stands in.
  if (inside != isInside) {
    isInside = inside;
    if (rc) rc->eneteredGrenadeSpot = inside;
  }
  if (!inside || !player || !go || !go->upGrenade) return;
  PlayerWeapons* weapons = player->playerWeapons.get();
  // A set giveGrenade replaces handOver entirely, even when it returns false.
  const bool given = giveGrenade ? giveGrenade() : weapons && handOver(*weapons);
  if (!given) return;  // already holds one: the spot stays available
  if (rc && rc->audioSource) {
    if (auto* audio = device().system<sf::AudioSystem>())
      if (auto clip = audio->clip(rc->bombDisarm)) rc->audioSource->playOneShot(clip);
  }
  go->upGrenade = false;
  if (sgr) sgr->setActive(false);
}

}  // namespace sitefall
