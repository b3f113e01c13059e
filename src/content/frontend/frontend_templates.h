#pragma once
// The templates the menu controller creates in a map scene: the grenade pick-up spot and a
// placeholder minimap. Plus the menu-controller object itself, as the main menu scene holds it.

#include <string>
#include <vector>

#include "frontend/connect_menu.h"
#include "platform/core/device.h"

namespace sitefall::content {

inline constexpr const char* kGrenadeSpotTemplate = "GrenadeSpot";
inline constexpr const char* kMinimapTemplate = "Minimap";

// Registers "GrenadeSpot" and "Minimap" with the device (again is harmless).
void registerFrontendTemplates(sf::Device& device);

// Creates the menu-controller object "ConnectMenu" (localisation reader, audio source, the
// controller) in the current scene, with the maps a room can be created on. A non-empty
// `dictionary` replaces the localisation resource of the device's assets.
ConnectMenu& createConnectMenu(sf::Device& device, std::vector<AvailableMaps> maps, std::string dictionary = {});

}  // namespace sitefall::content
