#pragma once
// The splash screen (build index 0): fades its picture in and out, then goes on to the scene
// named by loadLevel only when the device reports internet reachability or runs the room service
// inside itself (EmbeddedService); otherwise it shows the no-connection panel, whose retry
// button (Rstart) runs the splash again.

#include <string>

#include "platform/canvas/canvas.h"
#include "platform/core/component.h"

namespace sitefall {

class SplashFade : public sf::Behaviour {
 public:
  sf::Ref<sf::canvas::Image> splashImage;
  std::string loadLevel;
  sf::Ref<sf::GameObject> Internet;
  sf::Ref<sf::canvas::Text> Error1;

  static constexpr const char* kNoInternetText = "Please Check Internet Connection...";

  // Loads build index 0 again.
  void Rstart();

 protected:
  void onStart() override;

 private:
  sf::Task Run();
};

}  // namespace sitefall
