#pragma once
// A map's lightning ambience: strikes of two short flashes (light, camera background, a
// lightning picture in the sky) with thunder on the second, while the local player's
// first-person camera ("<JoinPlayerName>/FirstPersonView/Camera") exists; otherwise the light
// and the picture stay off. Pauses come from the device's random numbers.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/render/components.h"

namespace sf {
class AudioSource;
}

namespace sitefall {

class LightningScript : public sf::Behaviour {
 public:
  float minIntensity = 1, maxIntensity = 3;
  float lightDuration = 0.025f;
  float minFlashDelay = 0.05f, maxFlashDelay = 2;
  float minDelay = 5, maxDelay = 15;
  float delay = 0, flashDelay = 0;
  bool isWaiting = false;
  sf::Color mainBackgroundColor = sf::Color(0.19f, 0.30f, 0.47f, 1.0f);
  sf::Color lightningBackgroundColor = sf::Color(0.8f, 0.85f, 1.0f, 1.0f);
  float minSize = 20, maxSize = 40;
  sf::Ref<sf::Camera> gunCamera;
  sf::Ref<sf::Light> lightObject;
  sf::Ref<sf::AudioSource> lightningSound;
  std::vector<sf::PictureRef> lightningSprites;
  sf::Ref<sf::SpriteRenderer> lightningSpriteRenderer;
  float x = 0, y = 0;
  sf::Vec3 lightningPos;
  float lightningScale = 0;
  std::string playerNameJoinPrefsName = "JoinPlayerName";
  int strikes = 0;  // flashes shown so far

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void setLit(bool on);
  sf::Task Strike();
  sf::Task Flash(bool thunder);
};

}  // namespace sitefall
