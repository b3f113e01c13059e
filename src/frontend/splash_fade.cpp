#include "frontend/splash_fade.h"

#include "frontend/main_menu.h"
#include "platform/core/device.h"

namespace sitefall {

void SplashFade::onStart() { startCoroutine("Start", Run()); }

sf::Task SplashFade::Run() {
  if (Internet) Internet->setActive(false);
  if (splashImage) {
    splashImage->crossFadeAlpha(0, 0);
    splashImage->crossFadeAlpha(1, 1.5f);
  }
  co_await sf::wait::seconds(2.5f);
  if (splashImage) splashImage->crossFadeAlpha(0, 2.5f);
  co_await sf::wait::seconds(2.5f);

  sf::Device& d = device();
  // A game that runs the room service inside itself plays without the internet (the training,
  // practice against bots, rooms on the local network): only a game on a remote service waits.
  const EmbeddedService* builtIn = d.system<EmbeddedService>();
  if (d.internetReachability() != sf::Reachability::NotReachable || (builtIn && builtIn->running)) {
    d.loadScene(loadLevel);
    co_return;
  }
  if (Internet) Internet->setActive(true);
  if (Error1) Error1->text = kNoInternetText;
}

void SplashFade::Rstart() { device().loadScene(0); }

}  // namespace sitefall
