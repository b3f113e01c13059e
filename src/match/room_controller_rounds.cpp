// The round clock, the master's decisions (time-outs, eliminations, kill limits), the
// restarts and pauses, and every client's reaction to the room's property changes.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/room_controller.h"
#include "platform/math/math.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
constexpr const char* kPlantedBomb = "C4n(Clone)";
constexpr const char* kResetKillsDeaths = "ResetPlayersKillsDeaths";
constexpr int kRoundsToWin = 12;
// The status of a bomb round that ended without a winner (both teams fell at once). The
// result shows like any other and is followed by a new round in which everybody respawns.
constexpr int kRoundDraw = 3;
// Restart's "winner" for a round that ends as the second side arrives.
constexpr int kRoundOpening = -1;

std::string clockText(float secondsLeft) {
  const int s = std::max(0, static_cast<int>(std::ceil(secondsLeft)));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", (s / 60) % 60, s % 60);
  return text;
}

// Tenths of a second since the reference time, rounded halves to even.
float elapsedTenths(float clock, float reference) { return sf::mathf::roundHalfEven((clock - reference) * 10.0f); }
}  // namespace

float RoomController::serviceClock() const {
  sf::NetworkClient* client = net(device());
  return client ? static_cast<float>(client->time()) : 0.0f;
}

void RoomController::updateRoundClock() {
  const float e = elapsedTenths(serviceClock(), referenceTime);
  currentRoundTime = roundDuration - e / 10.0f;
  const int s = static_cast<int>(std::ceil(currentRoundTime));
  seconds = static_cast<float>(s % 60);
  minutes = static_cast<float>((s / 60) % 60);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes), static_cast<int>(seconds));
  roundTimeString = text;
}

std::string RoomController::pickCarrier() {
  if (teamBPlayers.empty()) return {};
  const int pick = device().random().range(0, static_cast<int>(teamBPlayers.size()));
  const sf::NetPlayer* p = player(teamBPlayers[static_cast<size_t>(pick)]);
  return p ? p->nickName() : std::string();
}

void RoomController::GetTeamScores() {
  sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!room) return;
  const sf::Properties& rp = room->customProperties();
  teamAScore = rp.getInt(props::TeamAScore);
  teamBScore = rp.getInt(props::TeamBScore);
  if (currentGameMode == props::ModeBomb) {
    teamANormalScore = rp.getInt(props::TeamANormalScore);
    teamBNormalScore = rp.getInt(props::TeamBNormalScore);
  }
}

void RoomController::ResetGameStatus(int statusIndex, sf::NetPlayerRef wp) {
  sf::NetworkClient* client = net(device());
  if (!client || !client->inRoom()) return;
  referenceTime = serviceClock();
  howPlayer = static_cast<int>(teamAPlayers.size() + teamBPlayers.size());
  sf::Properties table{{props::ReferenceTime, referenceTime},
                       {props::HowPlayer, howPlayer},
                       {props::GameStatus, statusIndex}};
  if (statusIndex == 0 && currentGameMode != props::ModeBomb) {
    table.set(props::TeamAScore, 0);
    table.set(props::TeamBScore, 0);
  }
  if (wp.actorNumber != 0)
    table.set(props::WinningPlayer, wp);
  else
    table.set(props::WinningPlayer, std::monostate{});
  client->setRoomProperties(table);
}

void RoomController::StartRestart(int Who, float delay) { startCoroutine("Restart", Restart(Who, delay)); }

sf::Task RoomController::Restart(int Who, float delay) {
  co_await sf::wait::seconds(delay);
  sf::NetworkClient* client = net(device());
  if (!client || !client->currentRoom()) co_return;
  scoreToAddTmp = "";
  sf::Properties table;
  if (Who == 1 || Who == 2) {
    const char* key = Who == 1 ? props::TeamANormalScore : props::TeamBNormalScore;
    table.set(key, client->currentRoom()->customProperties().getInt(key, 0) + 1);
    client->setRoomProperties(table);
    if (ourPlayer) {
      if (Who == 1)
        ourPlayer->WonCounter();
      else
        ourPlayer->WonTeror();
    }
  }
  if (Who == kRoundOpening) client->setRoomProperties({{props::RoundOpening, true}});
  ResetGameStatus(Who == kRoundOpening || (Who == 0 && currentGameMode == props::ModeBomb) ? kRoundDraw : Who, {});
  co_await sf::wait::seconds(4.75f);
  client = net(device());
  if (!client || !client->inRoom()) co_return;
  GameSettings& gs = settings(device());
  const std::string carrier = pickCarrier();
  gs.C4Who = carrier;
  C4WHO = carrier;
  table.set(props::C4Who, carrier);
  table.set(props::GameStatus, 0);
  table.set(props::RoundOpening, false);
  client->setRoomProperties(table);
  gs.randomA.assign(8, 0);
}

