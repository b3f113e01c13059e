#pragma once
// The match controller: one per match, on the match-controller object of the map scene. It
// keeps the player registry (team lists and spectator names), copies of the room properties,
// the local player's cash and the activity reports, the window flags, and publishes itself in
// the shared state. The master client writes the room's initial state at its start.

#include <string>
#include <vector>

#include "match/action_report.h"
#include "platform/core/component.h"
#include "platform/net/network.h"
#include "shared/masked_int.h"

namespace sitefall {

class MultiplayerChat;
class OptionsSettings;
class Scoreboard;
class BuyMenu;
class RoomUI;
class xmlReader;
class FPSMouseLook;
class PlayerNetwork;

class RoomController : public sf::Behaviour, public sf::NetworkCallbacks {
 public:
  static constexpr int kViewId = 100;

  // Design-time fields.
  std::string playerTemplate = "Player";
  sf::Ref<sf::GameObject> welcomeCamera;
  std::vector<sf::Ref<sf::GameObject>> C4BoxFD;

  // Spawn points (filled by the level set-up).
  std::vector<sf::Transform*> teamANormalPoints, teamBNormalPoints, teamASpawnPoints, teamBSpawnPoints;

  // Player registry.
  std::vector<sf::NetPlayerRef> teamAPlayers, teamBPlayers;
  std::string spectatorNames;
  std::vector<std::string> FollowCam;

  // Windows and local flags.
  bool showScoreBoard = false, showBuyMenu = false, showOptions = false;
  bool leavingRoom = false;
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
  sf::Color addingColorFadeTo, addingColorKillTo;

  bool doneSetup = false;
  int waitBeforeRespawn = 6;
  bool addingKillCash = false;
  std::vector<ActionReport> actionReports, actionWeaponsReports;

  // Sibling behaviours, found at start.
  MultiplayerChat* mc = nullptr;
  MultiplayerChat* mtp = nullptr;
  OptionsSettings* os = nullptr;
  Scoreboard* sb = nullptr;
  BuyMenu* bm = nullptr;
  RoomUI* ru = nullptr;
  xmlReader* xml = nullptr;
  FPSMouseLook* cameraMouseLook = nullptr;

  int timeToPurchase = 0, timeToShield = 0;
  int SoundBas = 0;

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

 protected:
  void onStart() override;
  void onUpdate() override;
  void onFixedUpdate() override;

 private:
  sf::Task StartSequence();
  void ageReports(std::vector<ActionReport>& list, bool& updateFlag, float dt);
  template <class T>
  T* sibling() const {
    return gameObject().getComponent<T>();
  }
};

}  // namespace sitefall
