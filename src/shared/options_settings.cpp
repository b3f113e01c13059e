/*
 * Runs the options window: a main page for display, look and HUD settings, a page that binds keys
 * and a page that places the touch controls. onAwake() loads stored values into the members and
 * GameSettings; afterwards onGui() draws the current page and changes those values, while
 * onUpdate() handles dragging and waits for a new key. Key bindings, invert look and the main
 * page's toggles are stored at once, but quality and the touch layout wait for the Save button of
 * their page. Up to two owners supply translated captions and are told when the window closes.
 */
#include "shared/options_settings.h"

#include <cstdio>

#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/key_bindings.h"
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
// A named text in the player's language, or the English fallback.
std::string named(const xmlReader* xml, const char* key, const char* fallback) {
  const std::string t = xml ? xml->named(key) : std::string();
  return t.empty() ? fallback : t;
}
std::string replaced(std::string t, std::string_view slot, const std::string& by) {
  // Replaces the first occurrence alone, and a text without the slot comes back unchanged, so a
  // translation may leave a placeholder out.
  if (const auto at = t.find(slot); at != std::string::npos) t.replace(at, slot.size(), by);
  return t;
}
constexpr sf::Color kConflictColor{1, 0.35f, 0.35f, 1};
}  // namespace

void OptionsSettings::onAwake() {
  // Starts hidden, but setUp() still runs, so stored quality, sensitivity and keys take effect
  // before the window is first opened.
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
  // An index stored when there were more levels, or a negative one, falls back to the middle: with
  // 5 names, 5 / 2 = 2.
  if (selectedQuality < 0 || selectedQuality >= count) selectedQuality = fallback;
  applyQuality();

  mouseSensitivity = p.hasKey(mouseSensitivityPrefsName)
                         ? p.getFloat(mouseSensitivityPrefsName, prefkeys::kDefaultMouseSensitivity)
                         : prefkeys::kDefaultMouseSensitivity;
  settings(d).mouseSensitivity = mouseSensitivity;
  keybind::load(settings(d), p);
}

void OptionsSettings::applyQuality() { device().quality().setLevel(selectedQuality); }

void OptionsSettings::SetFullscreen() {
  if (selectedResolution < 0 || selectedResolution >= static_cast<int>(screenReolsutions.size())) return;
  const sf::Resolution& r = screenReolsutions[static_cast<size_t>(selectedResolution)];
  sf::Screen& s = device().screen();
  s.setResolution(r.width, r.height, false);
  s.setFullScreen(!s.fullScreen());
}

// The page and a waiting capture are reset first so that the next opening starts on the main page.
// Nothing is stored here: a quality or sensitivity changed without Save stays in force on the
// device but is not written to the preferences.
void OptionsSettings::close() {
  page = Page::Main;
  capturing = -1;
  if (menuOwner && menuOwner.onClose) menuOwner.onClose();
  if (matchOwner && matchOwner.onClose) matchOwner.onClose();
  // The front end has no owner that disables the window every frame.
  if (!matchOwner) setEnabled(false);
}

void OptionsSettings::save() {
  sf::Preferences& p = sf::prefs(device());
  p.setInt(qualityPrefsName, selectedQuality);
  p.setFloat(mouseSensitivityPrefsName, mouseSensitivity);
  close();
}

// A key that another action already has is accepted; drawKeys() marks both in red instead. The
// range check also turns away capturing's idle value of -1.
void OptionsSettings::bind(int action, sf::Key key) {
  if (action < 0 || action >= GameSettings::kKeyCount || keybind::reserved(key)) return;
  GameSettings& s = settings(device());
  s.playerKeys[static_cast<size_t>(action)] = key;
  keybind::store(s, sf::prefs(device()));
}

// Also ends a waiting capture, whose next key press would otherwise change the fresh table. Invert
// look and the touch settings keep their values, though store() writes them again.
void OptionsSettings::resetKeys() {
  GameSettings& s = settings(device());
  s.playerKeys = keybind::defaults();
  capturing = -1;
  keybind::store(s, sf::prefs(device()));
}

