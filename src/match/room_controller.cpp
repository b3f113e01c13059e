/*
 * Brings one device into a match and keeps its copy of that match current. StartSequence, a
 * coroutine spread over several frames, publishes the controller, fills the team lists, then
 * writes the room's first state (master) or copies it, and sets doneSetup last. Until then
 * onUpdate stops after the bomb-box check and onFixedUpdate does nothing. Afterwards onUpdate
 * turns keys into window flags, while onFixedUpdate ages the reports and drives the rounds.
 * Service callbacks rebuild the team lists from player properties, and a lost connection clears
 * doneSetup again, which halts both update paths before the menu loads.
 */
#include "match/room_controller.h"

#include <algorithm>

#include "match/buy_menu.h"
#include "match/objective.h"
#include "match/scoreboard.h"
#include "platform/runtime/services.h"
#include "player/fps_mouse_look.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/options_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// A missing argument, or one of another type, yields an empty string, so a short message still
// posts a report instead of failing.
std::string argString(const sf::RpcArgs& a, size_t i) {
  if (i < a.size())
    if (auto* s = std::get_if<std::string>(&a[i])) return *s;
  return {};
}
// The fallback 0 is also the neutral colour reference: ReportColor turns it into the HUD colour.
int argInt(const sf::RpcArgs& a, size_t i) {
  if (i < a.size())
    if (auto* v = std::get_if<int>(&a[i])) return *v;
  return 0;
}
}  // namespace

// The handlers are registered before StartSequence gives the view its id, so the view does not
// carry that id without them.
void RoomController::onStart() {
  if (auto* view = getComponent<sf::NetworkView>()) {
    view->addRpc("PostActivityRemote", [this](const sf::RpcArgs& a, const sf::RpcInfo&) {
      PostActivityRemote(argString(a, 0), argString(a, 1), argString(a, 2), argInt(a, 3), argInt(a, 4));
    });
    view->addRpc("PostActivityRemoteWeapons", [this](const sf::RpcArgs& a, const sf::RpcInfo&) {
      PostActivityRemoteWeapons(argString(a, 0), argString(a, 1), argString(a, 2), argInt(a, 3), argInt(a, 4));
    });
    objective::registerRpcs(device(), *view);
  }
  startCoroutine("StartSequence", StartSequence());
}

void RoomController::onDestroy() {
  // The match is over for this device (left, lost, or another scene loaded): its bomb round and
  // mode go with it. (No lookup that would create the settings while the device goes down.)
  if (auto* gs = device().system<GameSettings>()) {
    gs->clearBombRound();
    gs->currentGameMode.clear();
  }
  roomBots.release(device());
}

sf::NetworkView* RoomController::reportView() { return getComponent<sf::NetworkView>(); }

void RoomController::addOtherPlayer(PlayerNetwork& player) { otherPlayers.push_back(&player); }

// bm is looked up in StartSequence. Before that, or with no buy menu on the object, this call is
// dropped and localInventory returns nullptr, which callers have to expect.
void RoomController::setLocalInventory(BuyInventory* inventory, sf::GameObject* owner) {
  if (bm) bm->setLocalInventory(inventory, owner);
}

BuyInventory* RoomController::localInventory() const { return bm ? bm->localInventory() : nullptr; }

void RoomController::refreshBuyLists() {
  if (bm) bm->Weapons();
}

