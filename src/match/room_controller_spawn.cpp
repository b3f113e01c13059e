// Spawning, the respawn countdown, the buy and shield countdowns, and the overview camera
// while the local player is not spawned.

#include <algorithm>
#include <cmath>

#include "match/buy_menu.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "player/fps_mouse_look.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// One name serves both start and stop, so a stop reaches the very coroutine that was started.
constexpr const char* kRespawnCountdown = "RespawnCountdown";
constexpr const char* kPlantedBomb = "C4n(Clone)";
constexpr const char* kBombBox = "C4Box(Clone)";
// Bomb mode draws from the first seven points of each list.
constexpr int kNormalPointDraw = 7;
}  // namespace

// Clears ourPlayer after the object is destroyed, so a second call returns at once and no later
// code follows a dead pointer.
void RoomController::destroyOurPlayer() {
  if (!ourPlayer) return;
  sf::GameObject& object = ourPlayer->gameObject();
  sf::NetworkClient* client = net(device());
  // The network destroy comes first. The local destroy is the fallback when there is no client or
  // the client reports failure.
  if (!client || !client->destroy(&object)) device().destroy(&object);
  ourPlayer = nullptr;
}

void RoomController::showOverviewCamera() {
  if (!welcomeCamera) return;
  welcomeCamera->transform().setPositionAndRotation(defaultCamPos, defaultCamRot);
  welcomeCamera->setActive(true);
}

// Looks the clip up before touching the source, so a missing clip leaves whatever is playing
// undisturbed, even with stopFirst.
void RoomController::playOn(sf::Ref<sf::AudioSource>& source, const std::string& clipName, bool stopFirst) {
  if (!source) return;
  auto* audio = device().system<sf::AudioSystem>();
  sf::AudioClipRef c = audio ? audio->clip(clipName) : nullptr;
  if (!c) return;
  if (stopFirst) source->stop();
  source->setClip(c);
  source->play();
}

void RoomController::resetHudBombProgress() {
  if (resetBombProgress) resetBombProgress();
}

// The sign of team selects the case. Zero or more is a team change, where 0 means the spectators;
// a negative value is a death and carries the killer's playerID, so -7 means killed by player 7.
// On a death ourPlayer is kept until SpawnPlayer replaces it, because the camera still needs its
// position.
void RoomController::PrepareRespawn(int team, bool switched) {
  sf::NetworkClient* client = net(device());

  if (switched) {
    showScoreBoard = showBuyMenu = showOptions = false;
  } else {
    playOn(VeltraxX, KillNormalDie, true);
    if (bm) bm->ResetSelectedWeapons();
  }

  if (team >= 0) {
    meTeam = team;
    destroyOurPlayer();
    showOverviewCamera();
    if (client && client->inRoom()) {
      // In bomb mode a joiner is published with PlayerHP -1, so he counts as not alive until he
      // spawns; the scoreboard puts a star beside a value below 1.
      if (currentGameMode == props::ModeBomb) {
        client->setPlayerProperties(client->localPlayer(), {{props::Team, team}, {props::PlayerHP, -1}});
        client->setRoomProperties(
            {{props::HowPlayer, static_cast<int>(teamAPlayers.size() + teamBPlayers.size())}});
        // From here BombSpectating calls followTeamMate on each pass, until SpawnPlayer clears the
        // flag.
        StartFollow = true;
      } else {
        client->setPlayerProperties(client->localPlayer(), {{props::Team, team}});
      }
    }
  } else {
    const int killer = -team;
    if (currentGameMode == props::ModeTeam || currentGameMode == props::ModeFreeForAll) {
      sf::Transform* target = nullptr;
      // Going from the back lets dead entries be erased without shifting the ones still to be
      // visited.
      for (size_t i = otherPlayers.size(); i-- > 0;) {
        if (!otherPlayers[i]) {
          otherPlayers.erase(otherPlayers.begin() + static_cast<long>(i));
          continue;
        }
        // Walking backwards, the last match found is the lowest index.
        if (otherPlayers[i]->playerID == killer && otherPlayers[i]->playerAudio)
          target = &otherPlayers[i]->playerAudio->transform();
      }
      // The camera starts where the player died. If the killer was not found it looks at the
      // player's own audio object instead.
      if (ourPlayer && welcomeCamera) {
        welcomeCamera->transform().setPosition(ourPlayer->transform().position());
        if (!target && ourPlayer->playerAudio) target = &ourPlayer->playerAudio->transform();
      }
      if (welcomeCamera) welcomeCamera->setActive(true);
      if (cameraMouseLook) cameraMouseLook->AssignTarget(target);
    } else if (welcomeCamera) {
      welcomeCamera->setActive(true);
    }
  }

  // A countdown starts only at status 0. In bomb mode with two or more players in the teams none
  // starts here, and the player goes on watching.
  if (currentGameStatus == 0) {
    if (currentGameMode == props::ModeTeam || currentGameMode == props::ModeFreeForAll)
      StartRespawnCountdown();
    else if (currentGameMode == props::ModeBomb && teamAPlayers.size() + teamBPlayers.size() <= 1)
      // With at most one other player there is no round to be late for. Otherwise a joiner
      // watches until the next round and does not count for this one's end.
      StartRespawnCountdown();
  }

  if (switched) JoinedTeam(team);
}