// The page works on copies, so the shared layout stays as it was until saveTouchLayout(); leaving
// by BACK drops the edits, and opening again copies anew.
void OptionsSettings::openTouchLayout() {
  const GameSettings& s = settings(device());
  editedLayout = s.touchLayout;
  touchLookSensitivity = s.touchLookSensitivity;
  dragging_ = -1;
  page = Page::Touch;
}

void OptionsSettings::saveTouchLayout() {
  GameSettings& s = settings(device());
  s.touchLayout = editedLayout;
  s.touchLookSensitivity = touchLookSensitivity;
  keybind::store(s, sf::prefs(device()));
  page = Page::Main;
}

// Runs on each update of the touch page in three steps: read the pointer, pick a control on a
// fresh press, then move the picked control. Besides the selection and drag state it changes
// editedLayout alone, so the result reaches the shared state through Save.
void OptionsSettings::dragTouch() {
  // One pointer drags: the first finger, else the left mouse button (GUI pixels, top-left).
  const sf::Input& in = device().input();
  const float w = static_cast<float>(device().screen().width()), h = static_cast<float>(device().screen().height());
  bool down = false, held = false;
  sf::Vec2 at;
  if (const sf::Touch* t = in.touch(0)) {
    // Input positions count y from the bottom while GUI rectangles count from the top: on a screen
    // 720 high, an input y of 700 becomes 20.
    at = {t->position.x, h - t->position.y};
    down = t->phase == sf::TouchPhase::Began;
    held = t->phase != sf::TouchPhase::Ended && t->phase != sf::TouchPhase::Canceled;
  } else {
    at = {in.mousePosition().x, h - in.mousePosition().y};
    down = in.getMouseButtonDown(0);
    held = in.getMouseButton(0);
  }
  if (down && !touchPanelRect(static_cast<int>(w)).contains(at)) {
    // Later controls are drawn over earlier ones in drawTouch(), so the search runs backwards and
    // picks the one on top where two overlap.
    for (int i = touch::kControlCount - 1; i >= 0; --i) {
      const auto c = static_cast<touch::Control>(i);
      if (c == touch::Control::LeftFire && !editedLayout.leftFire) continue;
      if (!touch::placedArea(c, editedLayout[c], w, h).contains(at)) continue;
      dragging_ = selectedControl = i;
      dragFrom_ = at;
      dragStart_ = editedLayout[c].offset;
      break;
    }
  }
  if (dragging_ < 0) return;
  const auto c = static_cast<touch::Control>(dragging_);
  touch::Placement& p = editedLayout[c];
  // Offsets grow to the right and upwards, but the pointer's y grows downwards, hence the swapped
  // subtraction: moving from (100, 200) to (130, 180) adds (30, 20). Counting from the press
  // rather than from the last frame keeps the control under the pointer when it comes back from
  // beyond an edge.
  p.offset = dragStart_ + sf::Vec2{at.x - dragFrom_.x, dragFrom_.y - at.y};
  // Kept where it shows: a control pushed off the screen stops at the edge.
  const sf::Rect from = touch::defaultArea(c, w, h), to = touch::placedArea(c, p, w, h);
  // Takes the offset back from the area actually shown, as the distance between the right edges
  // and between the bottom edges. If the default area ends at x 900 and y 700 and the placed one
  // at 850 and 660, the offset is (-50, 40).
  p.offset = {(to.x + to.width) - (from.x + from.width), (from.y + from.height) - (to.y + to.height)};
  if (!held) dragging_ = -1;
}