// The steps depend on each other: RefreshPlayerList in step 2 fills the lists from which step 3
// counts the players and draws the carrier, and step 4 reads the properties that step 3 may just
// have written.
sf::Task RoomController::StartSequence() {
  GameSettings& gs = settings(device());
  sf::NetworkClient* client = net(device());
  sf::Preferences& stored = sf::prefs(device());

  // 1. Take over from the level set-up and publish this controller.
  if (client) client->setMessageQueueRunning(true);
  if (auto* view = getComponent<sf::NetworkView>()) view->setViewId(kViewId);
  gs.rc = this;
  // Nothing of an earlier match's bomb round (a plant, a result, a carrier) carries into this one.
  gs.clearBombRound();
  setMatchHooks(device(), *this, this);
  gs.menuOpened = true;
  leavingRoom = false;
  showScoreBoard = true;
  eneteredGrenadeSpot = showBuyMenu = showOptions = false;
  totalCash = gs.masked(stored.getInt(startMoneyPrefsName));
  timeToPurchase = timeToShield = SoundBas = 0;
  DiffuseCreateUI = C4XTag = StartFollow = FollowCamera = C4Tag = DiffuseTag = false;
  redScreenFade = hitTopFade = hitBottomFade = hitLeftFade = hitRightFade = 0;
  doingHitDetector = false;
  // The same resting state in which CashFade ends: both texts on their transparent targets and the
  // total in the HUD colour.
  currentAddingCashColor = addingColorFadeTo;
  currentKilledColor = addingColorKillTo;
  currentTotalCashColor = gs.HUDColor;
  os = sibling<OptionsSettings>();
  // Both callbacks hold a Ref and test it, so a window that calls them after this controller is
  // gone changes nothing or gets a null xml.
  if (os)
    os->matchOwner = {this,
                      [self = sf::Ref<RoomController>(this)] {
                        if (self) self->showOptions = false;
                      },
                      [self = sf::Ref<RoomController>(this)]() -> const xmlReader* { return self ? self->xml : nullptr; }};
  sb = sibling<Scoreboard>();
  if (sb) sb->rc = this;
  bm = sibling<BuyMenu>();
  xml = sibling<xmlReader>();
  if (auto* source = sibling<sf::AudioSource>()) {
    // Sources assigned at design time win; the object's own source only fills the gaps. With
    // neither assigned, the cash sounds and the announcer share one source.
    if (!audioSource) audioSource = source;
    if (!VeltraxX) VeltraxX = source;
  }
  if (xml) xml->currentLanguage = stored.getInt(languagesPrefsName);
  cameraMouseLook = welcomeCamera ? welcomeCamera->getComponent<FPSMouseLook>() : nullptr;
  if (cameraMouseLook) cameraMouseLook->AssignTarget(nullptr);
  co_await sf::wait::endOfFrame();

  // 2. The local player's properties, the registry, the overview camera's pose.
  if (client && client->inRoom()) {
    // Kills and Team must travel in this one write. onPlayerPropertiesChanged posts a team notice
    // for a change that has Team without Kills, so a separate Team write would be announced as a
    // choice of team.
    client->setPlayerProperties(client->localPlayer(), {{props::Kills, 0},
                                                        {props::Deaths, 0},
                                                        {props::Ping, client->ping()},
                                                        {props::Team, 0},
                                                        {props::PlayerHP, -1}});
  }
  RefreshPlayerList();
  welcomeCameraTransform = welcomeCamera ? &welcomeCamera->transform() : nullptr;
  if (welcomeCameraTransform) {
    defaultCamPos = welcomeCameraTransform->position();
    defaultCamRot = welcomeCameraTransform->rotation();
  }
  timeleft = updateInterval;
  co_await sf::wait::endOfFrame();

  // 3. The master writes the room's initial state; everyone else reads it.
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (client && client->isMasterClient()) {
    // Clients derive the time left from this value: roundDuration minus the service time passed
    // since it. With a duration of 240, a client reading the clock 30 s later shows 210.
    referenceTime = static_cast<float>(client->time());
    currentGameStatus = 0;
    std::string carrier;
    // With team B still empty the carrier stays an empty string. In bomb mode roundsFixedStep
    // draws one later, when it finds C4WHO empty and team B has players.
    if (!teamBPlayers.empty()) {
      const int pick = device().random().range(0, static_cast<int>(teamBPlayers.size()));
      if (const sf::NetPlayer* p = player(teamBPlayers[static_cast<size_t>(pick)])) carrier = p->nickName();
    }
    gs.C4Who = carrier;
    C4WHO = carrier;
    howPlayer = static_cast<int>(teamAPlayers.size() + teamBPlayers.size());
    client->setRoomProperties({{props::ReferenceTime, referenceTime},
                               {props::GameStatus, 0},
                               {props::TeamAScore, 0},
                               {props::TeamBScore, 0},
                               {props::TeamANormalScore, 0},
                               {props::TeamBNormalScore, 0},
                               {props::C4Who, carrier},
                               {props::HowPlayer, howPlayer}});
  } else if (room) {
    const sf::Properties& rp = room->customProperties();
    referenceTime = props::referenceTime(rp);
    currentGameStatus = props::gameStatus(rp);
    C4WHO = props::c4Who(rp);
    howPlayer = props::howPlayer(rp);
    gs.C4Who = C4WHO;
  }
  co_await sf::wait::endOfFrame();

  // 4. The rest of the room's state, the join report, the ping refresh.
  if (room) {
    // The master reads here too: mode, round duration and kill limit are not part of its write in
    // step 3, so they have to come from the room.
    const sf::Properties& rp = room->customProperties();
    currentGameMode = props::gameMode(rp);
    roundDuration = props::roundDuration(rp);
    teamAScore = rp.getInt(props::TeamAScore);
    teamBScore = rp.getInt(props::TeamBScore);
    teamANormalScore = rp.getInt(props::TeamANormalScore);
    teamBNormalScore = rp.getInt(props::TeamBNormalScore);
    currentKillLimit = props::killLimit(rp);
    winningPlayer = props::winningPlayer(rp);
  }
  // Marks the status found on arrival as already handled. Someone joining while status 2 shows
  // skips the end-of-round reaction in onRoomPropertiesChanged, yet the later change to 0 still
  // counts as a new round and spawns them if they have a team.
  previousGameStatus = currentGameStatus;
  // A direct call, not an RPC: it fills only this device's list. The other devices post their own
  // line from onPlayerEntered.
  PostActivityRemote("", localNickName() + (xml ? xml->button(65) : std::string()), "", 0, 0);
  invokeRepeating("RefreshPing", 3.5f, 3.5f, [this] { RefreshPing(); });
  gs.currentGameMode = currentGameMode;
  co_await sf::wait::endOfFrame();

  // 5.
  doneSetup = true;
}

