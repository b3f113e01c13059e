#include "shared/options_settings.h"

#include <cstdio>

#include "frontend/connect_menu.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/pref_keys.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// A quality level's name in the player's language ("Very High" is "ui_quality_very_high");
// the platform's name when the resource has none.
std::string localisedQuality(const xmlReader* xml, const std::string& name) {
  if (!xml || name.empty()) return name;
  std::string key = "ui_quality_";
  for (char c : name) key += c == ' ' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  const std::string& t = xml->named(key);
  return t.empty() ? name : t;
}
}  // namespace

void OptionsSettings::onAwake() {
  setEnabled(false);
  setUp();
}

void OptionsSettings::setUp() {
  sf::Device& d = device();
  sf::Preferences& p = sf::prefs(d);
  availableQualities = d.quality().names();
  const int count = static_cast<int>(availableQualities.size());
  const int fallback = count / 2;
  selectedQuality = p.hasKey(qualityPrefsName) ? p.getInt(qualityPrefsName) : fallback;
  if (selectedQuality < 0 || selectedQuality >= count) selectedQuality = fallback;
  applyQuality();

  mouseSensitivity = p.hasKey(mouseSensitivityPrefsName)
                         ? p.getFloat(mouseSensitivityPrefsName, prefkeys::kDefaultMouseSensitivity)
                         : prefkeys::kDefaultMouseSensitivity;
  settings(d).mouseSensitivity = mouseSensitivity;
}

void OptionsSettings::applyQuality() { device().quality().setLevel(selectedQuality); }

void OptionsSettings::SetFullscreen() {
  if (selectedResolution < 0 || selectedResolution >= static_cast<int>(screenReolsutions.size())) return;
  const sf::Resolution& r = screenReolsutions[static_cast<size_t>(selectedResolution)];
  sf::Screen& s = device().screen();
  s.setResolution(r.width, r.height, false);
  s.setFullScreen(!s.fullScreen());
}

void OptionsSettings::close() {
  if (cm) cm->currentWindow = CurrentWindow::Main;
  if (rc) rc->showOptions = false;
  // The front end has no owner that disables the window every frame.
  if (!rc) setEnabled(false);
}

void OptionsSettings::save() {
  sf::Preferences& p = sf::prefs(device());
  p.setInt(qualityPrefsName, selectedQuality);
  p.setFloat(mouseSensitivityPrefsName, mouseSensitivity);
  close();
}

void OptionsSettings::onGui() {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  g.setDepth(kDepth);
  g.setSkin(settings(device()).styles.guiSkin);
  const sf::Rect r = windowRect(g.screenWidth(), g.screenHeight());
  g.window(
      0, r,
      [this](int) {
        // Each row once for each owner that is set; with neither, once without captions so
        // the window can still be closed.
        const bool any = static_cast<bool>(cm) || static_cast<bool>(rc);
        if (cm) drawContent(cm->xml);
        if (rc) drawContent(rc->xml);
        if (!any) drawContent(nullptr);
        sf::gui::guiOf(device()).setEnabled(true);
      },
      "");
}

void OptionsSettings::drawContent(const xmlReader* xml) {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const GuiStyleSet& st = settings(device()).styles;
  auto text = [xml](int key) { return xml ? xml->button(key) : std::string(); };

  g.label({15, 0, 300, 35}, text(2));
  if (g.button({322, 1, 28, 29}, "", *st.closeButtonStyle)) {
    close();
    return;
  }

  g.label({15, 40, 300, 30}, text(83));
  const int resCount = static_cast<int>(screenReolsutions.size());
  g.setEnabled(selectedResolution > 0);
  if (g.button({15, 70, 25, 25}, "<")) --selectedResolution;
  g.setEnabled(true);
  sf::Resolution shown = device().screen().currentResolution();
  if (selectedResolution >= 0 && selectedResolution < resCount)
    shown = screenReolsutions[static_cast<size_t>(selectedResolution)];
  g.label({45, 70, 175, 25}, std::to_string(shown.width) + " x " + std::to_string(shown.height),
          *st.createRoomOptionsStyle);
  g.setEnabled(selectedResolution < resCount - 1);
  if (g.button({225, 70, 25, 25}, ">")) ++selectedResolution;
  g.setEnabled(true);

  const int qCount = static_cast<int>(availableQualities.size());
  g.label({15, 100, 300, 30}, text(84));
  g.setEnabled(selectedQuality > 0);
  if (g.button({15, 130, 25, 25}, "<")) {
    --selectedQuality;
    applyQuality();
  }
  g.setEnabled(true);
  const std::string qName = selectedQuality >= 0 && selectedQuality < qCount
                                ? availableQualities[static_cast<size_t>(selectedQuality)]
                                : std::string();
  g.label({45, 130, 175, 25}, localisedQuality(xml, qName), *st.createRoomOptionsStyle);
  g.setEnabled(selectedQuality < qCount - 1);
  if (g.button({225, 130, 25, 25}, ">")) {
    ++selectedQuality;
    applyQuality();
  }
  g.setEnabled(true);

  g.label({15, 160, 300, 30}, text(85));
  mouseSensitivity = g.horizontalSlider({15, 195, 175, 25}, mouseSensitivity, 0.1f, 7.0f);
  settings(device()).mouseSensitivity = mouseSensitivity;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(mouseSensitivity));
  g.label({210, 187, 300, 25}, buf);

  // Auto-fire at an enemy under the crosshair (the touch default), kept at once.
  sf::Preferences& prefs = sf::prefs(device());
  const bool autoFire = prefs.getInt(prefkeys::AutoFire, prefkeys::kDefaultAutoFire) != 0;
  const std::string autoFireText = xml ? xml->named("ui_auto_fire") : std::string();
  if (g.toggle({15, 230, 185, 25}, autoFire, autoFireText.empty() ? "AUTO-FIRE" : autoFireText) != autoFire)
    prefs.setInt(prefkeys::AutoFire, autoFire ? 0 : 1);

  if (g.button({210, 230, 125, 25}, text(19))) save();

  // The HUD's extras, kept at once: the net graph (also F3 in a match) and the death recap.
  const auto extra = [&](sf::Rect r, const char* key, int fallback, const char* captionKey, const char* caption) {
    const bool on = prefs.getInt(key, fallback) != 0;
    const std::string t = xml ? xml->named(captionKey) : std::string();
    if (g.toggle(r, on, t.empty() ? caption : t) != on) prefs.setInt(key, on ? 0 : 1);
  };
  extra({15, 262, 160, 25}, prefkeys::NetGraph, prefkeys::kDefaultNetGraph, "ui_net_graph", "NET GRAPH");
  extra({180, 262, 160, 25}, prefkeys::DeathRecap, prefkeys::kDefaultDeathRecap, "ui_death_recap", "DEATH RECAP");
}

}  // namespace sitefall