void RoomController::JoinedTeam(int team) {
  // In a room the master posts the notice when it sees the team change (postTeamNotice).
  if (net(device()) && net(device())->inRoom()) return;
  const GameSettings& gs = settings(device());
  const std::string right = team == 1 ? gs.teamAName : team == 2 ? gs.teamBName : std::string("Spectators");
  const int rightRef = team == 1 || team == 2 ? team : 0;
  PostActivityRemote("", localNickName() + (xml ? xml->button(73) : std::string()), right, 0, rightRef);
}

// Takes the team from the given player's own properties and not from meTeam, so it works for
// whichever player changed. Every client in the room gets the line, the sender included. Without
// the text table the middle part is the bare nickname.
void RoomController::postTeamNotice(const sf::NetPlayer& player) {
  const GameSettings& gs = settings(device());
  const int team = props::team(player.customProperties());
  const std::string right = team == 1 ? gs.teamAName : team == 2 ? gs.teamBName : std::string("Spectators");
  const int rightRef = team == 1 || team == 2 ? team : 0;
  const std::string middle = player.nickName() + (xml ? xml->button(73) : std::string());
  if (auto* view = getComponent<sf::NetworkView>())
    view->rpc("PostActivityRemote", sf::RpcTarget::All, {std::string(), middle, right, 0, rightRef});
}

// Stops a running countdown first. Two at once would both lower currentRespawnTime and would each
// spawn a player.
void RoomController::StartRespawnCountdown() {
  stopCoroutine(kRespawnCountdown);
  startCoroutine(kRespawnCountdown, RespawnCountdown());
}

void RoomController::StopRespawnCountdown() { stopCoroutine(kRespawnCountdown); }

// The team is read when the wait ends, not when it starts, so a change made during the countdown
// decides where the player appears.
sf::Task RoomController::RespawnCountdown() {
  auto localTeam = [this] {
    sf::NetworkClient* client = net(device());
    return client ? client->localPlayer().customProperties().getInt(props::Team, 0) : 0;
  };
  // With fewer than two players in the teams the counter is skipped and the spawn follows after
  // half a second.
  if (teamAPlayers.size() + teamBPlayers.size() < 2) {
    co_await sf::wait::seconds(0.5f);
    SpawnPlayer(localTeam());
    co_return;
  }
  // The spawn comes when the counter reaches 1, so the wait is one second less than
  // waitBeforeRespawn: from 5 it goes to 4, 3, 2 and 1 with a one second pause after each step,
  // four seconds in all. A setting of 1 or less spawns at once.
  currentRespawnTime = waitBeforeRespawn;
  for (;;) {
    if (currentRespawnTime <= 1) {
      SpawnPlayer(localTeam());
      co_return;
    }
    --currentRespawnTime;
    co_await sf::wait::seconds(1.0f);
  }
}

