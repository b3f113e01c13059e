#pragma once
// The loader scene (build index 1) and the clean-up of the menu's persistent object.
//
// levelLoader loads the main menu (build index 2) in the background behind a progress slider;
// the device switches scenes when the load is done. DeziziDozudov destroys the object named
// "MenuAll" (the menu controller's persistent object) when it starts, so a return to the menu
// after a failure does not keep the old controller alive beside the new one.

#include <memory>

#include "platform/canvas/canvas.h"
#include "platform/core/component.h"
#include "platform/core/scene.h"

namespace sitefall {

inline constexpr int kSplashSceneIndex = 0;
inline constexpr int kLoaderSceneIndex = 1;
inline constexpr int kMainMenuSceneIndex = 2;
// Training level i is build index kFirstTrainingSceneIndex + i.
inline constexpr int kFirstTrainingSceneIndex = 11;
inline constexpr int kTrainingLevelCount = 10;

class levelLoader : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> LoadingScreen;
  sf::Ref<sf::canvas::Slider> slider;
  // The running load (empty before it starts).
  std::shared_ptr<sf::AsyncLoad> operation;

  sf::Task Load();
  sf::Task LoadAsynchronously(int sceneIndex);

 protected:
  void onStart() override;
};

class DeziziDozudov : public sf::Behaviour {
 public:
  sf::Ref<sf::GameObject> DontDestory;

 protected:
  void onStart() override;
};

}  // namespace sitefall
