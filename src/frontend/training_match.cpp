#include "frontend/training_match.h"

#include "frontend/match_level_setup.h"
#include "frontend/training_level.h"
#include "hud/room_ui.h"
#include "match/room_controller.h"
#include "match/scoreboard.h"
#include "platform/runtime/services.h"
#include "player/player_network.h"
#include "shared/net_access.h"
#include "shared/pref_keys.h"

namespace sitefall {

RoomController* TrainingMatch::controller() const { return rc_.get(); }

void TrainingMatch::onStart() {
  // The last level's bomb round went with its match controller (RoomController clears it).
  TrainingService::of(device()).begin(room);
}

void TrainingMatch::onJoinedRoom() {
  sf::Device& d = device();
  sf::NetworkClient* c = net(d);
  TrainingService* service = d.system<TrainingService>();
  if (!c || !c->currentRoom() || !service || c->currentRoom()->name() != service->roomName() || rc_) return;
  // As the menu controller does before a map loads: the match controller's start resumes the
  // messages, so none is handled before it is there.
  sf::prefs(d).setString(prefkeys::JoinPlayerName, c->localPlayer().nickName());
  c->setMessageQueueRunning(false);
  RoomController* rc = setUpMatchLevel(d);
  rc_ = rc;
  if (!rc || !spawnPoint) return;
  const std::vector<sf::Transform*> only(8, spawnPoint);
  if (team == 1) {
    rc->teamASpawnPoints = only;
    rc->teamANormalPoints = only;
  } else {
    rc->teamBSpawnPoints = only;
    rc->teamBNormalPoints = only;
  }
}

void TrainingMatch::onUpdate() {
  RoomController* rc = rc_.get();
  if (!rc) return;
  // The scoreboard opens with the team choice; the level chooses for the player.
  if (!teamChosen_ && rc->doneSetup && rc->sb && rc->showScoreBoard) {
    rc->sb->ChooseTeam(team);
    teamChosen_ = true;
  }
  if (PlayerNetwork* me = rc->ourPlayer.get(); me && !me->gameObject().compareTag("Player"))
    me->gameObject().setTag("Player");
  // The HUD's canvas ("Canvas", with the touch controls) is what the win panel replaces.
  if (LevelManager* lm = levelManager.get(); lm && !lm->Mobilinput && rc->getComponent<RoomUI>())
    if (sf::GameObject* hud = device().find("Canvas")) lm->Mobilinput = hud;
}

}  // namespace sitefall
