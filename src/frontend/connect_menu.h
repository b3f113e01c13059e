#pragma once
// The menu controller: takes the player from the main menu into a room. It owns the player's
// name, the room-creation choices and their stored copies, the immediate-mode window state, the
// room list, every contact with the room service before a match (connecting on demand, joining
// or creating a room), the switch to the map scene once the room is joined, and the set-up of
// the map scene for the match controller, after which it destroys its own object.
//
// Operations without a caller in code are bound to canvas buttons by the menu layout.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/canvas/canvas.h"
#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/gui/style.h"
#include "platform/net/network.h"

namespace sf::gui {
class Gui;
}

namespace sitefall {

class xmlReader;
class RoomController;
class ConnectMenu;

// The front end's window state; the stored value is the integer.
enum class CurrentWindow {
  Main = 0,
  PlayNow = 1,
  PlayNowMaybe = 2,
  Options = 3,
  Profile = 4,
  Credits = 5,
  PlayAfter = 6,
  SearchNo = 7,
  SearchNow = 8,
  RoomNameW = 9,
  RoomNameCheck = 10,
  FindingRoomName = 11,
  Information = 12,
  None = 13,
};

// One map a room can be created on (design-time data).
struct AvailableMaps {
  std::string mapName;       // scene name; shown, stored in "MapName", loaded by name
  sf::PictureRef mapPreview;  // may be missing
  sf::PictureRef mapMap;      // may be missing
};

// The menu controller created last on a device (the class-wide instance).
struct ConnectMenuInstance : sf::DeviceSystem {
  sf::Ref<ConnectMenu> instance;
};

// Where the online check of the ad gate asks. The maker's host is deployment data; by default
// none is set, and then the check contacts nothing and counts as failed.
inline constexpr const char* kDefaultAdCheckHost = "";
inline constexpr const char* kAdCheckPath = "/quorvel.txt";

class ConnectMenu : public sf::Behaviour, public sf::NetworkCallbacks {
 public:
  static constexpr int kPlayerLimitCount = 7;

  // Window state.
  CurrentWindow currentWindow = CurrentWindow::Main;

  // Design-time references (templates by registry name).
  std::string roomControllerTemplate = "MatchController";
  std::string GrenadeSpotTemplate = "GrenadeSpot";
  std::string Minimap = "Minimap";
  sf::PictureRef defaultMapPreview;
  sf::AudioClipRef ClickSong;
  sf::Ref<sf::AudioSource> thisAudioSource;
  sf::Ref<sf::GameObject> Plays;
  std::array<sf::Ref<sf::GameObject>, 4> MainMenus;
  sf::Ref<sf::canvas::InputField> RoomNames;
  sf::Ref<sf::canvas::Text> PlayerLimit;
  sf::Ref<sf::canvas::Image> MapText;
  sf::Ref<sf::canvas::Image> MapMapImage;
  sf::Ref<sf::canvas::Text> MapName;
  sf::Ref<sf::canvas::Toggle> PriToogle;
  // The canvas panel's bot choices: the BOTS switch's caption, and the skill row (shown while
  // the switch is on) with its value.
  sf::Ref<sf::canvas::Text> BotFillText;
  sf::Ref<sf::GameObject> BotSkillRow;
  sf::Ref<sf::canvas::Text> BotSkillText;
  float Loadings = 0;
  sf::Ref<sf::canvas::Image> Loading;
  sf::Ref<sf::canvas::Image> LoadingBack;
  sf::Ref<sf::GameObject> LoadingMenu;
  sf::Ref<sf::canvas::Text> LoadinMapName;
  sf::Ref<sf::canvas::Text> LoadinModInfo;
  sf::Ref<sf::canvas::InputField> NameInput;
  // Dims and shields the canvas menu while an immediate-mode window is open over it.
  sf::Ref<sf::GameObject> windowBackdrop;
  bool loadingOn = false;
  std::vector<AvailableMaps> availableMaps;

  // Room browser.
  sf::Vec2 browseWindowSize{750, 425};
  sf::Vec2 roomBrowserScroll{0, 0};
  std::string selectedRegion = "eu";
  int totalPlayers = 0;
  int totalRooms = 0;
  std::string networkVersion = "v2.7.7";
  bool createRoom = false;
  std::string roomName;

