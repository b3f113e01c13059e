#pragma once
// Thrown flashbang and the blinding it causes.
//
// Every device simulates its own flashbang. At the flash every player within 25 units is
// tested with four lines (from the flash and three points around it) to the player's body
// centre; for each clear line a player whose forward direction is less than 110 degrees from
// the flash gets FlashbangEffectScript::isBlinded. A blocked line logs "Blocked". Only the
// local player's FlashbangEffectScript draws the white-out and the blur.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace sf {
class Rigidbody;
class Camera;
class AudioSource;
namespace canvas {
class CanvasGroup;
}
}  // namespace sf

namespace sitefall {

class PlayerNetwork;

class FlashBang : public sf::Behaviour {
 public:
  float timeLeft = 2.0f;
  std::string particleEffect = "FlashEffect";  // template; absent: no effect
  sf::Ref<sf::Rigidbody> rb;
  sf::Ref<sf::GameObject> FlashTP, FlashDw;
  std::vector<PlayerNetwork*> Arround;
  bool flashed = false;

  void AreaOfEffectLongDamage(PlayerNetwork& player);

 protected:
  void onStart() override;
  void onUpdate() override;
};

class FlashbangEffectScript : public sf::Behaviour {
 public:
  bool isBlinded = false;
  bool routineStarted = false;
  sf::Ref<PlayerNetwork> pn;
  float effectTimer = 10.0f;
  float alphaTransitionMultiplier = 0.15f;
  float imageAlphaValue = 0.0f;
  float blurTransitionMultiplier = 0.05f;
  float motionBlurValue = 0.0f;
  sf::Ref<sf::Camera> effectCamera;
  sf::Ref<sf::AudioSource> flashbangAudio;
  sf::Ref<sf::canvas::CanvasGroup> flashbangImage;
  std::string FlashBang = "flashbang";  // clip name

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void findReferences();
  void apply(float alpha, float blur);
  sf::Task Blind();
};

}  // namespace sitefall
