#pragma once
// The match controller: one per match, on the match-controller object of the map scene. It
// keeps the player registry (team lists and spectator names), copies of the room properties,
// the local player's cash and the activity reports, the window flags, and publishes itself in
// the shared state. The master client writes the room's initial state at its start.

#include <functional>
#include <string>
#include <vector>

#include "match/action_report.h"
#include "match/room_bots.h"
#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/net/network.h"
#include "player/match_hooks.h"
#include "shared/masked_int.h"

namespace sitefall {

class OptionsSettings;
class Scoreboard;
class BuyMenu;
class xmlReader;
class FPSMouseLook;
class PlayerNetwork;

class RoomController : public sf::Behaviour, public sf::NetworkCallbacks, public MatchHooks {
 public:
  static constexpr int kViewId = 100;

  // Design-time fields.
  std::string playerTemplate = "Player";
  sf::Ref<sf::GameObject> welcomeCamera;
  std::vector<sf::Ref<sf::GameObject>> C4BoxFD;
  // Sound clips by name in the device's clip registry.
  std::string cashRegisterSound = "cash_register";
  std::string ctWin = "ctWin", tWin = "tWin";
  std::string headShot = "headShot", killingSpree = "killingSpree", DoubleKill = "DoubleKill",
              Hattrick = "Hattrick", Unstoppable = "Unstoppable", MonsterKill = "MonsterKill", MegaKill = "MegaKill",
              UltraKill = "UltraKill", GodLike = "GodLike";
  std::string KillNormalDie = "hit";
  std::string bombDisarm = "bomb_disarm";
  std::string Diffuse = "Diffuse", DiffuseTake = "DiffuseTake";
  // Cash and purchase sounds; the announcer (kill words, death, defuse). Either may be absent.
  sf::Ref<sf::AudioSource> audioSource, VeltraxX;

  // Spawn points (filled by the level set-up).
  std::vector<sf::Transform*> teamANormalPoints, teamBNormalPoints, teamASpawnPoints, teamBSpawnPoints;

  // Player registry.
  std::vector<sf::NetPlayerRef> teamAPlayers, teamBPlayers;
  std::string spectatorNames;
  std::vector<std::string> FollowCam;

  // Windows and local flags.
  bool showScoreBoard = false, showBuyMenu = false, showOptions = false;
  bool leavingRoom = false;
  // The master's bots in the room (match/room_bots.h).
  RoomBots roomBots;
  bool eneteredGrenadeSpot = false;
  bool StartFollow = false, FollowCamera = false;
  bool C4Tag = false, DiffuseTag = false, C4XTag = false;
  bool DiffuseCreateUI = false;
  bool CashOn = false;

  sf::Ref<PlayerNetwork> ourPlayer;
  std::vector<sf::Ref<PlayerNetwork>> otherPlayers;
  sf::Transform* welcomeCameraTransform = nullptr;
  sf::Vec3 defaultCamPos;
  sf::Quat defaultCamRot;

  float distance = 0;
  float redScreenFade = 0, hitTopFade = 0, hitBottomFade = 0, hitLeftFade = 0, hitRightFade = 0;
  bool doingHitDetector = false;

  // Frames-per-second measurement.
  float updateInterval = 1.0f;
  float accum = 0;
  int frames = 0;
  float timeleft = 0;

  // Copies of room properties.
  float roundDuration = 0;
  float referenceTime = 0;
  std::string C4WHO;
  int howPlayer = 0;
  float currentRoundTime = 0;
  float seconds = 0, minutes = 0;
  std::string roundTimeString;
  int teamAScore = 0, teamBScore = 0, teamANormalScore = 0, teamBNormalScore = 0;
  int ourTeam = 0;
  int meTeam = 0;
  std::string currentGameMode;
  int currentRespawnTime = -1;
  int currentGameStatus = 0, previousGameStatus = 0;
  int currentKillLimit = -1;
  sf::NetPlayerRef winningPlayer;

  // Cash and its display.
  MaskedInt totalCash;
  int currentHP = 0;
  std::string scoreToAddTmp = "+ 100";
  std::string KilledAddTmp;
  sf::Color currentAddingCashColor, currentKilledColor, currentKilledOutColor, currentTotalCashColor;
  sf::Color addingColor{0, 1, 0, 0.75f};
  sf::Color substractingColor{1, 0.71f, 0.109f, 0.75f};
  sf::Color KillingSpreeColor{0.28235295f, 0.28235295f, 0.28235295f, 1};
  sf::Color HeadShotOut{0.76862746f, 0, 0, 1};
  // Where the cash and kill texts fade to: invisible (nothing shows before the first change).
  sf::Color addingColorFadeTo{0, 1, 0, 0}, addingColorKillTo{1, 1, 1, 0};

  bool doneSetup = false;
  int waitBeforeRespawn = 6;
  bool addingKillCash = false;
  std::vector<ActionReport> actionReports, actionWeaponsReports;

  // What the HUD on this object lends the controller: the HUD sits above the match and sets
  // these when it starts (unset: no chat input is open, no bomb progress to reset).
  std::function<bool()> chatInputOpen;
  std::function<void()> resetBombProgress;

