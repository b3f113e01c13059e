#pragma once
// Which control a click or a touch belongs to. The immediate-mode GUI handles its input in
// the GUI passes, after the behaviours' updates have read the same frame's mouse and
// touches; so a press that lands on a GUI control drawn in the last frame is left to that
// control, and neither fires the weapon nor reaches the canvas touch controls.

#include "platform/core/device.h"
#include "platform/gui/gui_system.h"

namespace sitefall {

// True when `guiPoint` (GUI pixels, top-left origin) lies on a button, toggle, text field,
// slider, scroll bar or window of the last frame's Repaint pass.
inline bool guiControlAt(sf::Device& device, sf::Vec2 guiPoint) {
  auto* gui = device.system<sf::gui::GuiSystem>();
  const sf::gui::PassRecord* pass = gui ? gui->repaint() : nullptr;
  if (!pass) return false;
  for (const sf::gui::WidgetRecord& w : pass->widgets) {
    switch (w.kind) {
      case sf::gui::WidgetKind::Button:
      case sf::gui::WidgetKind::Toggle:
      case sf::gui::WidgetKind::TextField:
      case sf::gui::WidgetKind::Slider:
      case sf::gui::WidgetKind::Scrollbar:
      case sf::gui::WidgetKind::Window:
        if (w.rect.contains(guiPoint)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// The same test for the mouse pointer (the input's positions are bottom-left).
inline bool guiControlUnderMouse(sf::Device& device) {
  const sf::Vec2 m = device.input().mousePosition();
  return guiControlAt(device, {m.x, static_cast<float>(device.screen().height()) - m.y});
}

}  // namespace sitefall
