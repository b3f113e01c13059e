/*
 * Counts down a thrown flashbang's fuse, works out which nearby players it blinds, and fades the
 * white-out on a blinded player's screen. The grenade hands over its result through one flag: it
 * sets isBlinded on the player's effect script, adding that script if needed. The script's update
 * sees the flag, starts one timed routine that raises the two fade values, and lowers them frame
 * by frame.
 */
#include "player/flashbang.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/canvas/canvas.h"
#include "platform/core/device.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "player/grenade.h"
#include "player/player_network.h"

namespace sitefall {

namespace {
constexpr float kBodyCentre = 1.0f;
constexpr float kFlashRadius = 25.0f;
constexpr float kBlindAngle = 110.0f;
}  // namespace

void FlashBang::onStart() {
  rb = getComponent<sf::Rigidbody>();
  for (auto* o : {&FlashTP, &FlashDw})
    if (*o) (*o)->setActive(true);
  // With the default fuse of 2 seconds the models vanish a quarter of a second after the flash,
  // before the object itself is destroyed 1.1 seconds after it.
  invoke("FlashFalse", 2.25f, [this] {
    for (auto* o : {&FlashTP, &FlashDw})
      if (*o) (*o)->setActive(false);
  });
}

void FlashBang::onUpdate() {
  sf::PhysicsWorld::of(device()).ignoreLayerCollision(9, kGrenadeLayer, true);
  if (flashed) return;
  timeLeft -= device().time().deltaTime();
  if (timeLeft > 0) return;
  flashed = true;
  const sf::Vec3 p = transform().position();
  if (device().hasTemplate(particleEffect))
    if (sf::GameObject* fx = device().instantiate(particleEffect, p, transform().rotation())) device().destroy(fx, 0.75f);
  if (rb) {
    rb->setVelocity({});
    rb->setKinematic(true);
  }
  Arround = playersWithin(device(), p, kFlashRadius);
  for (PlayerNetwork* pn : Arround) AreaOfEffectLongDamage(*pn);
  device().destroy(&gameObject(), 1.1f);
  timeLeft = 2.25f;
}

void FlashBang::AreaOfEffectLongDamage(PlayerNetwork& player) {
  const sf::Vec3 f = transform().position();
  const sf::Vec3 target = player.transform().position() + sf::Vec3{0, kBodyCentre, 0};
  const sf::Vec3 origins[] = {f, f + sf::Vec3{0.75f, 0.5f, 0}, f + sf::Vec3{-0.75f, 0.5f, 0}, f + sf::Vec3{0, 0.5f, -0.75f}};
  // The player sees the flash when it is less than 110 degrees off the forward direction.
  const bool facing = sf::Vec3::angle(player.transform().forward(), f - player.transform().position()) < kBlindAngle;
  // One clear line is enough: the flag is only set, so four clear lines blind no more than one.
  // The facing test comes after the line test, so a blocked line is logged for players looking
  // away too.
  for (const sf::Vec3& o : origins) {
    if (!clearLine(device(), o, target)) {
      device().log().info("Blocked");
      continue;
    }
    if (!facing) continue;
    FlashbangEffectScript* fx = player.getComponent<FlashbangEffectScript>();
    // The player template may not carry the script; it is added on first use.
    if (!fx) fx = &player.gameObject().addComponent<FlashbangEffectScript>();
    fx->isBlinded = true;
  }
}

void FlashbangEffectScript::findReferences() {
  pn = getComponent<PlayerNetwork>();
  if (sf::GameObject* o = device().find("FlashBang")) flashbangImage = o->getComponent<sf::canvas::CanvasGroup>();
  if (pn && pn->playerWeapons && pn->playerWeapons->playerCamera)
    effectCamera = pn->playerWeapons->playerCamera->gameObject().getComponent<sf::Camera>();
  if (sf::GameObject* o = device().find("Veltrax")) flashbangAudio = o->getComponent<sf::AudioSource>();
}

void FlashbangEffectScript::onStart() {
  findReferences();
  apply(0, 0);
}

void FlashbangEffectScript::apply(float alpha, float blur) {
  // Only the local player's view is whited out.
  if (!pn || !pn->isMine()) return;
  if (flashbangImage) flashbangImage->alpha = alpha;
  if (effectCamera) {
    effectCamera->motionBlur = blur;
    effectCamera->whiteOut = alpha;
  }
}

void FlashbangEffectScript::onUpdate() {
  const float dt = device().time().deltaTime();
  if (pn && pn->playerKilled) {
    // Zeroed before apply, so the last update before the script is disabled clears a killed
    // player's screen.
    motionBlurValue = imageAlphaValue = 0;
    setEnabled(false);
  }
  apply(imageAlphaValue, motionBlurValue);
  motionBlurValue -= dt * blurTransitionMultiplier;
  imageAlphaValue -= dt * alphaTransitionMultiplier;
  if (isBlinded && !routineStarted) {
    routineStarted = true;
    startCoroutine("Blind", Blind());
  }
  motionBlurValue = std::max(0.0f, motionBlurValue);
  imageAlphaValue = std::max(0.0f, imageAlphaValue);
}

sf::Task FlashbangEffectScript::Blind() {
  if (flashbangAudio && pn && pn->isMine()) {
    if (auto* audio = device().system<sf::AudioSystem>()) flashbangAudio->playOneShot(audio->clip(FlashBang));
  }
  motionBlurValue = 0.92f;
  imageAlphaValue = 1.0f;
  // White falls by 0.15 a second and is gone after about 6.7 seconds; blur falls by 0.05 and is
  // still near 0.42 when this wait of 10 ends. Until then a new flash starts nothing, because
  // routineStarted is still set, and its flag is cleared here with the old one.
  co_await sf::wait::seconds(effectTimer);
  isBlinded = false;
  routineStarted = false;
}

}  // namespace sitefall