void RoomController::StartResetPlayersKillsDeaths() {
  stopCoroutine(kResetKillsDeaths);
  startCoroutine(kResetKillsDeaths, ResetPlayersKillsDeaths());
}

sf::Task RoomController::ResetPlayersKillsDeaths() {
  auto room = [this] {
    sf::NetworkClient* client = net(device());
    return client ? client->currentRoom() : nullptr;
  };
  while (!room() || room()->players().empty()) co_await sf::wait::frame();
  sf::NetworkClient* client = net(device());
  for (const sf::NetPlayer* p : room()->players())
    client->setPlayerProperties(p->actorNumber(), {{props::Kills, 0}, {props::Deaths, 0}});
}

void RoomController::roundsFixedStep() {
  GameSettings& gs = settings(device());
  sf::NetworkClient* client = net(device());
  const bool master = client && client->isMasterClient();
  const bool bombMode = currentGameMode == props::ModeBomb;
  const bool timedMode = currentGameMode == props::ModeTeam || currentGameMode == props::ModeFreeForAll;

  if (currentGameStatus == 0) {
    if (!bombMode || (!gs.C4on && !gs.TimeOff)) updateRoundClock();
    if (master) {
      if (currentRoundTime < 1 && serviceClock() > 0 && referenceTime > 0) {
        if (currentGameMode == props::ModeTeam) {
          GetTeamScores();
          const int result = teamAScore < teamBScore ? 2 : teamBScore < teamAScore ? 1 : 3;
          ResetGameStatus(result, {});
        } else if (currentGameMode == props::ModeFreeForAll) {
          RefreshPlayerList();
          ResetGameStatus(3, teamAPlayers.empty() ? sf::NetPlayerRef{} : teamAPlayers.front());
        } else if (bombMode && !gs.TimeOff) {
          gs.TimeOff = true;
          StartRestart(1, 1.0f);
        }
      } else if (gs.WinTeam == "Counter" && bombMode && !gs.TimeOff) {
        gs.TimeOff = true;
        if (sf::GameObject* bomb = device().find(kPlantedBomb)) device().destroy(bomb);
        StartRestart(1, 3.0f);
      } else if (gs.WinTeam == "Terorist" && bombMode && !gs.TimeOff) {
        gs.TimeOff = true;
        StartRestart(2, 3.0f);
      } else {
        // A reference below 1 counts as missing; rewriting it only helps once the service
        // clock itself has passed 1 s (a fresh service starts its clock at 0).
        if (referenceTime < 1 && serviceClock() >= 1) {
          referenceTime = serviceClock();
          client->setRoomProperties({{props::ReferenceTime, referenceTime}});
          device().log().info("Reference time missing, setting it again");
        }
        if (bombMode && !teamBPlayers.empty() && C4WHO.empty()) {
          const std::string carrier = pickCarrier();
          gs.C4Who = carrier;
          C4WHO = carrier;
          client->setRoomProperties({{props::C4Who, carrier}});
          device().log().info("C4 Who missing, setting it again");
        }
      }
    }
  } else if (timedMode) {
    // The result is shown for a short pause, then the master starts a new match.
    currentRoundTime = 5.0f - elapsedTenths(serviceClock(), referenceTime) / 10.0f;
    // The clock counts the pause down rather than going blank.
    roundTimeString = clockText(currentRoundTime);
    if (master && currentRoundTime < 1) {
      ResetGameStatus(0, {});
      SoundBas = 0;
    }
  }

  if (bombMode) {
    BombSpectating();
    RoundWinBonus();
  }
}

