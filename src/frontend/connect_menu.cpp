/*
 * Runs the online-play menu: restores the player's choices, keeps the room list, and creates,
 * joins or searches for rooms. All ways into a room meet in JoinCreateRoom, which connects and
 * makes the request; the answer comes back through the service callbacks. onJoinedRoom loads the
 * map scene, while failures store a text in the device settings and load scene 1, where the next
 * controller shows it. The object outlives the scene change, sets up the map once and then
 * destroys itself. `currentWindow`, `createRoom` and `loadingMap` together decide what is open and
 * what the back action does.
 */
#include "frontend/connect_menu.h"
#include "match/room_bots.h"

#include <algorithm>
#include <cmath>

#include "shared/online_check.h"
#include "frontend/grenade_spot.h"
#include "frontend/localised_texts.h"
#include "frontend/main_menu.h"
#include "frontend/match_level_setup.h"
#include "shared/options_settings.h"
#include "match/room_controller.h"
#include "platform/runtime/services.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {

// A selection of -1 means none and fails here like any other bad index, as does every index into
// an empty list.
bool inRange(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// A stored index, with `absent` when the key is missing and `fallback` when out of range.
int restoreIndex(sf::Preferences& prefs, const std::string& key, std::size_t size, int absent, int fallback) {
  // A stored 9 with a list of 4 gives `fallback`, so an index saved when the list was longer
  // cannot run past its end.
  if (!prefs.hasKey(key)) return absent;
  const int v = prefs.getInt(key, absent);
  return inRange(v, size) ? v : fallback;
}

// False for an empty text and for one made of spaces, neither of which is accepted as a player
// name.
bool hasNonSpace(const std::string& s) { return s.find_first_not_of(' ') != std::string::npos; }

// Room names compared as players expect: letter case does not matter (ASCII letters).
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

ConnectMenu* ConnectMenu::Instance(sf::Device& device) {
  auto* s = device.system<ConnectMenuInstance>();
  return s ? s->instance.get() : nullptr;
}

std::string ConnectMenu::text(int n) const { return xml ? xml->button(n) : std::string(); }
std::string ConnectMenu::ui(std::string_view key) const { return xml ? xml->named(key) : std::string(); }

const char* ConnectMenu::modeSettingsText(const std::string& mode) {
  if (mode == props::ModeBomb)
    return "Settings:\n- Friendly Fire is OFF\n- Team Collision is ON\n- Best out of 12 Rounds\n- Bomb duration 60 "
           "sec.\n\nGood Luck..";
  if (mode == props::ModeTeam)
    return "Settings:\n- Friendly Fire is OFF\n- Team Collision is ON\n- Round Time 10 Minutes\n\nGood Luck..";
  return "Settings\n- Friendly Fire is ON\n- Team Collision is OFF\n- Round Time 10 Minutes\n- The player who kills "
         "30 wins.\n\nGood Luck..";
}

std::string ConnectMenu::localisedSettings(const std::string& mode) const {
  const char* key = mode == props::ModeBomb ? "ui_settings_normal" : mode == props::ModeTeam ? "ui_settings_tdm"
                                                                                              : "ui_settings_ffa";
  return localised(xml, key, modeSettingsText(mode));
}

sf::Resolution ConnectMenu::displayResolution(int width, int height) {
  // The longer side becomes 1000 and the shorter keeps the proportion, rounded down: 1920 x 1080
  // gives 1000 x 562, and 1080 x 1920 gives 562 x 1000. A square or unknown size gives 1000 x
  // 1000.
  if (width <= 0 || height <= 0 || width == height) return {1000, 1000, 60};
  const int longer = std::max(width, height), shorter = std::min(width, height);
  const int scaled = static_cast<int>(static_cast<double>(shorter) / static_cast<double>(longer) * 1000.0);
  return width > height ? sf::Resolution{1000, scaled, 60} : sf::Resolution{scaled, 1000, 60};
}

bool ConnectMenu::isNormalSpawnName(const std::string& name, const std::string& prefix) {
  return sitefall::isNormalSpawnName(name, prefix);
}

void ConnectMenu::click() {
  if (thisAudioSource && ClickSong) thisAudioSource->playOneShot(ClickSong);
}

// ---- Life cycle -------------------------------------------------------------------------

void ConnectMenu::onAwake() {
  auto* s = device().system<ConnectMenuInstance>();
  if (!s) s = &device().addSystem<ConnectMenuInstance>();
  // The newest menu replaces the one before, so after a return to the menu scene Instance finds
  // the live controller.
  s->instance = this;
}

void ConnectMenu::onStart() {
  sf::Device& d = device();
  xml = getComponent<xmlReader>();
  // The object has to survive into the map scene, because levelSetup runs there from onUpdate.
  d.dontDestroyOnLoad(gameObject());
  thisAudioSource = getComponent<sf::AudioSource>();

  selectedKillLimit = 0;
  loadingOn = false;
  if (LoadingMenu) LoadingMenu->setActive(false);
  // A text left by an earlier controller's fail. showsError needs `loadingMap` as well, so setting
  // it brings the message up.
  if (!settings(d).errorText.empty()) loadingMap = true;

  if (auto* c = net(d)) {
    c->setPreferredRegion(selectedRegion);
    c->setBackgroundTimeout(45.0f);
  }
  d.input().setCursorLocked(false);

  roomName = "Room" + std::to_string(d.random().range(11111, 99999));
  if (RoomNames) RoomNames->setText(roomName);
  playerName = "Gamer" + std::to_string(d.random().range(11111, 99999));

  sf::Preferences& p = sf::prefs(d);
  // A saved name counts on its own: a player who saved a name before choosing a language or
  // country still finds it on the next start.
  if (p.hasKey(playerNamePrefsName) && hasNonSpace(p.getString(playerNamePrefsName)))
    playerName = p.getString(playerNamePrefsName);
  if (p.hasKey(languagesPrefsName)) {
    if (xml) xml->currentLanguage = p.getInt(languagesPrefsName);
  } else {
    selectedLanguages = xml ? xml->currentLanguage : 0;
  }
  if (p.hasKey(fromPrefsName)) selectedFrom = p.getInt(fromPrefsName);
  // The profile's field and the canvas input both show the one name.
  tmpPlayerName = playerName;
  if (NameInput) NameInput->setText(playerName);
  // Read back from the input, so that onUpdate does not take the text set here for an edit by the
  // player.
  lastNameInput_ = NameInput ? NameInput->text() : playerName;
  p.setInt(startMoneyPrefsName, startMoney);

  // The player limit starts in the middle of its list (entry 2 of 5), the other choices at their
  // first entry.
  const int half = static_cast<int>(playerLimits.size()) / 2;
  selectedPlayerLimit = restoreIndex(p, playerLimitPrefsName, playerLimits.size(), half, half);
  selectedGameMode = restoreIndex(p, gameModePrefsName, gameModes.size(), 0, 0);
  selectedSpecRoom = restoreIndex(p, specRoomPrefsName, specRoom.size(), 0, 0);
  selectedLanguages = restoreIndex(p, languagesPrefsName, languagesName.size(), 0, 0);
  selectedFrom = restoreIndex(p, fromPrefsName, fromName.size(), 0, 0);
  selectedMap = restoreIndex(p, selectedMapPrefsName, availableMaps.size(), 0, 0);

  const sf::Resolution r = displayResolution(d.screen().width(), d.screen().height());
  d.screen().setResolution(r.width, r.height, true);
  d.screen().setTargetFrameRate(60);
}

void ConnectMenu::onUpdate() {
  sf::Device& d = device();
  if (RoomNames) roomName = RoomNames->text();
  if (NameInput) {
    // One name, two inputs: whichever changed last leads. A canvas edit becomes the name (and
    // the profile's field); a name saved in the profile goes into the canvas input.
    if (NameInput->text() != lastNameInput_) {
      // A cleared input is not taken as a name, but it is still remembered below. On the next
      // frame the text counts as unchanged and differs from the name, so the old name is put back.
      if (hasNonSpace(NameInput->text())) {
        playerName = NameInput->text();
        tmpPlayerName = playerName;
        sf::prefs(d).setString(playerNamePrefsName, playerName);
      }
    } else if (NameInput->text() != playerName) {
      NameInput->setText(playerName);
    }
    lastNameInput_ = NameInput->text();
  }

  // Scenes above 2 are maps, and everything below is for the menu only. The object may stay for a
  // while after the set-up, hence the flag.
  if (d.activeSceneIndex() > 2) {
    if (!setupDone_) levelSetup();
    return;
  }

  // Read anew each frame, so a language saved by another screen shows at once.
  if (xml) xml->currentLanguage = sf::prefs(d).getInt(languagesPrefsName, 0);
  if (windowBackdrop && windowBackdrop->activeSelf() != windowOpen()) windowBackdrop->setActive(windowOpen());

  if (PlayerLimit && inRange(selectedPlayerLimit, playerLimits.size()))
    PlayerLimit->text = std::to_string(playerLimits[static_cast<size_t>(selectedPlayerLimit)]);
  if (inRange(selectedMap, availableMaps.size())) {
    const AvailableMaps& m = availableMaps[static_cast<size_t>(selectedMap)];
    if (MapText) MapText->picture = m.mapPreview ? m.mapPreview : defaultMapPreview;
    if (MapName) MapName->text = m.mapName;
  }
  if (BotFillText) BotFillText->text = botFillCaption();
  if (BotSkillText) BotSkillText->text = botSkillCaption();
  if (BotSkillRow && BotSkillRow->activeSelf() != selectedBotFill) BotSkillRow->setActive(selectedBotFill);

  followLobby(d.time().deltaTime());

  if (loadingOn) {
    // The bar grows by 90 units a second, about 643 over the 7.15 seconds that the loading
    // sequences wait. The pivot on its left edge makes it grow to the right only.
    Loadings += 90.0f * d.time().deltaTime();
    if (Loading) {
      if (auto* rt = Loading->getComponent<sf::canvas::RectTransform>()) {
        rt->setPivot({0.0f, 0.5f});
        rt->setSizeDelta({Loadings, 7.5f});
      }
    }
  }
  advanceFade(d.time().deltaTime());
}

void ConnectMenu::Fade(bool showing, float seconds) {
  duration = seconds;
  IsShowing = showing;
  IsInTransition = true;
  // 0 is clear and 1 is black: showing runs upwards from 0, hiding downwards from 1.
  transition = showing ? 0.0f : 1.0f;
}

void ConnectMenu::advanceFade(float dt) {
  if (!IsInTransition) return;
  // A zero duration finishes the fade in one frame.
  const float step = duration > 0 ? dt / duration : 2.0f;
  transition += IsShowing ? step : -step;
  if (fadeImage) fadeImage->color = sf::Color{0, 0, 0, std::clamp(transition, 0.0f, 1.0f)};
  // The fade ends only past the limit, while the colour is clamped, so the last frame is exactly
  // clear or black. At 0.85 seconds and 0.017 a frame each step is 0.02, about 51 frames.
  if (transition > 1.0f || transition < 0.0f) IsInTransition = false;
}

// ---- Service -----------------------------------------------------------------------------

bool ConnectMenu::connectOnDemand() {
  // Meant to be called every frame until it returns true. It starts an attempt only from the
  // disconnected state, so calls made while one is under way do not start another.
  sf::NetworkClient* c = net(device());
  if (!c) return false;
  if (c->connectionState() == sf::ConnectionState::Disconnected) c->connectUsingSettings(networkVersion);
  return c->isConnected();
}

void ConnectMenu::fail(int key) {
  failed_ = true;  // this controller is on its way out; the next one shows the message
  // Kept in the device settings and not in a member, because this object's state does not reach
  // the controller that shows the message.
  settings(device()).errorText = text(key);
  stopAllCoroutines();
  device().loadScene(1);
}

void ConnectMenu::onJoinedRoom() {
  sf::Device& d = device();
  sf::ads(d).hideBanner();
  d.log().info(text(45));
  sf::NetworkClient* c = net(d);
  if (!c || !c->currentRoom()) return;
  // The service may have cleaned the nick or made it unique in the room; the match knows the
  // local player by the name it was given.
  sf::prefs(d).setString(playerNameJoinPrefsName, c->localPlayer().nickName());
  // Taken from the room and not from the menu's selection, since the room entered decides which
  // map is played.
  const std::string map = c->currentRoom()->customProperties().getString(props::MapName);
  if (!d.hasScene(map)) {
    // A room naming a map this build does not have cannot be played: leave it as a failed join.
    d.log().error("no map scene named \"" + map + "\"; leaving the room");
    c->leaveRoom();
    fail(46);
    return;
  }
  // Held back before the scene changes, so that messages meant for objects of the map are not
  // handled while the menu is still loaded.
  c->setMessageQueueRunning(false);
  d.loadScene(map);
}

// The service's own code and message are dropped. Text 46 covers a room that could not be made or
// joined, 47 a connection that failed or was lost.
void ConnectMenu::onCreateRoomFailed(int, const std::string&) { fail(46); }
void ConnectMenu::onJoinRoomFailed(int, const std::string&) { fail(46); }
void ConnectMenu::onConnectionFailed(sf::DisconnectCause) { fail(47); }

void ConnectMenu::onDisconnected(sf::DisconnectCause cause) {
  // Only a connection the menu did not drop itself, and only in the menu scenes: in a map the
  // match controller owns what happens.
  if (cause == sf::DisconnectCause::ClientRequest || device().activeSceneIndex() > 2) return;
  fail(47);
}

// ---- Level set-up ------------------------------------------------------------------------

void ConnectMenu::levelSetup() {
  // Set before anything else: the object may wait several frames for the ad check, and onUpdate
  // would otherwise run the set-up again.
  setupDone_ = true;
  setUpMatchLevel(device(), {roomControllerTemplate, GrenadeSpotTemplate, Minimap});
  if (isCoroutineRunning("Check")) {
    // The interstitial may still come over the map: the object goes once the check has ended.
    startCoroutine("AwaitCheck", destroyAfterCheck());
    return;
  }
  device().destroy(&gameObject());
}

sf::Task ConnectMenu::destroyAfterCheck() {
  co_await sf::wait::until([this] { return !isCoroutineRunning("Check"); });
  device().destroy(&gameObject());
}

// ---- Menu sequences ----------------------------------------------------------------------

void ConnectMenu::LookLobyOffMenuOn() {
  click();
  currentWindow = CurrentWindow::Options;
}

void ConnectMenu::Zero() { currentWindow = CurrentWindow::Options; }

void ConnectMenu::Looby() {
  click();
  startCoroutine("LobbyLook", LobbyLook());
}

sf::Task ConnectMenu::LobbyLook() {
  co_await sf::wait::seconds(0.95f);
  currentWindow = CurrentWindow::PlayNow;
  createRoom = false;
  // Has to be the last step, because startRefresh stops every coroutine of this object, this one
  // included.
  if (availableRooms.empty()) startRefresh();
}

sf::Task ConnectMenu::BackMainMenu() {
  // Options counts as no open window, so the list disappears before the fade begins; Main is set
  // only once the canvases have been swapped.
  currentWindow = CurrentWindow::Options;
  Fade(true, 0.85f);
  // Slightly longer than the fade of 0.85 seconds, so the screen is black when the canvases
  // change.
  co_await sf::wait::seconds(0.95f);
  Fade(false, 1.0f);
  for (auto& m : MainMenus)
    if (m) m->setActive(false);
  if (Plays) Plays->setActive(true);
  // Opening online play hid the training and online buttons; the main menu needs them back.
  if (auto* mm = device().findObjectOfType<MenuManager>()) {
    if (mm->EgitimBtn) mm->EgitimBtn->setActive(true);
    if (mm->OnlineBtn) mm->OnlineBtn->setActive(true);
  }
  currentWindow = CurrentWindow::Main;
}

void ConnectMenu::showListWindow() {
  currentWindow = CurrentWindow::PlayNow;
  createRoom = false;
  if (availableRooms.empty()) startRefresh();
}

void ConnectMenu::startRefresh() {
  // Keeps two refreshes from overlapping. It also ends any fade, loading sequence or join still
  // running, so nothing that must go on may be started before it.
  stopAllCoroutines();
  startCoroutine("RefreshRooms", RefreshRooms());
}

// The service keeps a connected client's room list up to date, so the open list takes new rooms
// and loses gone ones without a refresh; the selection stays on its room (or goes with it).
void ConnectMenu::followLobby(float dt) {
  // Restarting the count here means that the list is first replaced a full second after the window
  // opens or a refresh ends.
  if (currentWindow != CurrentWindow::PlayNow || refreshingRooms) {
    sinceLobbyLook_ = 0;
    return;
  }
  sf::NetworkClient* c = net(device());
  if (!c || !c->isConnected() || c->inRoom()) return;
  sinceLobbyLook_ += dt;
  if (sinceLobbyLook_ < 1.0f) return;
  sinceLobbyLook_ = 0;
  // The selection is an index and the new list may be in another order, so the room is remembered
  // by name. A room that moves from index 2 to 0 stays selected; one that is gone leaves -1.
  const std::string selected =
      inRange(selectedRoom, availableRooms.size()) ? availableRooms[static_cast<size_t>(selectedRoom)].name : "";
  availableRooms = c->roomList();
  totalPlayers = c->countOfPlayers();
  totalRooms = static_cast<int>(availableRooms.size());
  selectedRoom = -1;
  for (size_t i = 0; i < availableRooms.size() && !selected.empty(); ++i)
    if (availableRooms[i].name == selected) selectedRoom = static_cast<int>(i);
}

sf::Task ConnectMenu::RefreshRooms() {
  // While this is set, Connect and fadeonSelect do nothing and followLobby leaves the list alone.
  refreshingRooms = true;
  selectedRoom = -1;
  sf::NetworkClient* c = net(device());
  if (!c) co_return;  // offline device: the refresh never completes
  // One connection for the lobby's life: the service keeps the list of a connected client up
  // to date, so a refresh only connects when there is no connection yet.
  while (!connectOnDemand()) co_await sf::wait::frame();
  co_await sf::wait::seconds(0.75f);
  currentPing = c->ping();
  availableRooms = c->roomList();
  totalPlayers = c->countOfPlayers();
  totalRooms = static_cast<int>(availableRooms.size());
  refreshingRooms = false;
}

void ConnectMenu::startJoinCreate(std::string newRoomName, std::string newMapName, int newMaxPlayers,
                                  std::string newGameMode, std::string newSpecMode, float roundDuration,
                                  int newKillLimit) {
  // showsError asks for this coroutine by name to hide an old message while a join is running, so
  // both names have to agree.
  startCoroutine("JoinCreateRoom", JoinCreateRoom(std::move(newRoomName), std::move(newMapName), newMaxPlayers,
                                                  std::move(newGameMode), std::move(newSpecMode), roundDuration,
                                                  newKillLimit));
}

// The texts are taken by value because the coroutine outlives the call; references could dangle
// after the first wait.
sf::Task ConnectMenu::JoinCreateRoom(std::string newRoomName, std::string newMapName, int newMaxPlayers,
                                     std::string newGameMode, std::string newSpecMode, float roundDuration,
                                     int newKillLimit) {
  sf::Device& d = device();
  // From here windowOpen hides the menu windows and back refuses to leave, unless an error is
  // shown.
  loadingMap = true;
  d.log().debug("reklam gösterilebilir burada.");
  // Runs alongside and is not waited for, so a slow or failed ad check does not delay the join.
  // levelSetup keeps the object alive until it ends.
  startCoroutine("Check", Check());
  sf::ads(d).hideBanner();
  d.log().info(text(43));

  sf::NetworkClient* c = net(d);
  if (!c) co_return;
  while (!connectOnDemand()) co_await sf::wait::frame();
  co_await sf::wait::seconds(0.5f);

  const std::string nick = " " + playerName + " ";
  c->setNickName(nick);
  // A first value for the match; onJoinedRoom overwrites it with the nick the service actually
  // gave.
  sf::prefs(d).setString(playerNameJoinPrefsName, nick);

  // The connection may have dropped during the half second above, and then no room is requested.
  if (!c->isConnected()) {
    co_await sf::wait::frame();
    co_return;
  }
  sf::RoomOptions options;
  options.isOpen = true;
  options.isVisible = true;
  options.cleanupCacheOnLeave = true;
  options.maxPlayers = newMaxPlayers;
  options.customRoomProperties.set(props::MapName, newMapName);
  options.customRoomProperties.set(props::GameMode, newGameMode);
  options.customRoomProperties.set(props::SpecMode, newSpecMode);
  options.customRoomProperties.set(props::RoundDuration, roundDuration);
  // The room list has to carry these, because joinEntry, SelectRom and SearchRoomFinder read them
  // before the room is entered. The bot settings below are not listed and are seen only inside the
  // room.
  options.customRoomPropertiesForLobby = {props::MapName, props::GameMode, props::SpecMode, props::RoundDuration};
  // -1 stands for no limit. The property is then left out altogether, which is what joinEntry
  // tests for when it reads a listed room.
  if (newKillLimit > 0) {
    options.customRoomProperties.set(props::KillLimit, newKillLimit);
    options.customRoomPropertiesForLobby.push_back(props::KillLimit);
  }
  if (createBotSeats > 0) {
    options.customRoomProperties.set(props::BotSeats, createBotSeats);
    options.customRoomProperties.set(props::BotSkill, createBotSkill);
  }
  c->joinOrCreateRoom(newRoomName, options);
}

void ConnectMenu::joinEntry(const sf::RoomInfo& entry) {
  const sf::Properties& p = entry.customProperties;
  // Clears what an earlier create may have left, so that joining a listed room does not ask for
  // bots.
  createBotSeats = 0;
  startJoinCreate(entry.name, p.getString(props::MapName), entry.maxPlayers, p.getString(props::GameMode),
                  p.getString(props::SpecMode), p.getFloat(props::RoundDuration),
                  p.has(props::KillLimit) ? p.getInt(props::KillLimit, -1) : -1);
}

void ConnectMenu::createFromChoices() {
  // The map is checked and not clamped: with an empty map list there is no index to fall back to.
  if (!inRange(selectedMap, availableMaps.size())) {
    device().log().error("no map to create a room on");
    return;
  }
  // Indices are kept in range by the restore and the arrows; clamp in case a caller set them.
  selectedPlayerLimit = std::clamp(selectedPlayerLimit, 0, static_cast<int>(playerLimits.size()) - 1);
  selectedGameMode = std::clamp(selectedGameMode, 0, static_cast<int>(gameModes.size()) - 1);
  selectedSpecRoom = std::clamp(selectedSpecRoom, 0, static_cast<int>(specRoom.size()) - 1);
  selectedKillLimit = std::clamp(selectedKillLimit, 0, static_cast<int>(killLimits.size()) - 1);
  const std::string& mode = gameModes[static_cast<size_t>(selectedGameMode)];
  // Every empty seat but one goes to bots (docs/bots.md).
  createBotSeats = selectedBotFill ? playerLimits[static_cast<size_t>(selectedPlayerLimit)] : 0;
  selectedBotSkill = std::clamp(selectedBotSkill, 0, static_cast<int>(props::botSkills().size()) - 1);
  createBotSkill = props::botSkills()[static_cast<size_t>(selectedBotSkill)];
  // `roundDurations` runs parallel to the game modes and needs an entry for each. The kill limit
  // goes along only in free-for-all.
  startJoinCreate(roomName, availableMaps[static_cast<size_t>(selectedMap)].mapName,
                  playerLimits[static_cast<size_t>(selectedPlayerLimit)], mode,
                  specRoom[static_cast<size_t>(selectedSpecRoom)],
                  static_cast<float>(roundDurations[static_cast<size_t>(selectedGameMode)]),
                  mode == props::ModeFreeForAll ? killLimits[static_cast<size_t>(selectedKillLimit)] : -1);
  // onStart restores these four the next time. The kill limit and the bot choices are not stored
  // here.
  sf::Preferences& p = sf::prefs(device());
  p.setInt(playerLimitPrefsName, selectedPlayerLimit);
  p.setInt(gameModePrefsName, selectedGameMode);
  p.setInt(specRoomPrefsName, selectedSpecRoom);
  p.setInt(selectedMapPrefsName, selectedMap);
}

// ---- Canvas create and join panels -------------------------------------------------------

void ConnectMenu::PriRoomOnOf() {
  // On picks entry 1 of the room kinds; off, or a missing toggle, picks entry 0.
  selectedSpecRoom = PriToogle && PriToogle->isOn() ? 1 : 0;
  click();
}
// These three fix the order of the game modes: bomb, team, free-for-all. CreateRom relies on the
// same order for its settings text.
void ConnectMenu::GameModeBomb() { selectedGameMode = 0; }
void ConnectMenu::GameModeTeam() { selectedGameMode = 1; }
void ConnectMenu::GameModeOne() { selectedGameMode = 2; }

void ConnectMenu::PlayerLimitA() {
  // The arrows stop at the ends of the list without wrapping round, and a press there makes no
  // sound.
  if (selectedPlayerLimit >= static_cast<int>(playerLimits.size()) - 1) return;
  click();
  ++selectedPlayerLimit;
  if (PlayerLimit) PlayerLimit->text = std::to_string(playerLimits[static_cast<size_t>(selectedPlayerLimit)]);
}
void ConnectMenu::PlayerLimitE() {
  if (selectedPlayerLimit <= 0) return;
  click();
  --selectedPlayerLimit;
  if (PlayerLimit) PlayerLimit->text = std::to_string(playerLimits[static_cast<size_t>(selectedPlayerLimit)]);
}
void ConnectMenu::MapA() {
  // With no maps the limit is -1, so this returns and the list is not indexed.
  if (selectedMap >= static_cast<int>(availableMaps.size()) - 1) return;
  click();
  ++selectedMap;
  if (MapName) MapName->text = availableMaps[static_cast<size_t>(selectedMap)].mapName;
}
void ConnectMenu::MapE() {
  if (selectedMap <= 0 || availableMaps.empty()) return;
  click();
  --selectedMap;
  if (MapName) MapName->text = availableMaps[static_cast<size_t>(selectedMap)].mapName;
}

void ConnectMenu::BotFill() {
  click();
  // The caption and the skill row follow on the next onUpdate.
  selectedBotFill = !selectedBotFill;
}
void ConnectMenu::BotSkillA() {
  if (selectedBotSkill >= static_cast<int>(props::botSkills().size()) - 1) return;
  click();
  ++selectedBotSkill;
}
void ConnectMenu::BotSkillE() {
  if (selectedBotSkill <= 0) return;
  click();
  --selectedBotSkill;
}

std::string ConnectMenu::botFillCaption() const {
  const std::string s = ui(selectedBotFill ? "ui_bot_fill_on" : "ui_bot_fill_off");
  // The built-in English caption stands in when there is no text reader or it gives an empty text.
  return s.empty() ? (selectedBotFill ? "BOTS: ON" : "BOTS: OFF") : s;
}

std::string ConnectMenu::botSkillCaption() const {
  const auto& all = props::botSkills();
  return RoomBots::skillCaption(xml, all[static_cast<size_t>(std::clamp(selectedBotSkill, 0, static_cast<int>(all.size()) - 1))]);
}

void ConnectMenu::Connect() {
  // Joins at once, without the fade and loading screen that fadeonSelect puts in front.
  if (refreshingRooms || !inRange(selectedRoom, availableRooms.size())) return;
  joinEntry(availableRooms[static_cast<size_t>(selectedRoom)]);
}

void ConnectMenu::fadeon() {
  click();
  // Starts the canvas create: fade, then CreateRom with the loading screen, then LoadingSc, which
  // asks for the room. That is about 6.45 seconds after the press (0.95 + 5.5).
  startCoroutine("fade", fade());
}

sf::Task ConnectMenu::fade() {
  Fade(true, 0.85f);
  co_await sf::wait::seconds(0.95f);
  Fade(false, 1.0f);
  CreateRom();
}

void ConnectMenu::CreateRom() {
  if (LoadingMenu) LoadingMenu->setActive(true);
  loadingOn = true;
  if (inRange(selectedMap, availableMaps.size())) {
    const AvailableMaps& m = availableMaps[static_cast<size_t>(selectedMap)];
    if (LoadingBack) LoadingBack->picture = m.mapPreview ? m.mapPreview : defaultMapPreview;
    if (MapMapImage) MapMapImage->picture = m.mapMap ? m.mapMap : defaultMapPreview;
    if (LoadinMapName) LoadinMapName->text = m.mapName;
  }
  // The mode is worked out from the index, and whatever is neither 0 nor 1 counts as free-for-all,
  // the same default as in modeSettingsText.
  if (LoadinModInfo) LoadinModInfo->text = localisedSettings(selectedGameMode == 0   ? props::ModeBomb
                                                             : selectedGameMode == 1 ? props::ModeTeam
                                                                                     : props::ModeFreeForAll);
  startCoroutine("LoadingSc", LoadingSc());
}

sf::Task ConnectMenu::LoadingSc() {
  co_await sf::wait::seconds(5.5f);
  // The create also stores the map index; it is stored again after the wait below.
  createFromChoices();
  // The join runs in its own coroutine meanwhile, and the loading bar keeps moving until
  // `loadingOn` is cleared.
  co_await sf::wait::seconds(1.65f);
  click();
  sf::prefs(device()).setInt(selectedMapPrefsName, selectedMap);
  loadingOn = false;
}

void ConnectMenu::fadeonSelect() {
  click();
  if (refreshingRooms || !inRange(selectedRoom, availableRooms.size())) return;
  // Closing the list also stops followLobby from replacing the rooms, so the selected index keeps
  // meaning the same room during the waits that follow.
  currentWindow = CurrentWindow::Options;
  startCoroutine("fadeSelect", fadeSelect());
}

sf::Task ConnectMenu::fadeSelect() {
  Fade(true, 0.85f);
  co_await sf::wait::seconds(0.95f);
  Fade(false, 1.0f);
  SelectRom();
}

void ConnectMenu::SelectRom() {
  if (LoadingMenu) LoadingMenu->setActive(true);
  loadingOn = true;
  if (inRange(selectedRoom, availableRooms.size())) {
    const sf::Properties& p = availableRooms[static_cast<size_t>(selectedRoom)].customProperties;
    const std::string map = p.getString(props::MapName);
    // A room on a map this menu does not list keeps the pictures already shown; its map name and
    // settings still appear.
    for (const AvailableMaps& m : availableMaps)
      if (m.mapName == map) {
        if (LoadingBack) LoadingBack->picture = m.mapPreview;
        if (MapMapImage) MapMapImage->picture = m.mapMap;
        break;
      }
    if (LoadinMapName) LoadinMapName->text = map;
    if (LoadinModInfo) LoadinModInfo->text = localisedSettings(p.getString(props::GameMode));
  }
  startCoroutine("LoadingSelect", LoadingSelect());
}

sf::Task ConnectMenu::LoadingSelect() {
  co_await sf::wait::seconds(5.5f);
  if (refreshingRooms || !inRange(selectedRoom, availableRooms.size())) co_return;
  co_await sf::wait::seconds(1.65f);
  // Tested again after the second wait, since the list or the selection may have changed while the
  // coroutine was suspended.
  if (inRange(selectedRoom, availableRooms.size())) joinEntry(availableRooms[static_cast<size_t>(selectedRoom)]);
  click();
  loadingOn = false;
}

// ---- Searches ------------------------------------------------------------------------------

void ConnectMenu::startSearch(CurrentWindow window, const char* op, float delay) {
  currentWindow = window;
  // Comes before the invoke, whose delay has to outlast the refresh: at least 0.75 seconds plus
  // any connecting. A shorter one would search the list from before.
  startRefresh();
  // Compares the text and not the pointer. Any other name leads to the search by room name.
  if (std::string_view(op) == "SearchRoomFinder")
    invoke(op, delay, [this] { SearchRoomFinder(); });
  else
    invoke(op, delay, [this] { RoomNameCConnect(); });
}

void ConnectMenu::SearchRoomFinder() {
  if (availableRooms.empty()) {
    RoomWhatis = text(22);
    currentWindow = CurrentWindow::SearchNo;
    return;
  }
  // Takes the first room in list order that has a free place and is not private. Text 22 reports
  // an empty list, 25 one without a suitable room.
  for (const sf::RoomInfo& r : availableRooms) {
    if (r.playerCount >= r.maxPlayers) continue;
    if (r.customProperties.getString(props::SpecMode) == props::PrivateRoom) continue;
    joinEntry(r);
    return;
  }
  RoomWhatis = text(25);
  currentWindow = CurrentWindow::SearchNo;
}

void ConnectMenu::RoomNameCConnect() {
  if (availableRooms.empty()) {
    RoomNameWhatis = text(22);
    currentWindow = CurrentWindow::FindingRoomName;
    return;
  }
  // The exact name first, so two rooms differing only in case stay reachable; then any case.
  const sf::RoomInfo* found = nullptr;
  // Private rooms are not skipped here, unlike in SearchRoomFinder, so knowing the name is enough
  // to find one.
  for (const sf::RoomInfo& r : availableRooms)
    if (r.name == tmpRoomName) {
      found = &r;
      break;
    }
  if (!found)
    for (const sf::RoomInfo& r : availableRooms)
      if (sameNameIgnoringCase(r.name, tmpRoomName)) {
        found = &r;
        break;
      }
  if (found) {
    // A full room ends the search with text 23 even if another name matches apart from case; 24
    // means that no name matched.
    if (found->playerCount < found->maxPlayers) {
      joinEntry(*found);
      return;
    }
    RoomNameWhatis = text(23);
    currentWindow = CurrentWindow::FindingRoomName;
    return;
  }
  RoomNameWhatis = text(24);
  currentWindow = CurrentWindow::FindingRoomName;
}

void ConnectMenu::cancelSearch() {
  click();
  stopAllCoroutines();
  // The delayed search is an invoke and not a coroutine, so it needs its own cancel; otherwise it
  // would still fire and could join a room.
  cancelInvoke();
  if (sf::NetworkClient* c = net(device()); c && c->inRoom()) c->leaveRoom();
  settings(device()).errorText.clear();
  loadingMap = false;
  currentWindow = CurrentWindow::PlayAfter;
}

bool ConnectMenu::showsError() const {
  return loadingMap && !settings(device()).errorText.empty() &&
         !isCoroutineRunning("JoinCreateRoom");
}

bool ConnectMenu::windowOpen() const {
  // Has to come before the `loadingMap` test, because that flag is also set while an error is
  // shown.
  if (showsError()) return true;
  if (const auto* o = getComponent<OptionsSettings>(); o && o->enabled()) return true;
  if (loadingMap) return false;
  return currentWindow != CurrentWindow::Main && currentWindow != CurrentWindow::Options &&
         currentWindow != CurrentWindow::None;
}

void ConnectMenu::dismissError() {
  click();
  settings(device()).errorText.clear();
  loadingMap = false;
  currentWindow = CurrentWindow::Main;
}

void ConnectMenu::setPlayerName(const std::string& name) {
  playerName = name;
  tmpPlayerName = name;
  if (NameInput) {
    NameInput->setText(name);
    // Without this, onUpdate would see a changed input and take it for an edit on the canvas.
    lastNameInput_ = NameInput->text();
  }
}

bool ConnectMenu::back() {
  // True means that the step back was used up here, false that the caller may act on it. The error
  // comes first because `loadingMap` is set with it and would return false below.
  if (showsError()) {
    dismissError();
    return true;
  }
  if (loadingMap) return false;  // a join is under way; the loading screen has no back
  switch (currentWindow) {
    case CurrentWindow::PlayNow:
      // The create panel and the room list share this window, so going back leads from create to
      // the list, and from there to the main menu.
      if (createRoom) {
        click();
        createRoom = false;
      } else {
        click();
        startCoroutine("BackMainMenu", BackMainMenu());
      }
      return true;
    case CurrentWindow::PlayNowMaybe:
    case CurrentWindow::SearchNo:
    case CurrentWindow::RoomNameW:
    case CurrentWindow::FindingRoomName:
      click();
      currentWindow = CurrentWindow::PlayAfter;
      return true;
    case CurrentWindow::SearchNow:
    // cancelSearch plays the click itself.
    case CurrentWindow::RoomNameCheck: cancelSearch(); return true;
    case CurrentWindow::Information:
      click();
      currentWindow = CurrentWindow::PlayNow;
      // The information window returns to the create panel and not to the room list.
      createRoom = true;
      return true;
    case CurrentWindow::PlayAfter:
    case CurrentWindow::Profile:
    case CurrentWindow::Credits:
      click();
      currentWindow = CurrentWindow::Main;
      return true;
    default: return false;
  }
}

// ---- Ad gate -------------------------------------------------------------------------------

sf::Task ConnectMenu::Check() {
  // The interstitial is requested only when the check succeeds; otherwise the coroutine just ends
  // and the join goes on.
  co_await OnlineCheck(device(), adCheckUrl(), [this] { xxshowInterstitial2(); });
}

void ConnectMenu::xxshowInterstitial2() { sf::ads(device()).showInterstitial(); }

}  // namespace sitefall
