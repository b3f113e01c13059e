#pragma once
// The bomb objective: the planted bomb (`C4`, one copy per device sharing network identity
// 166), the blinking light of the carried bomb (`C4TerroristOn`) and the map's grenade
// pick-up spots (see grenade_spot.h). docs/bomb.md describes the round flow.
//
// Authority: only the master's copy decides. It sends "Explode" when its countdown runs out
// and "Difuse2" while the shared-state C4Diffuse flag is set; every copy applies both, but
// only when the service's stamped sender is the current master client (anything else is
// logged and ignored).

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sf {
class Collider;
class Device;
class Light;
class NetworkView;
}  // namespace sf

namespace sitefall {

// Names shared by the bomb, its templates and the match.
namespace bomb {
inline constexpr int kViewId = 166;
inline constexpr const char* kTemplate = "C4n";
inline constexpr const char* kPlantedName = "C4n(Clone)";
inline constexpr const char* kBoxTemplate = "C4Box";
inline constexpr const char* kBoxName = "C4Box(Clone)";
inline constexpr const char* kLightName = "C4Point";
inline constexpr const char* kBombTag = "C4";
inline constexpr const char* kBoxTag = "C4Box";
inline constexpr const char* kSiteA = "A";
inline constexpr const char* kSiteB = "B";
inline constexpr float kCountdown = 45.0f;
inline constexpr float kNearRadius = 15.0f, kFarRadius = 30.0f;
inline constexpr float kLightOn = 0.35f;

// One beep band: the sequence name, the bombTime range (exclusive bounds) and its timing.
struct BeepBand {
  const char* name;
  float above, below;
  float offSeconds, onSeconds;
};
inline constexpr BeepBand kBands[] = {
    {"OnOff40", 0.55f, 1e9f, 2.0f, 0.15f},  {"OnOff20", 0.31f, 0.56f, 1.0f, 0.15f},
    {"OnOff10", 0.17f, 0.32f, 0.35f, 0.1f}, {"OnOff05", 0.1f, 0.18f, 0.225f, 0.1f},
    {"OnOff0", 0.01f, 0.11f, 0.07f, 0.07f},
};
// The first band whose range holds `bombTime`; nullptr in the last 0.45 s (and outside 0..1).
const BeepBand* bandFor(float bombTime);
// Creates this device's copy of the planted bomb "C4n(Clone)"; the bomb weapon's fire does it
// on every device (the planter's and each copy of him). nullptr (logged) without the template.
sf::GameObject* plantBomb(sf::Device& device, sf::Vec3 position, sf::Quat rotation);
}  // namespace bomb

class PlayerNetwork;

class C4 : public sf::Behaviour {
 public:
  // Which bomb damage a player in range takes (PlayerNetwork::C4Dmg / C4DmgLong; the amounts
  // belong to the damage code). A player within 15 units takes both.
  enum class BombRange { Near, Far };
  // Optional observer of each player the explosion reaches, before the damage is applied.
  std::function<void(PlayerNetwork& player, BombRange range)> applyBombDamage;

  std::vector<sf::Collider*> ArroundNear, Arround;
  std::string particleEffect;  // template name; empty: no effect
  std::string pip = "bomb_beep", explode = "explosion", bombpl = "bomb_planted";
  float bombTime = 1.0f;
  sf::Ref<sf::GameObject> fadeLight;
  sf::Light* c4point = nullptr;
  sf::Ref<sf::GameObject> C4Tp;
  bool diffuse = false;
  bool pip1 = false;
  // Name of the beep band running (empty between sequences); for the HUD and tests.
  std::string currentBand;

  // Handlers of the remote calls (public for the service glue; they check nothing themselves).
  void Explode();
  void Difuse2();

 protected:
  void onAwake() override;
  void onUpdate() override;

 private:
  sf::Task beep(const bomb::BeepBand& band);
  void setLight(float range);
  void playSound(const std::string& clip);
  bool fromMaster(int senderActor, const char* call) const;
  void keepUpright();
  bool exploded_ = false;
  bool removalScheduled_ = false;
};

// The blinking light of the bomb model a carrier's player object shows.
class C4TerroristOn : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> fadeLight;
  float bombTime = 0.6f;
  sf::Light* c4point = nullptr;

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  sf::Task blink();
};

}  // namespace sitefall
