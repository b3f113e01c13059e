#pragma once
// The device's room-service client, or nullptr on a device that has none (offline play).

#include "platform/net/network.h"

namespace sitefall {
inline sf::NetworkClient* net(sf::Device& device) { return device.system<sf::NetworkClient>(); }
}  // namespace sitefall
