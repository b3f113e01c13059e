#pragma once
// Canvas layout in the fixed 1000-pixel display: every menu, panel and training overlay places
// its elements in pixels from the parent's bottom-left corner.

#include <string>

#include "platform/canvas/canvas.h"
#include "platform/core/device.h"

namespace sitefall::content {

// An element under `parent` at (x, y) from the parent's bottom-left, w x h.
sf::GameObject& placeElement(sf::Device& device, sf::GameObject& parent, std::string name, float x, float y, float w,
                             float h);

}  // namespace sitefall::content
