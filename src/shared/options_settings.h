#pragma once
// The options window: screen size, quality level and look sensitivity. Shown while the match
// controller's showOptions is set (or by the front end through its menu controller).
//
// Its set-up runs when it wakes (also when it wakes disabled, as the match template adds it):
// the quality level and the sensitivity are read from the stored preferences and applied, and
// the behaviour disables itself so the window stays hidden until its owner enables it.
// Closing hands the window back (menu controller to Main, match controller's showOptions to
// false); only save stores anything.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/screen.h"

namespace sitefall {

class RoomController;
class ConnectMenu;
class xmlReader;

class OptionsSettings : public sf::Behaviour {
 public:
  // Never filled: the resolution row shows the current screen and its arrows stay disabled.
  std::vector<sf::Resolution> screenReolsutions;
  std::vector<std::string> availableQualities;
  float mouseSensitivity = 0;
  int selectedResolution = 0;
  int selectedQuality = 0;
  std::string qualityPrefsName = "Quality";
  std::string mouseSensitivityPrefsName = "MouseSensitivity";
  sf::Ref<ConnectMenu> cm;
  sf::Ref<RoomController> rc;

  // Reads the stored values and applies them (runs on wake).
  void setUp();
  // Applies the selected list entry as a windowed size, then full screen; does nothing while
  // the list is empty.
  void SetFullscreen();
  // Hands the window back to its owner without storing anything.
  void close();
  // Stores the quality level and the sensitivity, then closes.
  void save();

  // Window geometry (screen pixels, top-left origin) for a screen of w x h.
  static sf::Rect windowRect(int w, int h) { return {float(w / 2 - 175), float(h / 2 - 150), 350, 300}; }
  static constexpr int kDepth = 150;

 protected:
  void onAwake() override;
  void onGui() override;

 private:
  void drawContent(const xmlReader* xml);
  void applyQuality();
};

}  // namespace sitefall
