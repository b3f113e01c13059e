#pragma once
// The map's first-frame set-up, shared by the menu controller (a room's map) and the training
// levels (the same match on the offline service): the match controller from its template at
// "_ReferencePoints/WelcomeCamera", the minimap at the controller, one grenade spot per child of
// "Hegrenades" (linked to the controller), and the spawn lists from "SpawnPoints" and
// "SpawnPointsNormal". A map without "_ReferencePoints" logs an error and gets the controller at
// the origin.

#include <string>

#include "platform/core/device.h"

namespace sitefall {

class RoomController;

struct MatchLevelTemplates {
  std::string roomController = "MatchController";
  std::string grenadeSpot = "GrenadeSpot";
  std::string minimap = "Minimap";
};

// The match controller made (nullptr when the template has none).
RoomController* setUpMatchLevel(sf::Device& device, const MatchLevelTemplates& templates = {});

// "TeamANormal1" .. "TeamANormal8" style names: the prefix and one digit 1..8 next.
bool isNormalSpawnName(const std::string& name, const std::string& prefix);

}  // namespace sitefall