// Returns null when the chosen index has no point in the list; SpawnPlayer then keeps the overview
// camera.
sf::Transform* RoomController::pickSpawnPoint(int team) {
  GameSettings& gs = settings(device());
  sf::Random& rnd = device().random();
  auto at = [](const std::vector<sf::Transform*>& list, int i) -> sf::Transform* {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
  };
  if (currentGameMode == props::ModeTeam) {
    const auto& list = team == 1 ? teamASpawnPoints : teamBSpawnPoints;
    // The last point of the list is never used.
    return at(list, rnd.range(0, static_cast<int>(list.size()) - 1));
  }
  if (currentGameMode == props::ModeBomb) {
    if (gs.randomA.empty()) gs.randomA.assign(8, 0);
    int index = 0;
    // The loop draws only while index equals the stored value. With 0 stored it repeats until it
    // gets 1 to 6; with 4 stored, index 0 already differs and point 0 is taken without a draw.
    if (team == 1) {
      while (index == gs.randomA[0]) index = rnd.range(0, kNormalPointDraw);
      gs.randomA[0] = index;
      return at(teamANormalPoints, index);
    }
    // Draws again while the result is 0, at most eight times, so the loop is bounded and point 0
    // remains possible but rare.
    for (int draw = 0; draw < 8 && index == 0; ++draw) index = rnd.range(0, kNormalPointDraw);
    return at(teamBNormalPoints, index);
  }
  // Free for all: |r| for r in [2 - n, n - 2) over the combined list.
  const int n = static_cast<int>(teamASpawnPoints.size() + teamBSpawnPoints.size());
  // With n = 10, r runs from -8 to 7 and the index from 0 to 8, so the last point, 9, is not
  // drawn. Indices 1 to 7 each come from two values of r, while 0 and 8 come from one and are half
  // as likely.
  const int index = std::abs(rnd.range(2 - n, n - 2));
  const int sizeA = static_cast<int>(teamASpawnPoints.size());
  // The index runs on from the first list into the second: with sizeA 6, index 7 is the second
  // point of teamBSpawnPoints.
  return index < sizeA ? at(teamASpawnPoints, index) : at(teamBSpawnPoints, index - sizeA);
}

// Replaces the local player in a fixed order: remove the old one, reset the state, create the new
// one, publish the team. Any team other than 1 or 2 is treated as spectator.
void RoomController::SpawnPlayer(int team) {
  GameSettings& gs = settings(device());
  sf::NetworkClient* client = net(device());

  destroyOurPlayer();
  SoundBas = 0;
  // The new player starts with no fire, aim or throw request left over from the last one.
  gs.mobileFiring = gs.mobileAiming = gs.grenadeShoot = gs.flashShoot = false;

  // Each spawn in bomb mode wipes what the last round left: the bomb objects, the bomb flags, the
  // winner and the spectating flags. Clearing FollowCamera also lets followTeamMate choose a new
  // target later.
  if (currentGameMode == props::ModeBomb) {
    if (sf::GameObject* bomb = device().find(kPlantedBomb)) {
      device().destroy(bomb);
      gs.C4on = false;
    }
    if (sf::GameObject* box = device().find(kBombBox)) device().destroy(box);
    DiffuseCreateUI = C4XTag = StartFollow = FollowCamera = C4Tag = DiffuseTag = false;
    gs.C4CreateUI = gs.mobileFiring = gs.mobileCrounch = gs.C4on = gs.Diffuse = gs.C4idle = gs.AnimOn = gs.TimeOff =
        gs.C4Diffuse = false;
    // Stays true if no player is created; a successful spawn sets it to false further down.
    gs.MoveOn = true;
    gs.WinTeam = "";
    CashOn = false;
    resetHudBombProgress();
  }

  if (team != 1 && team != 2) {
    showOverviewCamera();
    if (cameraMouseLook) cameraMouseLook->AssignTarget(nullptr);
    team = 0;
  } else {
    sf::Transform* point = pickSpawnPoint(team);
    sf::GameObject* spawned = nullptr;
    if (!point) {
      // A map without enough spawn points for this mode: stay on the overview camera.
      device().log().warning("No spawn point for team " + std::to_string(team) + " in " + currentGameMode);
    } else if (client && client->inRoom()) {
      spawned = client->instantiate(playerTemplate, point->position(), point->rotation(), 0);
    }
    if (spawned) {
      ourPlayer = spawned->getComponent<PlayerNetwork>();
      if (bm) bm->lastSelectedWeapon = 1;
      if (welcomeCamera) welcomeCamera->setActive(false);
      // Timers from an earlier life are stopped first, otherwise old and new would count the same
      // field down together.
      stopCoroutine("PurchaseTimer");
      startCoroutine("PurchaseTimer", PurchaseTimer());
      stopCoroutine("ShieldTimer");
      startCoroutine("ShieldTimer", ShieldTimer());
      gs.MoveOn = false;
    }
  }

  if (client && client->inRoom()) {
    const sf::Properties& mine = client->localPlayer().customProperties();
    // A missing property is published even when the team is 0; an equal one is not sent again.
    if (!mine.has(props::Team) || mine.getInt(props::Team) != team)
      client->setPlayerProperties(client->localPlayer(), {{props::Team, team}});
  }
  // -1 means no countdown is running. Scoreboard::CanJoin refuses a team change at any other
  // value.
  currentRespawnTime = -1;
}