void RoomController::onUpdate() {
  GameSettings& gs = settings(device());
  sf::Input& in = device().input();

  // 1. Bomb boxes left over from the previous round.
  if (C4BoxFD.size() >= 2 && C4BoxFD[1]) {
    C4BoxFD.clear();
    for (sf::GameObject* o : device().findObjectsWithTag("C4Box(Clone)")) {
      C4BoxFD.emplace_back(o);
      device().destroy(o);
    }
  }
  if (!doneSetup) return;
  roomBots.update(device(), static_cast<float>(device().time().deltaTime()));

  // 3. Where the local player stands.
  if (!ourPlayer) {
    C4Tag = DiffuseTag = C4XTag = false;
  } else if (!ourPlayer->playerKilled && ourPlayer->fpsController) {
    DiffuseTag = ourPlayer->fpsController->Diffusetg;
    C4XTag = ourPlayer->fpsController->C4XTG;
    C4Tag = ourPlayer->fpsController->C4tg;
  }

  // 4.-7. Windows.
  // A key being bound on the options window's key page is not a window key.
  const bool binding = os && os->takesKeys();
  // The windows exclude each other: opening one through its key clears the flags of the other two.
  // The team lists are rebuilt on opening so that the order by kills is current.
  if (!binding && in.getKeyDown(gs.playerKeys[GameSettings::kScoreboardKey])) {
    showScoreBoard = !showScoreBoard;
    showBuyMenu = false;
    showOptions = false;
    if (showScoreBoard) RefreshPlayerList();
  }
  // Escape closes whichever window is open, as on every desktop (the chat line closes itself).
  if (!binding && in.getKeyDown(sf::Key::Escape) && !(chatInputOpen && chatInputOpen()))
    showScoreBoard = showBuyMenu = showOptions = false;
  // The flags are the state and the components follow them here. OpenBuyMenu runs after these
  // lines, so its change reaches the windows one frame later.
  if (os) os->setEnabled(showOptions);
  if (sb) sb->setEnabled(showScoreBoard);
  if (bm) bm->setEnabled(showBuyMenu);
  if (!binding && in.getKeyDown(gs.playerKeys[13])) OpenBuyMenu();
  // The buy time is over: nothing more can be bought, so the menu goes.
  if (showBuyMenu && ourPlayer && timeToPurchase <= 0) showBuyMenu = false;
  // Derived anew each frame from the flags, so setting it elsewhere lasts only until the next pass
  // while doneSetup holds.
  gs.menuOpened = showScoreBoard || showBuyMenu || (chatInputOpen && chatInputOpen()) || showOptions;

  // 8.
  if (!ourPlayer) eneteredGrenadeSpot = false;

  // 9. Frames per second, once per update interval.
  const float dt = device().time().deltaTime();
  timeleft -= dt;
  // Sums a rate per frame, so the result is the mean of the rates, not frames divided by time. At
  // time scale 1, frames of 0.01 s and 0.03 s give (100 + 33.3) / 2 = 66.7. A frame with dt 0 adds
  // no rate, which avoids a division by zero, but is still counted.
  if (dt > 0) accum += device().time().timeScale() / dt;
  ++frames;
  if (timeleft <= 0) {
    if (frames > 0) gs.currentFPS = accum / static_cast<float>(frames);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
  }

  // 10. The crosshair spread relaxes.
  distance = sf::mathf::lerp(distance, 5.0f, dt * 10.5f);
}

