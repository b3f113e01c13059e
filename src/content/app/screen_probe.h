#pragma once
// What is on a device's screen, read the way a player reads it: every text and control drawn
// in the last frame by the canvas and the immediate-mode GUI, with its rectangle, and the
// front-most control with a caption or name. The journey tests and the executable's input
// scripts (`sitefall --script`) both find what to press here.
//
// Rectangles are GUI pixels (top-left origin). A canvas element counts when it is visible; a
// GUI widget when it was drawn in the last Repaint pass. Captions are compared after markup
// is removed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sitefall::content {

struct SeenControl {
  enum class Source { Canvas, Gui } source = Source::Canvas;
  std::string text;        // visible text ("" for an untitled control)
  std::string name;        // canvas element object name, or the GUI control name
  sf::Rect rect;           // GUI pixels, top-left origin
  bool pressable = false;  // a button, toggle, input field or slider (or the text of one)
  bool enabled = true;
};

// Everything drawn in the last frame, canvas first, then the GUI, each in drawing order.
std::vector<SeenControl> seenControls(sf::Device& d);
// The front-most visible control with this caption (or name), preferring pressable ones.
std::optional<SeenControl> findCaption(sf::Device& d, std::string_view caption);
std::optional<SeenControl> findNamed(sf::Device& d, std::string_view name);
// Every visible text, one a line.
std::string describeScreen(sf::Device& d);

}  // namespace sitefall::content
