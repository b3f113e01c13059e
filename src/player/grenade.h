#pragma once
// Thrown grenade and the small effects: the recently-fired marker and self-destroying effects.
//
// Every device creates its own grenade from the thrower's weapon and simulates it. When the
// fuse runs out it explodes: players within 6 units get the near damage, within 12 the far
// damage (the near ones get both; the far call then finds them dead on the master), each only
// with a clear line from the grenade to the player's body centre. Damage counts on the master
// only (PlayerNetwork::BombDmg / BombDmgLong). In team modes the grenade spares the thrower's
// team, which its object name carries ("Grenade1(Clone)" / "Grenade2(Clone)").

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sf {
class Rigidbody;
class Collider;
}  // namespace sf

namespace sitefall {

class PlayerNetwork;

// Layers of the throwables; a grenade and a flashbang ignore the layers named in their update.
inline constexpr int kGrenadeLayer = 11;
// Lines of sight of blasts and flashes pass through players, hit boxes and throwables.
std::uint32_t blastSightMask();
// True when the line from `from` to `to` is clear of world geometry (triggers ignored).
bool clearLine(sf::Device& device, sf::Vec3 from, sf::Vec3 to);
// The players (one per object) whose colliders lie within `radius` of `centre`.
std::vector<PlayerNetwork*> playersWithin(sf::Device& device, sf::Vec3 centre, float radius);

class Grenade : public sf::Behaviour {
 public:
  float timeLeft = 2.5f;
  std::string particleEffect = "GrenadeExplosion";  // template; absent: no effect
  sf::Ref<sf::Rigidbody> rb;
  int kilrID = 0;
  sf::Ref<sf::GameObject> GrenadeTp;
  std::vector<PlayerNetwork*> ArroundNear, Arround;
  bool exploded = false;

  void AreaOfEffectDamage(PlayerNetwork& player);
  void AreaOfEffectLongDamage(PlayerNetwork& player);

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  bool spares(const PlayerNetwork& player) const;
  void explode();
};

// Marks a third-person body that fired in the last 7.5 s by its tag ("Counter" / "Teror").
class TagFire : public sf::Behaviour {
 public:
  bool tagOn = false;
  float timer = 7.5f;
  void AllClear() {
    timer = 7.5f;
    tagOn = false;
  }

 protected:
  void onUpdate() override;
};

// Destroys its object `timeOut` seconds after start (spent bullets, shells, sparks).
class BulletAutoDestroy : public sf::Behaviour {
 public:
  float timeOut = 5.0f;

 protected:
  void onStart() override;
};

}  // namespace sitefall