void RoomController::onFixedUpdate() {
  if (!doneSetup) return;
  GameSettings& gs = settings(device());
  const float dt = device().time().fixedDeltaTime();
  ageReports(actionReports, gs.updateActionReports, dt);
  ageReports(actionWeaponsReports, gs.updateWeaponActionReports, dt);
  roundsFixedStep();
}

void RoomController::ageReports(std::vector<ActionReport>& list, bool& updateFlag, float dt) {
  // The index moves on only when an entry stays, because erasing shifts the next entry into slot
  // i. An entry whose timer has just run out is removed on the following step, and only a removal
  // raises the flag.
  for (size_t i = 0; i < list.size();) {
    if (list[i].timer > 0) {
      list[i].timer -= dt;
      ++i;
    } else {
      list.erase(list.begin() + static_cast<long>(i));
      updateFlag = true;
    }
  }
}

const sf::NetPlayer* RoomController::player(sf::NetPlayerRef ref) const {
  sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  return room ? room->player(ref.actorNumber) : nullptr;
}

std::string RoomController::localNickName() const {
  sf::NetworkClient* client = net(device());
  return client ? client->localPlayer().nickName() : std::string();
}

// Negative when a has more kills, which puts the highest count first: 5 against 2 gives 2 - 5 =
// -3, so a precedes b.
int RoomController::SortPlayers(const sf::NetPlayer& a, const sf::NetPlayer& b) {
  return props::kills(b.customProperties()) - props::kills(a.customProperties());
}

// Rebuilds everything from the room; without a room the lists stay empty and ourTeam is left
// alone. Any team other than 1 or 2, including the 0 written on entry, makes a player a spectator.
void RoomController::RefreshPlayerList() {
  teamAPlayers.clear();
  teamBPlayers.clear();
  spectatorNames.clear();
  sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!room) return;
  for (const sf::NetPlayer* p : room->players()) {
    switch (props::team(p->customProperties())) {
      case 1: teamAPlayers.push_back({p->actorNumber()}); break;
      case 2: teamBPlayers.push_back({p->actorNumber()}); break;
      default:
        if (!spectatorNames.empty()) spectatorNames += ", ";
        spectatorNames += p->nickName();
    }
  }
  // In free-for-all the first entry of team A is the leader that CheckKillLimit and the time-out
  // in roundsFixedStep take as winner, so this order decides matches. Equal kills keep the room's
  // order.
  if (currentGameMode != props::ModeBomb) {
    auto byKills = [&](sf::NetPlayerRef a, sf::NetPlayerRef b) {
      const sf::NetPlayer* pa = room->player(a.actorNumber);
      const sf::NetPlayer* pb = room->player(b.actorNumber);
      return pa && pb && SortPlayers(*pa, *pb) < 0;
    };
    std::stable_sort(teamAPlayers.begin(), teamAPlayers.end(), byKills);
    std::stable_sort(teamBPlayers.begin(), teamBPlayers.end(), byKills);
  }
  const sf::Properties& mine = client->localPlayer().customProperties();
  // Until the service holds a team for the local player, the previous ourTeam stays.
  if (mine.has(props::Team)) {
    ourTeam = mine.getInt(props::Team);
    settings(device()).ourTeam = ourTeam;
  }
}

void RoomController::RefreshPing() {
  sf::NetworkClient* client = net(device());
  if (client && client->inRoom()) client->setPlayerProperties(client->localPlayer(), {{props::Ping, client->ping()}});
}

void RoomController::ShowScoreboard() {
  showBuyMenu = false;
  showOptions = false;
  showScoreBoard = !showScoreBoard;
  if (showScoreBoard) RefreshPlayerList();
}

// The time check applies only with a local player; without one the menu opens regardless of the
// buy time. onUpdate closes it under the same condition, so the two must stay in step.
void RoomController::OpenBuyMenu() {
  if (ourPlayer && timeToPurchase <= 0) return;  // the buy time is over
  showScoreBoard = false;
  showOptions = false;
  showBuyMenu = !showBuyMenu;
  if (bm) bm->section = 1;
}

sf::Color RoomController::ReportColor(int ref) const {
  const GameSettings& gs = settings(device());
  return ref == 1 ? gs.teamAColor : ref == 2 ? gs.teamBColor : gs.HUDColor;
}

