#pragma once
// The immediate-mode GUI is drawn over the canvas, so it must also be first to take the
// pointer: a press on a GUI window or control never reaches a canvas control beneath it.

#include "platform/core/device.h"

namespace sitefall::content {

// Makes the device's canvas ignore presses that land on what the GUI drew last frame
// (calling it again is harmless).
void shieldCanvasUnderGui(sf::Device& device);

}  // namespace sitefall::content
