#pragma once
// The match of a training level: on start it asks the offline service (training_service.h)
// for a room of the level's own, and once the room is joined it sets the level up as the menu
// controller sets up a room's map (match controller, grenade spots, spawn lists), puts the
// player on the level's team, and lets the real match run: the first-person player with its
// weapons, the crosshair and HUD, and the level's bots. A level may put its player at a spawn
// point of its own (every spawn list of the player's side then holds that point only).

#include <string>

#include "frontend/training_service.h"
#include "platform/core/component.h"
#include "platform/net/network.h"

namespace sitefall {

class LevelManager;
class RoomController;

class TrainingMatch : public sf::Behaviour, public sf::NetworkCallbacks {
 public:
  TrainingRoom room;
  int team = 1;
  sf::Transform* spawnPoint = nullptr;
  sf::Ref<LevelManager> levelManager;

  RoomController* controller() const;
  bool teamChosen() const { return teamChosen_; }

 protected:
  void onStart() override;
  void onUpdate() override;
  void onJoinedRoom() override;

 private:
  sf::Ref<RoomController> rc_;
  bool teamChosen_ = false;
};

}  // namespace sitefall
