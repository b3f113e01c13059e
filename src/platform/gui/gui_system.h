#pragma once
// The device system that runs the immediate-mode GUI passes (see gui.h) and keeps their
// results: the draw list of the Repaint pass and, for tests, the widgets of every pass of
// the last frame.

#include <map>
#include <memory>
#include <vector>

#include "platform/core/device.h"
#include "platform/draw/draw_list.h"
#include "platform/gui/gui.h"
#include "platform/text/font.h"

namespace sf::gui {

class GuiSystem : public DeviceSystem, public draw::DrawListSource {
 public:
  explicit GuiSystem(Device& device);
  ~GuiSystem() override;
  // The device's GUI system, added when missing (call at set-up, not mid-frame).
  static GuiSystem& of(Device& device);

  Gui& gui() { return *gui_; }
  text::FontSystem& fonts() { return fonts_; }
  // The built-in skin (generated pictures, DejaVu Sans): what a pass starts with.
  SkinPtr defaultSkin() const { return defaultSkin_; }

  // Opens the on-screen keyboard with a starting text; the previous one closes.
  std::shared_ptr<ScreenKeyboard> openKeyboard(std::string text);
  std::shared_ptr<ScreenKeyboard> keyboard() const { return keyboard_; }

  void onGuiPasses() override;
  int order() const override { return 100; }

  const draw::DrawList& drawList() const override { return list_; }
  int drawLayer() const override { return 100; }

  // Every pass of the last frame, in order.
  const std::vector<PassRecord>& passes() const { return passes_; }
  // The Repaint pass of the last frame (nullptr before the first frame).
  const PassRecord* repaint() const;
  int passCount() const { return static_cast<int>(passes_.size()); }
  // True when a window or a control that takes the pointer (button, field, toggle, slider,
  // scroll view) of the last Repaint pass lies under this point (top-left origin): what is
  // drawn under the GUI must not take a press there.
  bool covers(Vec2 point) const;

 private:
  friend class Gui;
  void runPass(EventType type, const Event& e);
  int depthOf(const Behaviour* b) const;
  void setDepthOf(const Behaviour* b, int depth) { depths_[b] = depth; }
  bool feedKeyboard(const InputEvent& e);

  Device& device_;
  text::FontSystem& fonts_;
  SkinPtr defaultSkin_;
  std::unique_ptr<Gui> gui_;
  draw::DrawList list_;
  std::vector<PassRecord> passes_;
  std::shared_ptr<ScreenKeyboard> keyboard_;
  int primaryFinger_ = -1;
  bool mouseHeld_ = false;
  Vec2 pointer_;
  unsigned passCounter_ = 0;
  std::map<const Behaviour*, int> depths_;
};

// Shorthand for behaviours: the GUI of the device they live on.
Gui& guiOf(Device& device);

// The built-in skin: dark translucent panels, slate buttons with an amber accent, DejaVu Sans.
SkinPtr makeDefaultSkin(text::FontSystem& fonts);

}  // namespace sf::gui
