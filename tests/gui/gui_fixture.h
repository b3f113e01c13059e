#pragma once
// A device with the GUI system and a behaviour whose onGui runs a test's drawing code.

#include <functional>

#include "platform/core/component.h"
#include "platform/core/harness.h"
#include "platform/gui/gui_system.h"

namespace sf::test {

class GuiProbe : public Behaviour {
 public:
  std::function<void(gui::Gui&)> draw;
  int passes = 0;
  void onGui() override {
    ++passes;
    if (draw) draw(gui::guiOf(device()));
  }
};

struct GuiFixture {
  Harness harness;
  Device& device;
  gui::GuiSystem& gui;
  GuiProbe& probe;

  GuiFixture()
      : harness(1.0 / 60.0),
        device(harness.addDevice()),
        gui(gui::GuiSystem::of(device)),
        probe(device.createObject("probe").addComponent<GuiProbe>()) {
    harness.step();  // start the probe
  }
  const gui::PassRecord& repaint() const { return *gui.repaint(); }
  // Press and release at a point (top-left coordinates) over two frames.
  void click(Vec2 p) {
    harness.clickGui(device, p);
    harness.step(2);
  }
};

}  // namespace sf::test
