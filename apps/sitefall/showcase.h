#pragma once
// The showcase scene of the game executable: the first map of the asset folder (or a small
// courtyard of boxes when there is none) with soldiers in poses, muzzle flashes, casings,
// impacts, smoke, an explosion now and then, lightning, a canvas HUD and a GUI window over it.
// It exercises every part of the renderer and doubles as its benchmark scene.

#include "platform/core/device.h"

namespace sf::app {

struct ShowcaseOptions {
  int soldiers = 14;
  // Seconds after the start at which a flashbang goes off (white-out and blur); negative: never.
  float flashAt = -1;
};

// Registers the showcase as build index 0 ("Showcase") on the device.
void registerShowcase(Device& device, ShowcaseOptions options);

}  // namespace sf::app