  // Sibling behaviours, found at start.
  OptionsSettings* os = nullptr;
  Scoreboard* sb = nullptr;
  BuyMenu* bm = nullptr;
  xmlReader* xml = nullptr;
  FPSMouseLook* cameraMouseLook = nullptr;

  int timeToPurchase = 0, timeToShield = 0;
  // Set by a lesson that has no clock: the buy time does not run down while it is set.
  bool buyTimeWithoutLimit = false;
  int SoundBas = 0;
  // Which entry of FollowCam the dead local player watches in bomb mode (the overlay's
  // "CAMERA" button advances it and clears FollowCamera).
  int followCamIndex = 0;

  std::string languagesPrefsName = "SelectedLanguages";
  std::string playerNameJoinPrefsName = "JoinPlayerName";
  std::string startMoneyPrefsName = "StartMoney";

  // Operations.
  void RefreshPlayerList();
  static int SortPlayers(const sf::NetPlayer& a, const sf::NetPlayer& b);
  void RefreshPing();
  void ShowScoreboard();
  void OpenBuyMenu();
  int GetCash() const { return totalCash.get(); }
  void PostActivityRemote(const std::string& left, const std::string& middle, const std::string& right, int leftRef,
                          int rightRef);
  void PostActivityRemoteWeapons(const std::string& left, const std::string& middle, const std::string& right,
                                 int leftRef, int rightRef);

  // Spawning and respawn.
  void PrepareRespawn(int team, bool switched) override;
  void SpawnPlayer(int team);
  void JoinedTeam(int team);
  // Master: the notice that `player` chose a team, posted to everyone.
  void postTeamNotice(const sf::NetPlayer& player);
  void StartRespawnCountdown();
  void StopRespawnCountdown();

  // Rounds, scores and modes (master-only operations check nothing themselves).
  void GetTeamScores();
  void ResetGameStatus(int statusIndex, sf::NetPlayerRef wp);
  void StartRestart(int Who, float delay);
  void StartResetPlayersKillsDeaths();
  // The service clock in single precision, as the round clock uses it.
  float serviceClock() const;

  // Cash and feedback.
  void AddKillCash(int bodyPart) override;
  void SubstractCash(int type);
  void ReportKill(const std::string& killedName, const std::string& weaponName, int killedTeam);
  void DoHitDetector(int direction) override;
  void onRoomPropertiesChanged(const sf::Properties& changed) override;

  // The colour of a report colour reference: 1 team A, 2 team B, else the HUD colour.
  sf::Color ReportColor(int ref) const;
  // The player of a registry entry, or nullptr once it has left.
  const sf::NetPlayer* player(sf::NetPlayerRef ref) const;
  // The local player's nick name as the service knows it.
  std::string localNickName() const;

  // Service notifications.
  void onPlayerEntered(const sf::NetPlayer& player) override;
  void onPlayerLeft(const sf::NetPlayer& player) override;
  void onPlayerPropertiesChanged(const sf::NetPlayer& player, const sf::Properties& changed) override;
  void onLeftRoom() override;
  // The service went away mid-match (stopped, network lost): the match stops, "connection
  // lost" shows for kConnectionLostSeconds, then the left-room path leads to the menu.
  void onDisconnected(sf::DisconnectCause cause) override;
  static constexpr float kConnectionLostSeconds = 3.0f;
  bool connectionLost = false;

  // MatchHooks: what the players of this device ask of the match.
  sf::NetworkView* reportView() override;
  void setFollowDistance(float d) override { distance = d; }
  void addOtherPlayer(PlayerNetwork& player) override;
  int localTeam() const override { return ourTeam; }
  const std::string& gameMode() const override { return currentGameMode; }
  void setLocalInventory(BuyInventory* inventory, sf::GameObject* owner) override;
  BuyInventory* localInventory() const override;
  void refreshBuyLists() override;

 protected:
  void onStart() override;
  void onUpdate() override;
  void onFixedUpdate() override;
  void onDestroy() override;

 private:
  sf::Task StartSequence();
  sf::Task RespawnCountdown();
  sf::Task PurchaseTimer();
  sf::Task ShieldTimer();
  sf::Task Restart(int Who, float delay);
  sf::Task ResetPlayersKillsDeaths();
  sf::Task AddCashDelayed();
  sf::Task CashFade();
  sf::Task HitDetectorFade();
  sf::Task ConnectionLostSequence();
  void updateRoundClock();
  void roundsFixedStep();
  void BombSpectating();
  void RoundWinBonus();
  void CheckKillLimit();
  void followTeamMate();
  std::string pickCarrier();
  void destroyOurPlayer();
  void showOverviewCamera();
  void resetHudBombProgress();
  void startCashFade();
  void playOn(sf::Ref<sf::AudioSource>& source, const std::string& clipName, bool stopFirst);
  sf::Transform* pickSpawnPoint(int team);
  void ageReports(std::vector<ActionReport>& list, bool& updateFlag, float dt);
  template <class T>
  T* sibling() const {
    return gameObject().getComponent<T>();
  }
};

}  // namespace sitefall
