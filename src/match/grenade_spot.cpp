#include "match/grenade_spot.h"

#include "match/room_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "player/player_network.h"

namespace sitefall {

void GrenadeOpen::onFixedUpdate() {
  if (upGrenade) return;
  timeLeftShow -= device().time().deltaTime();
  if (timeLeftShow < 0) {
    upGrenade = true;
    if (GrenadeDownMe) GrenadeDownMe->setActive(true);
    timeLeftShow = 120.0f;
  }
}

void GrenadeSpot::onStart() {
  if (!thisT) thisT = &transform();
  if (!go) {
    GrenadeOpen* open = getComponent<GrenadeOpen>();
    go = open ? open : &gameObject().addComponent<GrenadeOpen>();
  }
  go->upGrenade = true;
}

void GrenadeSpot::onFixedUpdate() {
  PlayerNetwork* player = rc ? rc->ourPlayer.get() : nullptr;
  distance = player ? (player->transform().position() - thisT->position()).magnitude() : -1.0f;
  const bool inside = distance > 0 && distance < distanceToBuyLimit;
  if (inside != isInside) {
    isInside = inside;
    if (rc) rc->eneteredGrenadeSpot = inside;
  }
  if (!inside || !player || !go || !go->upGrenade || !giveGrenade) return;
  if (!giveGrenade()) return;  // already holds one: the spot stays available
  if (rc && rc->audioSource) {
    if (auto* audio = device().system<sf::AudioSystem>())
      if (auto clip = audio->clip(rc->bombDisarm)) rc->audioSource->playOneShot(clip);
  }
  go->upGrenade = false;
  if (sgr) sgr->setActive(false);
}

}  // namespace sitefall