  // Choices.
  std::array<int, kPlayerLimitCount> playerLimits{2, 4, 6, 8, 10, 12, 14};
  std::array<std::string, 3> gameModes{"NORMAL", "TDM", "FFA"};
  std::array<std::string, 2> specRoom{"CLOSE", "OPEN"};
  std::array<std::string, 7> languagesName{"English", "Turkish", "Deutsch", "Russian",
                                           "French",  "Swedish", "Arabic"};
  std::vector<std::string> fromName{"USA", "Turkey", "Germany", "Russia", "France", "Swedish", "Arabian", "European"};
  std::array<int, 3> roundDurations{240, 600, 900};
  std::array<int, 4> killLimits{30, 50, 75, 100};
  int selectedPlayerLimit = 0;
  int selectedGameMode = 0;
  int selectedSpecRoom = 0;
  int selectedLanguages = 0;
  int selectedFrom = 0;
  int selectedMap = 0;
  int selectedKillLimit = 0;
  int startMoney = 1600;
  // Bots in the room the next create makes (room options "BotSeats", "BotSkill"; 0: none).
  // Joining a listed room clears them.
  int createBotSeats = 0;
  std::string createBotSkill = "normal";
  // The create windows' BOTS switch: the room they create fills its empty seats with bots of
  // the chosen skill (an index into props::botSkills()).
  bool selectedBotFill = false;
  int selectedBotSkill = 1;

  // Progress.
  bool loadingMap = false;
  bool refreshingRooms = false;
  int roomFieldCurrentlyHovering = -1;
  int selectedRoom = -1;
  int currentPing = -1;
  std::vector<sf::RoomInfo> availableRooms;
  std::string playerName;
  std::string tmpPlayerName;
  std::string tmpRoomName;

  // Stored-preference key names.
  std::string playerNamePrefsName = "PlayerName";
  std::string playerNameJoinPrefsName = "JoinPlayerName";
  std::string playerLimitPrefsName = "SelectedPlayerLimit";
  std::string gameModePrefsName = "SelectedGameMode";
  std::string specRoomPrefsName = "SelectedSpecRoom";
  std::string languagesPrefsName = "SelectedLanguages";
  std::string fromPrefsName = "SelectedFrom";
  std::string selectedMapPrefsName = "SelectedMap";
  std::string startMoneyPrefsName = "StartMoney";

  xmlReader* xml = nullptr;

  // Fade overlay.
  sf::Ref<sf::canvas::Image> fadeImage;
  bool IsInTransition = false;  // İsInTransition
  float transition = 0;
  bool IsShowing = false;       // İsShowing
  float duration = 0;

  sf::gui::StylePtr guiStyleCredit = sf::gui::Style::make("guiStyleCredit");
  std::string RoomWhatis;
  std::string RoomNameWhatis;

  // Bodies of the profile, credits and information windows (window coordinates, window id):
  // set by the code that owns those windows; an unset body draws an empty window.
  std::function<void(sf::gui::Gui&, int)> ProfileWindow, CreditsWindow, InformationWindow;

  // Ad gate: the host asked for "/quorvel.txt" (plain HTTP).
  std::string adCheckHost = kDefaultAdCheckHost;
  // "" when no host is configured.
  std::string adCheckUrl() const { return adCheckHost.empty() ? std::string() : "http://" + adCheckHost + kAdCheckPath; }

  // The controller created last on this device, or nullptr.
  static ConnectMenu* Instance(sf::Device& device);

  // Canvas buttons.
  void LookLobyOffMenuOn();
  void Zero();
  void Looby();
  void PriRoomOnOf();
  void GameModeBomb();
  void GameModeTeam();
  void GameModeOne();
  void PlayerLimitA();
  void PlayerLimitE();
  void MapA();
  void MapE();
  void Connect();
  // The canvas panel's BOTS switch and its skill's "<" and ">".
  void BotFill();
  void BotSkillA();
  void BotSkillE();
  // Captions of the switch and of the chosen skill, in the player's language.
  std::string botFillCaption() const;
  std::string botSkillCaption() const;
  void fadeon();
  void fadeonSelect();

  void Fade(bool showing, float seconds);