void OptionsSettings::onUpdate() {
  if (page == Page::Touch) dragTouch();
  if (capturing < 0) {
    // Cleared while idle so that the next capture again waits for the mouse buttons to be
    // released.
    captureReady_ = false;
    return;
  }
  // The click that asked for the key is not the binding: the wait starts once every mouse
  // button is up, then the next key or button pressed is the new binding.
  const sf::Input& in = device().input();
  if (!captureReady_) {
    captureReady_ = !in.getMouseButton(0) && !in.getMouseButton(1) && !in.getMouseButton(2) &&
                    !in.getMouseButtonDown(0) && !in.getMouseButtonDown(1) && !in.getMouseButtonDown(2);
    if (!captureReady_) return;
  }
  for (int i = 1; i < static_cast<int>(sf::Key::Count); ++i) {
    const auto k = static_cast<sf::Key>(i);
    if (!in.getKeyDown(k)) continue;
    // Tested before reserved(), which also covers Escape and would skip it, leaving no key to
    // cancel the wait.
    if (k == sf::Key::Escape) {
      capturing = -1;
      escapedFrame_ = device().time().frameCount();
      return;
    }
    if (keybind::reserved(k)) continue;
    bind(capturing, k);
    capturing = -1;
    // Marks the frame for takesKeys() and back(): capturing is already -1, yet the same key press
    // must not be acted on a second time.
    escapedFrame_ = device().time().frameCount();
    return;
  }
}

bool OptionsSettings::takesKeys() const {
  return enabled() && (capturing >= 0 || escapedFrame_ == device().time().frameCount());
}

// Works in either order with onUpdate() in the frame of the Escape press: before it, capturing is
// still set; after it, the frame stamp matches. In both cases the press ends the capture and the
// page stays open. Otherwise one call goes up one level, from a sub-page to the main page, or from
// there to closing.
void OptionsSettings::back() {
  if (capturing >= 0 || escapedFrame_ == device().time().frameCount()) {
    capturing = -1;
    return;
  }
  if (page != Page::Main) {
    page = Page::Main;
    return;
  }
  close();
}

void OptionsSettings::onGui() {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  g.setDepth(kDepth);
  g.setSkin(settings(device()).styles.guiSkin);
  if (page == Page::Touch) {
    drawTouch(menuOwner ? menuOwner.reader() : matchOwner.reader());
    return;
  }
  if (page == Page::Keys) {
    const xmlReader* xml = menuOwner ? menuOwner.reader() : matchOwner.reader();
    g.window(
        0, keysRect(g.screenWidth(), g.screenHeight()),
        [this, xml](int) {
          drawKeys(xml);
          sf::gui::guiOf(device()).setEnabled(true);
        },
        "");
    return;
  }
  const sf::Rect r = windowRect(g.screenWidth(), g.screenHeight());
  g.window(
      0, r,
      [this](int) {
        // Each row once for each owner that is set; with neither, once without captions so
        // the window can still be closed.
        const bool any = static_cast<bool>(menuOwner) || static_cast<bool>(matchOwner);
        if (menuOwner) drawContent(menuOwner.reader());
        if (matchOwner) drawContent(matchOwner.reader());
        if (!any) drawContent(nullptr);
        sf::gui::guiOf(device()).setEnabled(true);
      },
      "");
}

void OptionsSettings::drawContent(const xmlReader* xml) {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const GuiStyleSet& st = settings(device()).styles;
  // Without an owner's resource the English captions show (the window stays usable).
  auto text = [xml](int key, const char* english) {
    const std::string t = xml ? xml->button(key) : std::string();
    return t.empty() ? std::string(english) : t;
  };

  g.label({15, 0, 300, 35}, text(2, "Options"));
  if (g.button({322, 1, 28, 29}, "", *st.closeButtonStyle)) {
    close();
    return;
  }

  g.label({15, 40, 300, 30}, text(83, "Resolution"));
  const int resCount = static_cast<int>(screenReolsutions.size());
  // Disabling the buttons at either end is what keeps the index inside the list. With no
  // resolutions and index 0 both are off, since 0 > 0 and 0 < -1 are false, and the screen's
  // current size is shown.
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
  g.label({15, 100, 300, 30}, text(84, "Graphics Quality"));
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

  g.label({15, 160, 300, 30}, text(85, "Look Sensitivity"));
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

  if (g.button({210, 230, 125, 25}, text(19, "Save"))) save();

  // The HUD's extras, kept at once: the net graph (also F3 in a match) and the death recap.
  const auto extra = [&](sf::Rect r, const char* key, int fallback, const char* captionKey, const char* caption) {
    const bool on = prefs.getInt(key, fallback) != 0;
    const std::string t = xml ? xml->named(captionKey) : std::string();
    if (g.toggle(r, on, t.empty() ? caption : t) != on) prefs.setInt(key, on ? 0 : 1);
  };
  extra({15, 262, 160, 25}, prefkeys::NetGraph, prefkeys::kDefaultNetGraph, "ui_net_graph", "NET GRAPH");
  extra({180, 262, 160, 25}, prefkeys::DeathRecap, prefkeys::kDefaultDeathRecap, "ui_death_recap", "DEATH RECAP");

  if (g.button({15, 294, 160, 25}, named(xml, "ui_controls", "CONTROLS"))) {
    page = Page::Keys;
    capturing = -1;
  }
  if (g.button({180, 294, 160, 25}, named(xml, "ui_touch_layout", "TOUCH LAYOUT"))) openTouchLayout();
}

