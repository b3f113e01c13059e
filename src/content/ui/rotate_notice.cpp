/*
 * Covers a portrait screen with one full-size window that holds the turn-the-device message, and
 * draws nothing on a landscape or square screen.
 */
#include "content/ui/rotate_notice.h"

#include "platform/gui/gui.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/xml_reader.h"

namespace sitefall::content {

void RotateNotice::onGui() {
  sf::gui::Gui& gui = sf::gui::guiOf(device());
  const int w = gui.screenWidth(), h = gui.screenHeight();
  if (!isPortrait(w, h)) return;
  gui.setDepth(-1000);  // over every other window, and first to take the pointer
  std::string message = "Turn your device to landscape to play.";
  if (auto* xml = getComponent<xmlReader>()) {
    // The language is read again on each pass, so a changed setting shows at once; an empty
    // translation leaves the English default in place.
    xml->currentLanguage = sf::prefs(device()).getInt(prefkeys::SelectedLanguages, 0);
    if (!xml->named("ui_rotate").empty()) message = xml->named("ui_rotate");
  }
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  gui.window(
      0x5f0a7e, sf::Rect{0, 0, fw, fh},
      // Window bodies run after onGui returns: they hold copies.
      [&gui, message, fw, fh](int) { gui.box(sf::Rect{20, fh * 0.5f - 40, fw - 40, 80}, message); }, "");
}

void installRotateNotice(sf::Device& device) {
  // Looking the object up by name keeps a repeated call from adding a second one.
  if (device.find("RotateNotice")) return;
  sf::GameObject& o = device.createObject("RotateNotice");
  o.setActive(false);
  o.addComponent<xmlReader>();
  o.addComponent<RotateNotice>();
  o.setActive(true);
  device.dontDestroyOnLoad(o);
}

}  // namespace sitefall::content
