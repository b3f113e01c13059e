#pragma once
// The bot seats of the training levels: installed on a player's device, they let its training
// levels seat bots, each a headless device of its own set up as the game sets up a device
// (content::setupGameDevice) and played by a bot (addBot), on the level's in-process
// service. The executable and the journeys install them on the player's device.

#include "platform/core/device.h"

namespace sitefall::bots {

void installTrainingBots(sf::Device& device);

}  // namespace sitefall::bots
