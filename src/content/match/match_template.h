#pragma once
// The match-controller template: the match controller with the windows, the HUD, the chat
// and the localisation reader that live on its object.

#include "platform/core/device.h"

namespace sitefall::content {

inline constexpr const char* kMatchControllerTemplate = "MatchController";

// Registers the template with the device.
void registerMatchControllerTemplate(sf::Device& device);

}  // namespace sitefall::content