  // Timed sequences (started by name "RefreshRooms" / "JoinCreateRoom").
  sf::Task RefreshRooms();
  sf::Task JoinCreateRoom(std::string newRoomName, std::string newMapName, int newMaxPlayers, std::string newGameMode,
                          std::string newSpecMode, float roundDuration, int newKillLimit);
  // Starts a refresh after stopping every other timed sequence.
  void startRefresh();
  // While the room list shows, it follows the lobby (about once a second).
  void followLobby(float dt);
  void startJoinCreate(std::string newRoomName, std::string newMapName, int newMaxPlayers, std::string newGameMode,
                       std::string newSpecMode, float roundDuration, int newKillLimit);
  // Join-or-create with the join parameters of a room-list entry.
  void joinEntry(const sf::RoomInfo& entry);
  // Create with the current choices (the immediate-mode form's create button).
  void createFromChoices();

  // Scheduled operations.
  void SearchRoomFinder();
  void RoomNameCConnect();
  // The searching screen's cancel.
  void cancelSearch();
  // The error box's OK: clears the message and lets the windows draw again.
  void dismissError();
  // True while the error box is up (a failure's message waits to be dismissed).
  bool showsError() const;
  // True while an immediate-mode window of the controller (or the options window) is open.
  bool windowOpen() const;
  // Back (Escape, a phone's back): closes the top immediate-mode window, as its close button
  // does. False when no window of the controller is open.
  bool back();
  // The name the player plays under changed in the profile (kept in step with the canvas input).
  void setPlayerName(const std::string& name);

  // The online check: the interstitial on success.
  sf::Task Check();
  void xxshowInterstitial2();

  // The localised text of key button<n> ("" without a reader).
  std::string text(int n) const;
  // A named localised text ("ui_..."; "" without a reader).
  std::string ui(std::string_view key) const;
  // The settings text of the loading screen for a game mode (English).
  static const char* modeSettingsText(const std::string& mode);
  // The same in the player's language.
  std::string localisedSettings(const std::string& mode) const;
  // The display resolution for a screen: longer side 1000, the other scaled and truncated.
  static sf::Resolution displayResolution(int width, int height);
  // Whether a "SpawnPointsNormal" child name is a normal spawn of the team prefix
  // ("TeamANormal" followed by a digit 1..8).
  static bool isNormalSpawnName(const std::string& name, const std::string& prefix);

  // Service notifications.
  void onJoinedRoom() override;
  void onCreateRoomFailed(int code, const std::string& message) override;
  void onJoinRoomFailed(int code, const std::string& message) override;
  void onConnectionFailed(sf::DisconnectCause cause) override;
  // The service went away while the player was in the menus.
  void onDisconnected(sf::DisconnectCause cause) override;

 protected:
  void onAwake() override;
  void onStart() override;
  void onUpdate() override;
  void onGui() override;

 private:
  void click();
  void fail(int key);
  bool connectOnDemand();
  void levelSetup();
  sf::Task destroyAfterCheck();
  void advanceFade(float dt);
  sf::Task LobbyLook();
  sf::Task BackMainMenu();
  sf::Task fade();
  sf::Task fadeSelect();
  void CreateRom();
  void SelectRom();
  sf::Task LoadingSc();
  sf::Task LoadingSelect();
  void startSearch(CurrentWindow window, const char* op, float delay);
  void showListWindow();

  // Windows.
  void drawPlayAfter(sf::gui::Gui& gui);
  void BrowseRoomsWindow(sf::gui::Gui& gui, bool secondVariant);
  void drawRoomList(sf::gui::Gui& gui, bool secondVariant);
  void drawCreateForm(sf::gui::Gui& gui, bool secondVariant);
  void SearchRoomNow(sf::gui::Gui& gui);
  void SearchRoomNo(sf::gui::Gui& gui);
  void RoomNameWhat(sf::gui::Gui& gui);
  void SearchFindingRoomName(sf::gui::Gui& gui);
  void ErrorWindow(sf::gui::Gui& gui);

  bool setupDone_ = false;
  bool failed_ = false;
  float sinceLobbyLook_ = 0;
  std::string lastNameInput_;  // the canvas name input's text as last seen
};

}  // namespace sitefall
