#pragma once
// The game is laid out for a landscape screen. On a portrait window nothing would fit (the
// menu cut in half, the fire button off screen), so the game says to turn the device and
// keeps every control under the notice out of reach until it is turned.

#include "platform/core/component.h"
#include "platform/core/device.h"

namespace sitefall::content {

class RotateNotice : public sf::Behaviour {
 public:
  // True for a screen taller than it is wide.
  static bool isPortrait(int width, int height) { return height > width; }

 protected:
  void onGui() override;
};

// A persistent object with the notice (and the localisation it reads), kept across level
// loads; calling it again is harmless.
void installRotateNotice(sf::Device& device);

}  // namespace sitefall::content
