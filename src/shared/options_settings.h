#pragma once
// The options window: screen size, quality level and look sensitivity; its CONTROLS page
// rebinds the key table (one key or mouse button per action, shared conflicts shown, reset)
// beside the sensitivity and invert-look switch, each change stored at once. Shown while the match
// controller's showOptions is set (or by the front end through its menu controller).
//
// Its set-up runs when it wakes (also when it wakes disabled, as the match template adds it):
// the quality level and the sensitivity are read from the stored preferences and applied, and
// the behaviour disables itself so the window stays hidden until its owner enables it.
// Closing hands the window back (menu controller to Main, match controller's showOptions to
// false); only save stores anything.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/core/screen.h"
#include "shared/touch_layout.h"

namespace sitefall {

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
  // An owner of the window (the menu controller, the match controller; both sit above this
  // layer and fill this in): alive while `who` lives; closing calls `onClose`; captions come
  // from `xml`.
  struct Owner {
    sf::Ref<sf::Behaviour> who;
    std::function<void()> onClose;
    std::function<const xmlReader*()> xml;
    explicit operator bool() const { return static_cast<bool>(who); }
    const xmlReader* reader() const { return who && xml ? xml() : nullptr; }
  };
  Owner menuOwner, matchOwner;

  // Reads the stored values and applies them (runs on wake).
  void setUp();
  // Applies the selected list entry as a windowed size, then full screen; does nothing while
  // the list is empty.
  void SetFullscreen();
  // Hands the window back to its owner without storing anything.
  void close();
  // Stores the quality level and the sensitivity, then closes.
  void save();

  enum class Page { Main, Keys, Touch };
  Page page = Page::Main;
  // The key table entry waiting for its next key or mouse button (Escape cancels); -1: none.
  int capturing = -1;
  // Binds an action to a key (reserved keys are refused) and stores the table.
  void bind(int action, sf::Key key);
  // The default table back, stored.
  void resetKeys();
  // The TOUCH LAYOUT page edits a copy of the layout over the whole screen: a control dragged
  // moves, the selected one takes the size and opacity sliders; SAVE stores it (with the touch
  // look sensitivity), RESET gives the default places, BACK drops the changes.
  touch::Layout editedLayout;
  float touchLookSensitivity = 1.7f;
  int selectedControl = static_cast<int>(touch::Control::Fire);
  void openTouchLayout();
  void saveTouchLayout();
  // The panel of the TOUCH LAYOUT page (GUI pixels); drags do not start on it.
  static sf::Rect touchPanelRect(int w) { return {float(w / 2 - 200), 8, 400, 210}; }

  // True while the key page waits for a key, and in the frame it took one: the match's own
  // window keys leave that key alone.
  bool takesKeys() const;

  // The back key: a wait for a key ends (also when this frame's Escape already ended it), the
  // CONTROLS page returns to the first page, the first page closes.
  void back();

  // Window geometry (screen pixels, top-left origin) for a screen of w x h.
  static sf::Rect windowRect(int w, int h) { return {float(w / 2 - 175), float(h / 2 - 165), 350, 330}; }
  static sf::Rect keysRect(int w, int h) { return {float(w / 2 - 310), float(h / 2 - 195), 620, 390}; }
  static constexpr int kDepth = 150;

 protected:
  void onAwake() override;
  void onGui() override;
  void onUpdate() override;

 private:
  void drawContent(const xmlReader* xml);
  void drawKeys(const xmlReader* xml);
  void drawTouch(const xmlReader* xml);
  void dragTouch();
  int dragging_ = -1;
  sf::Vec2 dragFrom_;
  sf::Vec2 dragStart_;
  void applyQuality();
  long long escapedFrame_ = -1;  // the frame the wait for a key last ended
  bool captureReady_ = false;
};

}  // namespace sitefall
