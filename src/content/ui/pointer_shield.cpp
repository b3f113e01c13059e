/*
 * Installs a test that flips y before asking the GUI (at height 600, 100 becomes 500) and blocks
 * nothing without a GUI.
 */
#include "content/ui/pointer_shield.h"

#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"

namespace sitefall::content {

void shieldCanvasUnderGui(sf::Device& device) {
  sf::canvas::CanvasSystem::of(device).pointerBlocked = [&device](sf::Vec2 p) {
    auto* gui = device.system<sf::gui::GuiSystem>();
    return gui && gui->covers({p.x, static_cast<float>(device.screen().height()) - p.y});
  };
}

}  // namespace sitefall::content