void OptionsSettings::drawTouch(const xmlReader* xml) {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const float w = static_cast<float>(g.screenWidth()), h = static_cast<float>(g.screenHeight());
  // The HUD's touch controls where they will be, the selected one brighter.
  g.setColor({0, 0, 0, 0.55f});
  g.box({0, 0, w, h}, "");
  for (int i = 0; i < touch::kControlCount; ++i) {
    const auto c = static_cast<touch::Control>(i);
    if (c == touch::Control::LeftFire && !editedLayout.leftFire) continue;
    const touch::Placement& p = editedLayout[c];
    const sf::Rect r = touch::placedArea(c, p, w, h);
    // Unselected controls show at 70% of their own opacity, so one set to 0.5 is drawn at 0.35
    // until it is selected.
    g.setColor(sf::Color::white().withAlpha(p.opacity * (i == selectedControl ? 1.0f : 0.7f)));
    g.box(r, "");
    g.label(r, named(xml, touch::captionKey(c), touch::englishCaption(c)));
  }
  // Without this the panel and its text would take the tint of the last control drawn.
  g.setColor(sf::Color::white());

  const sf::Rect panel = touchPanelRect(static_cast<int>(w));
  g.box(panel, "");
  const float x = panel.x + 10, y = panel.y + 6;
  g.label({x, y, 380, 24}, named(xml, "ui_touch_layout", "TOUCH LAYOUT"));
  g.label({x, y + 22, 380, 22}, named(xml, "ui_touch_hint", "Drag a control to move it"));
  const auto sel = static_cast<touch::Control>(selectedControl);
  // A reference into editedLayout: the size and opacity sliders below write straight into the
  // edited copy, which dragTouch() uses on its next run.
  touch::Placement& p = editedLayout[sel];
  char buf[32];
  const auto row = [&](float ry, const std::string& caption, float& value, float lo, float hi) {
    g.label({x, ry, 130, 24}, caption);
    value = g.horizontalSlider({x + 135, ry + 4, 170, 18}, value, lo, hi);
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    g.label({x + 315, ry, 65, 24}, buf);
  };
  g.label({x, y + 46, 380, 22}, named(xml, touch::captionKey(sel), touch::englishCaption(sel)));
  row(y + 68, named(xml, "ui_touch_size", "Size"), p.scale, touch::kMinScale, touch::kMaxScale);
  row(y + 94, named(xml, "ui_touch_opacity", "Opacity"), p.opacity, touch::kMinOpacity, touch::kMaxOpacity);
  row(y + 120, named(xml, "ui_touch_look", "Touch look"), touchLookSensitivity, 0.1f, 7.0f);
  editedLayout.leftFire =
      g.toggle({x, y + 148, 250, 24}, editedLayout.leftFire, named(xml, "ui_touch_left_fire", "LEFT FIRE BUTTON"));
  const std::string saveText = xml ? xml->button(19) : std::string();
  if (g.button({x, y + 176, 120, 26}, saveText.empty() ? "Save" : saveText)) saveTouchLayout();
  if (g.button({x + 130, y + 176, 120, 26}, named(xml, "ui_key_reset", "RESET"))) {
    // Resets the edited copy but not the touch look; the shared layout changes after Save.
    editedLayout = touch::Layout{};
    dragging_ = -1;
  }
  if (g.button({x + 260, y + 176, 120, 26}, named(xml, "ui_back", "BACK"))) {
    dragging_ = -1;
    page = Page::Main;
  }
}

