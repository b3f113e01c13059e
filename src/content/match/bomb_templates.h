#pragma once
// Templates of the bomb objective: the planted bomb "C4n" and the dropped bomb box "C4Box".

#include "platform/core/device.h"

namespace sitefall::content {

// Registers both (again is harmless).
void registerBombTemplates(sf::Device& device);

}  // namespace sitefall::content