// With buyTimeWithoutLimit set the value stands still but the loop keeps waking each second, so
// counting resumes from the same number once the limit returns.
sf::Task RoomController::PurchaseTimer() {
  timeToPurchase = 15;
  while (timeToPurchase > 0) {
    co_await sf::wait::seconds(1.0f);
    if (!buyTimeWithoutLimit) --timeToPurchase;
  }
}

sf::Task RoomController::ShieldTimer() {
  timeToShield = 6;
  while (timeToShield > 0) {
    co_await sf::wait::seconds(1.0f);
    --timeToShield;
  }
}

// Turns a nickname from FollowCam into a camera target by asking the room for the owner of each
// player object. FollowCamera acts as a latch: once a name has matched, later calls return early
// until SpawnPlayer clears it. An empty list still shows the overview, because that test comes
// before the latch.
void RoomController::followTeamMate() {
  if (FollowCam.empty() || otherPlayers.empty()) {
    showOverviewCamera();
    return;
  }
  if (FollowCamera) return;
  // An index past the end leaves the camera as it is.
  if (followCamIndex < 0 || static_cast<size_t>(followCamIndex) >= FollowCam.size()) return;
  const std::string& wanted = FollowCam[static_cast<size_t>(followCamIndex)];
  for (size_t i = otherPlayers.size(); i-- > 0;) {
    if (!otherPlayers[i]) {
      otherPlayers.erase(otherPlayers.begin() + static_cast<long>(i));
      continue;
    }
    const sf::NetPlayer* owner = nullptr;
    if (sf::NetworkClient* client = net(device()); client && client->currentRoom())
      owner = client->currentRoom()->player(otherPlayers[i]->playerID);
    if (owner && owner->nickName() == wanted) {
      FollowCamera = true;
      if (cameraMouseLook && otherPlayers[i]->playerAudio)
        cameraMouseLook->AssignTarget(&otherPlayers[i]->playerAudio->transform());
      return;
    }
  }
}

// Keeps FollowCam in step with the living team mates. Names are added at the end and removed
// singly instead of rebuilding the list, so the order that followCamIndex refers to survives from
// call to call. The local player's saved name is never added.
void RoomController::BombSpectating() {
  const std::vector<sf::NetPlayerRef>* team = meTeam == 1 ? &teamAPlayers : meTeam == 2 ? &teamBPlayers : nullptr;
  if (team) {
    if (team->empty()) {
      FollowCam.clear();
    } else {
      const std::string me = sf::prefs(device()).getString(playerNameJoinPrefsName);
      for (sf::NetPlayerRef ref : *team) {
        const sf::NetPlayer* p = player(ref);
        if (!p) continue;
        const std::string& name = p->nickName();
        auto it = std::find(FollowCam.begin(), FollowCam.end(), name);
        if (props::aliveForSpectating(p->customProperties())) {
          if (it == FollowCam.end() && name != me) FollowCam.push_back(name);
        } else if (it != FollowCam.end()) {
          FollowCam.erase(it);
        }
      }
    }
  }
  // Two ways lead to spectating: the local player was killed, or he joined and waits for a spawn.
  // If both hold, the second call is harmless, since it meets the latch or shows the same overview
  // again.
  if (ourPlayer && ourPlayer->playerKilled) followTeamMate();
  if (StartFollow) followTeamMate();
}

}  // namespace sitefall
