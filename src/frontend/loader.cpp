#include "frontend/loader.h"

#include <algorithm>

#include "platform/core/device.h"

namespace sitefall {

void levelLoader::onStart() { startCoroutine("Load", Load()); }

sf::Task levelLoader::Load() {
  co_await sf::wait::seconds(0.15f);
  startCoroutine("LoadAsynchronously", LoadAsynchronously(kMainMenuSceneIndex));
}

sf::Task levelLoader::LoadAsynchronously(int sceneIndex) {
  operation = device().loadSceneAsync(sceneIndex);
  if (LoadingScreen) LoadingScreen->setActive(true);
  while (operation && !operation->isDone() && !operation->failed()) {
    if (slider) slider->setValue(std::clamp(operation->progress(), 0.0f, 1.0f));
    co_await sf::wait::frame();
  }
}

void DeziziDozudov::onStart() {
  DontDestory = device().find("MenuAll");
  if (!DontDestory) return;
  // Off at once: every start of a frame comes before its updates, so the menu controller does
  // not run its map set-up in this scene before the destruction lands at the end of the frame.
  DontDestory->setActive(false);
  device().destroy(DontDestory.get());
}

}  // namespace sitefall