// Serves both as RPC handler and as a direct local call. Each call adds one entry, so removing one
// from the front is enough to hold the limit: with a limit of 5, the sixth report drops the
// oldest. Colours are resolved here, from this device's settings.
void RoomController::PostActivityRemote(const std::string& left, const std::string& middle, const std::string& right,
                                        int leftRef, int rightRef) {
  GameSettings& gs = settings(device());
  actionReports.emplace_back(left, middle, right, ReportColor(leftRef), ReportColor(rightRef), 15.0f);
  if (static_cast<int>(actionReports.size()) > gs.actionReportsLimit) actionReports.erase(actionReports.begin());
  gs.updateActionReports = true;
}

// Kill reports have their own list, limit and flag, so a burst of kills does not push out the join
// and leave lines. ReportKill fills left with the killer, middle with the weapon and right with
// the killed player.
void RoomController::PostActivityRemoteWeapons(const std::string& left, const std::string& middle,
                                               const std::string& right, int leftRef, int rightRef) {
  GameSettings& gs = settings(device());
  actionWeaponsReports.emplace_back(left, middle, right, ReportColor(leftRef), ReportColor(rightRef), 15.0f);
  if (static_cast<int>(actionWeaponsReports.size()) > gs.actionWeaponReportsLimit)
    actionWeaponsReports.erase(actionWeaponsReports.begin());
  gs.updateWeaponActionReports = true;
}

// Does not rebuild the lists; the newcomer's first property write does that through
// onPlayerPropertiesChanged.
void RoomController::onPlayerEntered(const sf::NetPlayer& p) {
  PostActivityRemote("", p.nickName() + (xml ? xml->button(65) : std::string()), "", 0, 0);
}

void RoomController::onPlayerLeft(const sf::NetPlayer& p) {
  RefreshPlayerList();
  PostActivityRemote("", p.nickName() + (xml ? xml->button(66) : std::string()), "", 0, 0);
}

// The lists are rebuilt first because CheckKillLimit at the end takes the front of team A as the
// leader; with the old order it would test the wrong player.
void RoomController::onPlayerPropertiesChanged(const sf::NetPlayer& player, const sf::Properties& changed) {
  RefreshPlayerList();
  // Notices come from the master alone: a team chosen on the scoreboard (not the entering write).
  if (sf::NetworkClient* client = net(device()); client && client->isMasterClient() && changed.has(props::Team) &&
                                                 !changed.has(props::Kills))
    postTeamNotice(player);
  if (sf::NetworkClient* client = net(device())) {
    const sf::Properties& mine = client->localPlayer().customProperties();
    if (mine.has(props::PlayerHP)) currentHP = mine.getInt(props::PlayerHP);
  }
  CheckKillLimit();
}

void RoomController::onLeftRoom() { device().loadScene(1); }

// connectionLost lets this run once; a repeated notification would otherwise start the closing
// sequence again.
void RoomController::onDisconnected(sf::DisconnectCause cause) {
  // Quitting the game disconnects on purpose; that is not a lost connection.
  if (cause == sf::DisconnectCause::ClientRequest || connectionLost) return;
  device().log().warning(std::string("Connection lost in the match: ") + sf::disconnectCauseName(cause));
  connectionLost = true;
  doneSetup = false;  // no more clock, rounds or spawns
  // Has to precede the start of ConnectionLost below, or it would stop that sequence too. It also
  // ends a StartSequence still waiting, which would otherwise set doneSetup again.
  stopAllCoroutines();
  cancelInvoke("RefreshPing");
  showScoreBoard = showBuyMenu = showOptions = false;
  // With doneSetup cleared, onUpdate returns before it applies the window flags or derives
  // menuOpened, so both are set by hand here.
  for (sf::Behaviour* window : std::initializer_list<sf::Behaviour*>{sb, bm, os})
    if (window) window->setEnabled(false);
  ourPlayer = nullptr;  // the service's objects went with the room
  showOverviewCamera();
  GameSettings& gs = settings(device());
  gs.menuOpened = true;
  startCoroutine("ConnectionLost", ConnectionLostSequence());
}

sf::Task RoomController::ConnectionLostSequence() {
  co_await sf::wait::seconds(kConnectionLostSeconds);
  // Calls the callback directly, so a lost connection and a normal leave share one way out.
  onLeftRoom();
}

}  // namespace sitefall
