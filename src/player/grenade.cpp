/*
 * Counts a thrown grenade down, then damages the players its blast can reach, and also holds two
 * small timed behaviours for tags and bullets. On explosion, playersWithin gathers an inner and an
 * outer group, clearLine drops those behind walls, and spares exempts the thrower's team in the
 * team modes. The exploded flag keeps the countdown from firing twice while the object waits to be
 * destroyed.
 */
#include "player/grenade.h"

#include <algorithm>

#include "platform/core/device.h"
#include "platform/physics/physics.h"
#include "player/damage.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr int kPlayerLayer = 2;
constexpr int kHitBoxLayer = 8;
// The centre of the player capsule above its feet.
constexpr float kBodyCentre = 1.0f;
constexpr float kSightLift = 0.25f;
}  // namespace

std::uint32_t blastSightMask() {
  std::uint32_t mask = sf::layers::kDefaultRaycast;
  // Each step clears one layer's bit, so layer 2 removes the value 4. Players, hit boxes and other
  // grenades must not count as walls, or a target would hide itself.
  for (int l : {kPlayerLayer, kHitBoxLayer, 9, 10, kGrenadeLayer}) mask &= ~(std::uint32_t{1} << l);
  return mask;
}

bool clearLine(sf::Device& device, sf::Vec3 from, sf::Vec3 to) {
  return !sf::PhysicsWorld::of(device).linecast(from, to, blastSightMask(), sf::QueryTriggers::Ignore);
}

std::vector<PlayerNetwork*> playersWithin(sf::Device& device, sf::Vec3 centre, float radius) {
  std::vector<PlayerNetwork*> out;
  for (sf::Collider* c : sf::PhysicsWorld::of(device).overlapSphere(centre, radius, sf::layers::kAll,
                                                                    sf::QueryTriggers::Ignore)) {
    if (!c) continue;
    PlayerNetwork* pn = c->gameObject().getComponent<PlayerNetwork>();
    // A player with several colliders on the same object would be found more than once and hurt
    // once for each, so repeats are dropped.
    if (pn && std::find(out.begin(), out.end(), pn) == out.end()) out.push_back(pn);
  }
  return out;
}

void Grenade::onStart() {
  rb = getComponent<sf::Rigidbody>();
  if (GrenadeTp) {
    GrenadeTp->setActive(true);
    invoke("BombFalse", 2.7f, [this] {
      if (GrenadeTp) GrenadeTp->setActive(false);
    });
  }
}

void Grenade::onUpdate() {
  sf::PhysicsWorld::of(device()).ignoreLayerCollision(10, kGrenadeLayer, true);
  if (exploded) return;
  timeLeft -= device().time().deltaTime();
  if (timeLeft <= 0) explode();
}

void Grenade::explode() {
  exploded = true;
  const sf::Vec3 p = transform().position();
  if (device().hasTemplate(particleEffect))
    if (sf::GameObject* fx = device().instantiate(particleEffect, p, transform().rotation())) device().destroy(fx, 1.65f);
  if (rb) {
    rb->setVelocity({});
    rb->setKinematic(true);
  }
  // The groups overlap: a player 5 units away is in both and gets both damage calls, one at 9
  // units just the long one.
  ArroundNear = playersWithin(device(), p, 6.0f);
  Arround = playersWithin(device(), p, 12.0f);
  // Blasts do not pass through walls. The line starts a little above the grenade, which lies
  // on the ground.
  const auto hidden = [&](PlayerNetwork* pn) {
    return !clearLine(device(), p + sf::Vec3{0, kSightLift, 0}, pn->transform().position() + sf::Vec3{0, kBodyCentre, 0});
  };
  std::erase_if(ArroundNear, hidden);
  std::erase_if(Arround, hidden);
  for (PlayerNetwork* pn : ArroundNear) AreaOfEffectDamage(*pn);
  for (PlayerNetwork* pn : Arround) AreaOfEffectLongDamage(*pn);
  device().destroy(&gameObject(), 1.68f);
  timeLeft = 1.85f;
}

bool Grenade::spares(const PlayerNetwork& player) const {
  const std::string mode = currentMode(device());
  if (mode != props::ModeTeam && mode != props::ModeBomb) return false;
  // The clone's name is the record of the thrower's team: "Grenade1(Clone)" leaves team 1 unharmed
  // and still hurts team 2. Renaming the templates would end this protection.
  const std::string& n = gameObject().name();
  return (n == "Grenade1(Clone)" && player.playerTeam == 1) || (n == "Grenade2(Clone)" && player.playerTeam == 2);
}

void Grenade::AreaOfEffectDamage(PlayerNetwork& player) {
  if (!spares(player)) player.BombDmg(kilrID);
}

void Grenade::AreaOfEffectLongDamage(PlayerNetwork& player) {
  if (!spares(player)) player.BombDmgLong(kilrID);
}

void TagFire::onUpdate() {
  // "Counter" runs down each time the tag is set, but "Teror" just until tagOn is set by the first
  // expiry.
  if (tag() == "Counter" || (tag() == "Teror" && !tagOn)) {
    timer -= device().time().deltaTime();
    if (timer < 0) {
      gameObject().setTag("Null");
      tagOn = true;
      timer = 7.5f;
    }
  }
}

void BulletAutoDestroy::onStart() { device().destroy(&gameObject(), timeOut); }

}  // namespace sitefall