void OptionsSettings::drawKeys(const xmlReader* xml) {
  sf::gui::Gui& g = sf::gui::guiOf(device());
  GameSettings& s = settings(device());
  const GuiStyleSet& st = s.styles;
  const auto actionName = [&](int i) {
    return named(xml, keybind::captionKey(i), s.playerKeysNames[static_cast<size_t>(i)].c_str());
  };

  g.label({15, 0, 300, 35}, named(xml, "ui_controls", "CONTROLS"));
  if (g.button({592, 1, 28, 29}, "", *st.closeButtonStyle)) {
    close();
    return;
  }

  // Two columns of actions, each with its key; keys shared by two actions are drawn red.
  constexpr int kRows = (GameSettings::kKeyCount + 1) / 2;
  for (int i = 0; i < GameSettings::kKeyCount; ++i) {
    // Eighteen actions make (18 + 1) / 2 = 9 rows. Action 10 goes to the right column at x 315,
    // row 10 % 9 = 1, y 40 + 26 = 66.
    const float x = i < kRows ? 15.0f : 315.0f, y = 40.0f + 26.0f * static_cast<float>(i % kRows);
    g.label({x, y, 165, 24}, actionName(i));
    std::string cap = capturing == i ? named(xml, "ui_key_press", "PRESS A KEY")
                                     : keybind::caption(s.playerKeys[static_cast<size_t>(i)]);
    if (capturing != i && keybind::conflicts(s.playerKeys, i)) cap = ColorText(kConflictColor, cap);
    if (g.button({x + 170, y, 110, 24}, cap)) capturing = capturing == i ? -1 : i;
  }
  // Names one pair at a time; once it is resolved the next pair, if there is one, takes its place.
  // The conflict is a warning and does not stop the table from being stored.
  if (const auto c = keybind::firstConflict(s.playerKeys)) {
    std::string t = named(xml, "ui_key_conflict", "{0} and {1} share a key");
    t = replaced(replaced(t, "{0}", actionName(c->first)), "{1}", actionName(c->second));
    g.label({15, 40 + 26 * kRows, 590, 25}, ColorText(kConflictColor, t));
  }

  // The look beside the keys: the mouse sensitivity (as on the first page) and invert look.
  const float lookY = 40 + 26 * kRows + 30;
  const std::string lookText = xml ? xml->button(85) : std::string();
  g.label({15, lookY, 150, 25}, lookText.empty() ? "Look Sensitivity" : lookText);
  mouseSensitivity = g.horizontalSlider({170, lookY + 5, 200, 20}, mouseSensitivity, 0.1f, 7.0f);
  s.mouseSensitivity = mouseSensitivity;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(mouseSensitivity));
  g.label({380, lookY, 60, 25}, buf);
  if (g.toggle({450, lookY, 155, 25}, s.invertLook, named(xml, "ui_invert_look", "INVERT LOOK")) != s.invertLook) {
    s.invertLook = !s.invertLook;
    keybind::store(s, sf::prefs(device()));
  }

  // The rows end at 40 + 26 * 9 = 274, which puts the look row at 304 and these buttons at 344;
  // another row of actions would move them all down.
  const float bottom = lookY + 40;
  if (g.button({15, bottom, 140, 28}, named(xml, "ui_key_reset", "RESET"))) resetKeys();
  if (g.button({465, bottom, 140, 28}, named(xml, "ui_back", "BACK"))) {
    // The sensitivity is stored like the first page's save does.
    sf::prefs(device()).setFloat(mouseSensitivityPrefsName, mouseSensitivity);
    page = Page::Main;
    capturing = -1;
  }
}

}  // namespace sitefall