void RoomController::onRoomPropertiesChanged(const sf::Properties&) {
  GameSettings& gs = settings(device());
  sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!room) return;
  const sf::Properties& rp = room->customProperties();

  // 1.-3. The copies (the scores with the mode as it was before this change).
  GetTeamScores();
  referenceTime = props::referenceTime(rp);
  currentGameStatus = props::gameStatus(rp);
  currentGameMode = props::gameMode(rp);
  const bool bombMode = currentGameMode == props::ModeBomb;
  if (bombMode) {
    C4WHO = props::c4Who(rp);
    howPlayer = props::howPlayer(rp);
    gs.C4Who = C4WHO;
  }

  // 4. Elimination, decided by the master.
  if (client->isMasterClient() && bombMode && !teamAPlayers.empty() && !teamBPlayers.empty() &&
      gs.WinTeam != "Terorist" && gs.WinTeam != "Counter" && !gs.TimeOff &&
      !(teamANormalScore == 0 && teamBNormalScore == 0 && currentRoundTime > 233)) {
    // Players waiting for the next round (a team picked mid-round, no health yet) are not in
    // this one: they neither keep their side alive nor count it out. While a side has nobody
    // in the round, nobody is eliminated.
    struct Side {
      bool inRound = false, alive = false;
    };
    auto side = [this](const std::vector<sf::NetPlayerRef>& team) {
      Side out;
      for (sf::NetPlayerRef ref : team) {
        const sf::NetPlayer* p = player(ref);
        if (!p || props::waitingForRound(p->customProperties())) continue;
        out.inRound = true;
        out.alive = out.alive || props::aliveForRoundEnd(p->customProperties());
      }
      return out;
    };
    const Side a = side(teamAPlayers), b = side(teamBPlayers);
    const bool contested = a.inRound && b.inRound;
    const bool deadA = contested && !a.alive, deadB = contested && !b.alive;
    int winner = -1;
    if (a.inRound != b.inRound && currentRoundTime < roundDuration - 3) {
      // A side nobody played this round has got players: the round had no contest, so it ends
      // without a winner and the next one is played by both sides. (In a round's first seconds
      // the players of a new round are still getting their health.)
      gs.TimeOff = true;
      StartRestart(kRoundOpening, 1.0f);
    }
    if (deadA && !deadB) {
      if (gs.C4on) {
        if (sf::GameObject* bomb = device().find(kPlantedBomb)) {
          device().destroy(bomb);
          gs.C4on = false;
        }
      }
      winner = 2;
    } else if (!deadA && deadB && !gs.C4on) {
      winner = 1;
    } else if (deadA && deadB) {
      winner = 0;
    }
    if (winner >= 0) {
      gs.TimeOff = true;
      StartRestart(winner, 3.0f);
    }
  }

  // 5.
  if (rp.has(props::KillLimit)) currentKillLimit = props::killLimit(rp);
  winningPlayer = props::winningPlayer(rp);

  // 6. React to the status.
  const int s = currentGameStatus;
  const bool timedMode = currentGameMode == props::ModeTeam || currentGameMode == props::ModeFreeForAll;
  bool respawn = false;
  if (s == 1 || s == 2 || (s == 3 && (timedMode || bombMode))) {
    StopRespawnCountdown();
    if (previousGameStatus != s) {
      destroyOurPlayer();
      showOverviewCamera();
      showScoreBoard = false;
      if (winningPlayer.actorNumber != 0 && winningPlayer.actorNumber == client->localPlayer().actorNumber())
        startCoroutine("AddCashDelayed", AddCashDelayed());
      previousGameStatus = s;
    }
  } else if (s == 0 && previousGameStatus != 0 && timedMode) {
    if (client->isMasterClient()) StartResetPlayersKillsDeaths();
    respawn = true;
  } else if (s == 0 && previousGameStatus >= 1 && bombMode) {
    if ((teamANormalScore >= kRoundsToWin || teamBNormalScore >= kRoundsToWin) && client->isMasterClient()) {
      // The match is over: the master writes the reset (scores and the carrier are its alone).
      const std::string carrier = pickCarrier();
      gs.C4Who = carrier;
      C4WHO = carrier;
      client->setRoomProperties({{props::TeamANormalScore, 0},
                                 {props::TeamBNormalScore, 0},
                                 {props::TeamAScore, 0},
                                 {props::TeamBScore, 0},
                                 {props::C4Who, carrier}});
      StartResetPlayersKillsDeaths();
    }
    respawn = true;
  }
  if (respawn) {
    const sf::Properties& mine = client->localPlayer().customProperties();
    if (mine.has(props::Team)) {
      ourTeam = mine.getInt(props::Team);
      gs.ourTeam = ourTeam;
      if (ourTeam == 1 || ourTeam == 2) SpawnPlayer(ourTeam);
    }
    previousGameStatus = 0;
  }
}

void RoomController::CheckKillLimit() {
  sf::NetworkClient* client = net(device());
  if (!client || !client->isMasterClient() || currentGameMode != props::ModeFreeForAll) return;
  // Without a positive limit (a room created without "KillLimit") nobody wins by kills.
  if (currentGameStatus != 0 || teamAPlayers.empty() || currentKillLimit <= 0) return;
  if (serviceClock() - referenceTime <= 15.0f) return;
  const sf::NetPlayer* leader = player(teamAPlayers.front());
  if (leader && props::kills(leader->customProperties()) >= currentKillLimit)
    ResetGameStatus(3, teamAPlayers.front());
}

}  // namespace sitefall
