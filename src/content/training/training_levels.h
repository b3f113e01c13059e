#pragma once
// The ten training levels (build index 11 + i), built in code on a shipped map: the map's
// geometry, the props of the lesson (targets, a course, a grenade ring), the level's spawn
// point, its task as the level controller's enemy (frontend/training_goals.h) or an exit
// marker, the instruction in the player's language, the win panel, and the match of the level
// (frontend/training_match.h) on the offline service, with its bots. docs/training.md lists
// the levels.

#include <string>
#include <vector>

#include "content/maps/map_document.h"
#include "platform/core/device.h"

namespace sitefall::content {


// The localisation key of level i's instruction ("ui_train_1" ... "ui_train_10").
std::string trainingInstructionKey(int level);

// Builds level `level` (0..9) into the device's current scene on `map` (the map every level
// plays on; nullptr builds the level without geometry and logs it).
void buildTrainingLevel(sf::Device& device, int level, const sf::maps::MapDocument* map);

// The map scene the training levels play on.
inline constexpr const char* kTrainingMap = "Foundry";

}  // namespace sitefall::content
