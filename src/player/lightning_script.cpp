/*
 * Plays lightning strikes while the local player's first-person camera is active. onUpdate checks
 * the camera each frame, draws new pauses and starts Strike, which awaits two runs of Flash in
 * turn. isWaiting is the state they share: it is set when a strike starts and cleared at its end,
 * pause included, so strikes never overlap.
 */
#include "player/lightning_script.h"

#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "platform/runtime/services.h"

namespace sitefall {

void LightningScript::onStart() {
  if (lightObject) lightObject->setEnabled(false);
}

void LightningScript::setLit(bool on) {
  if (lightObject) lightObject->setEnabled(on);
  if (lightningSpriteRenderer) lightningSpriteRenderer->setEnabled(on);
}

void LightningScript::onUpdate() {
  const std::string nick = sf::prefs(device()).getString(playerNameJoinPrefsName);
  // An empty name skips the search, as there is no player to look under.
  sf::GameObject* cam = nick.empty() ? nullptr : device().find(nick + "/FirstPersonView/Camera");
  if (!cam || !cam->activeInHierarchy()) {
    setLit(false);
    return;
  }
  sf::Random& r = device().random();
  // Drawn every frame, even during a strike, so Strike uses the values of the moment it reaches
  // each wait.
  delay = r.range(minDelay, maxDelay);
  flashDelay = r.range(minFlashDelay, maxFlashDelay);
  gunCamera = cam->getComponent<sf::Camera>();
  if (gunCamera) gunCamera->backgroundColor = mainBackgroundColor;
  if (!isWaiting) {
    isWaiting = true;
    startCoroutine("Strike", Strike());
  }
}

// The first flash is silent and the second brings the thunder. With the default ranges they are
// 0.05 to 2 s apart, and 5 to 15 s pass before isWaiting allows another strike.
sf::Task LightningScript::Strike() {
  co_await Flash(false);
  co_await sf::wait::seconds(flashDelay);
  co_await Flash(true);
  co_await sf::wait::seconds(delay);
  isWaiting = false;
}

sf::Task LightningScript::Flash(bool thunder) {
  sf::Random& r = device().random();
  if (thunder && lightningSound) lightningSound->play();
  // Light, camera, sound and picture are each optional; a missing one is left out and the flash
  // still runs and counts.
  if (lightObject) {
    lightObject->setEnabled(true);
    lightObject->intensity = r.range(minIntensity, maxIntensity);
  }
  if (gunCamera) gunCamera->backgroundColor = lightningBackgroundColor;
  if (lightningSpriteRenderer) {
    lightningSpriteRenderer->setEnabled(true);
    // With no pictures listed, the renderer keeps the one it has.
    if (!lightningSprites.empty())
      lightningSpriteRenderer->picture =
          lightningSprites[static_cast<std::size_t>(r.range(0, static_cast<int>(lightningSprites.size())))];
    x = static_cast<float>(r.range(-100, 100));
    y = static_cast<float>(r.range(12, 28));
    lightningPos = {x, y, 75};
    lightningScale = r.range(minSize, maxSize);
    sf::Transform& t = lightningSpriteRenderer->transform();
    t.setPosition(lightningPos);
    t.setLocalScale({lightningScale, lightningScale, lightningScale});
  }
  ++strikes;
  co_await sf::wait::seconds(lightDuration);
  setLit(false);
  if (gunCamera) gunCamera->backgroundColor = mainBackgroundColor;
}

}  // namespace sitefall
