/*
 * Draws the team choice, the score table and the leaving screen, and turns their buttons into
 * calls on the room controller. onGui picks the window on each pass: the team choice while
 * ShowFirst is 0, then the score table once ChooseTeam has set it to 1, while free for all goes
 * straight to the table. Team buttons end in PrepareRespawn and are greyed out by the rule in
 * CanJoin. Scores and players are read again on each pass from the controller and the network
 * room, so no copy has to be kept up to date here.
 */
#include "match/scoreboard.h"

#include <algorithm>
#include <cmath>

#include "shared/online_check.h"
#include "match/room_bots.h"
#include "match/room_controller.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "platform/text/rich_text.h"
#include "shared/skip_trace.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

// A team is open when it is smaller than the other, and to a player without a team also when both
// are equal. With 3 against 4, team 1 is open to newcomers and to members of team 2, while team 2
// is closed. With 3 against 3 a newcomer may take either, but nobody may switch. A running respawn
// countdown, any value but -1, closes both.
bool Scoreboard::CanJoin(int team, int ourTeam, int teamACount, int teamBCount, int respawnTime) {
  if (respawnTime != -1) return false;
  const int mine = team == 1 ? teamACount : teamBCount;
  const int other = team == 1 ? teamBCount : teamACount;
  const bool hasTeam = ourTeam == 1 || ourTeam == 2;
  return (ourTeam != team && mine < other) || (!hasTeam && mine == other);
}

// Without a controller there are no counts to compare, so both teams are closed.
bool Scoreboard::CanJoinTeam(int team) const {
  if (!rc) return false;
  return CanJoin(team, rc->ourTeam, static_cast<int>(rc->teamAPlayers.size()), static_cast<int>(rc->teamBPlayers.size()),
                 rc->currentRespawnTime);
}

// Ends by disabling the component, so the scoreboard stays hidden until something enables it.
void Scoreboard::onStart() {
  ShowFirst = 0;
  xml = getComponent<xmlReader>();
  scoreAudioSource = getComponent<sf::AudioSource>();
  if (xml) xml->currentLanguage = sf::prefs(device()).getInt(languagesPrefsName);
  setEnabled(false);
}

std::string Scoreboard::text(int n) const { return xml ? xml->button(n) : std::string(); }

void Scoreboard::click() {
  if (!scoreAudioSource) return;
  auto* audio = device().system<sf::AudioSystem>();
  if (sf::AudioClipRef clip = audio ? audio->clip(ClickSong) : nullptr) scoreAudioSource->playOneShot(clip);
}

// When the seam is set it takes the call in place of the controller. Either way the second
// argument is true, which marks a team change and not a death.
void Scoreboard::PrepareRespawn(int team) {
  if (prepareRespawnSeam) {
    prepareRespawnSeam(team, true);
  } else if (rc) {
    rc->PrepareRespawn(team, true);
  }
}

// The first choice of a team. Setting ShowFirst to 1 is what makes onGui leave the join window for
// the score window.
void Scoreboard::ChooseTeam(int team) {
  device().log().info(team == 1 ? "antiterorist seçildi reklam çıkar." : "terorist seçildi reklam çıkar.");
  // Runs beside the join; nothing below waits for its result.
  startCoroutine("Check", OnlineCheck(device(), checkUrl, nullptr));
  click();
  PrepareRespawn(team);
  ShowFirst = 1;
  // The controller closes its panels itself on a team change, but with a seam set that code does
  // not run, so the flag is cleared here too.
  if (rc) rc->showScoreBoard = false;
}

// Used from the score window, where ShowFirst needs no change. Team 0 sends the player to the
// spectators.
void Scoreboard::SwitchTeam(int team) {
  click();
  PrepareRespawn(team);
}

void Scoreboard::OpenOptions() {
  click();
  if (!present(device(), rc, "the scoreboard's RoomController")) return;
  // The three panels exclude each other, so opening one closes the other two.
  rc->showOptions = true;
  rc->showScoreBoard = false;
  rc->showBuyMenu = false;
}

// Sets leavingRoom, currentWindow and leaving before the network call. onGui needs all three for
// the full-screen notice, which then covers the time in which the room goes away.
void Scoreboard::LeaveRoom() {
  click();
  if (rc) rc->leavingRoom = true;
  currentWindow = CurrentWindow::LeaveRoom;
  leaving = true;
  if (sf::NetworkClient* client = net(device())) client->leaveRoom();
  device().log().info("reklam burada çıkabilir.");
  startCoroutine("Check2", OnlineCheck(device(), checkUrl, nullptr));
}

void Scoreboard::onGui() {
  if (!rc) return;
  sf::gui::Gui& g = sf::gui::guiOf(device());
  const GameSettings& gs = settings(device());
  if (gs.styles.guiSkin) g.setSkin(gs.styles.guiSkin);
  const sf::NetworkClient* client = net(device());
  const bool inRoom = client && client->inRoom();
  const float W = static_cast<float>(g.screenWidth()), H = static_cast<float>(g.screenHeight());
  // Whole numbers for the centre keep odd screen sizes from adding half pixels. On a 1366 by 768
  // screen the score window starts at 683 - 425 = 258 and 384 - 250 = 134.
  const float halfW = std::floor(W / 2), halfH = std::floor(H / 2);

  const bool ffa = rc->currentGameMode == props::ModeFreeForAll;
  // Free for all has no sides to pick, so it skips the join window. The score window also needs a
  // room, since its contents are read from there.
  if ((ffa || ShowFirst == 1) && inRoom) {
    g.window(0, {halfW - 425, halfH - 250, kScoreWidth, kScoreHeight}, [this](int) { scoreWindow(sf::gui::guiOf(device())); });
  } else if (!ffa && ShowFirst == 0) {
    g.window(1, {halfW - 255, halfH - 133.5f, kJoinWidth, kJoinHeight}, [this](int) { joinWindow(sf::gui::guiOf(device())); });
  }
  if (rc->leavingRoom && leaving && currentWindow == CurrentWindow::LeaveRoom) {
    // W and H are captured by value and the Gui is fetched again inside, so the callback does not
    // depend on locals of onGui still being alive.
    g.window(2, {0, 0, W, H}, [this, W, H](int) {
      sf::gui::Gui& gg = sf::gui::guiOf(device());
      if (background) gg.drawTexture({0, 0, W, H}, background);
      gg.box({std::floor(W / 2) - 150, std::floor(H / 2) - 15, 375, 30}, text(79));
    }, {}, &emptyStyle_);
  }
}

void Scoreboard::joinWindow(sf::gui::Gui& g) {
  // Each button's own condition is combined with the state found on entry, so a GUI disabled from
  // outside stays disabled, and that state is put back at the end.
  const bool wasEnabled = g.enabled();
  g.setEnabled(wasEnabled && CanJoinTeam(1));
  // CounterText, when set, replaces the team name on the button; TerorText does the same for the
  // other team.
  if (g.button({0.5f, 0, 253, 272}, CounterText ? sf::gui::Content(CounterText) : sf::gui::Content(settings(device()).teamAName)))
    ChooseTeam(1);
  g.setEnabled(wasEnabled && CanJoinTeam(2));
  if (g.button({253, 0, 250, 272}, TerorText ? sf::gui::Content(TerorText) : sf::gui::Content(settings(device()).teamBName)))
    ChooseTeam(2);
  g.setEnabled(wasEnabled);
}

// Relies on onGui having checked the controller. Without a room it draws nothing.
void Scoreboard::scoreWindow(sf::gui::Gui& g) {
  const GameSettings& gs = settings(device());
  const sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!room) return;
  const bool ffa = rc->currentGameMode == props::ModeFreeForAll;
  const bool noCountdown = rc->currentRespawnTime == -1;
  const bool hasTeam = rc->ourTeam == 1 || rc->ourTeam == 2;
  const bool wasEnabled = g.enabled();

  g.label({15, 0, 750, 35}, room->name() + " - " + std::to_string(room->playerCount()) + "/" +
                                std::to_string(room->maxPlayers()) + " - " + rc->currentGameMode);
  if (g.button({822, 1, 28, 29}, "", *gs.styles.closeButtonStyle)) {
    click();
    rc->showScoreBoard = false;
  }
  if (!ffa) {
    g.setEnabled(wasEnabled && CanJoinTeam(1));
    if (g.button({15, 50, 150, 30}, "<color=#348BE1>" + gs.teamAName + "</color>")) SwitchTeam(1);
    g.setEnabled(wasEnabled && CanJoinTeam(2));
    if (g.button({175, 50, 150, 30}, "<color=#FF9100>" + gs.teamBName + "</color>")) SwitchTeam(2);
  } else {
    // Free for all keeps its players in the first team's list, so joining means team 1. Team sizes
    // do not matter here; the player must only have no team and no countdown running.
    g.setEnabled(wasEnabled && !hasTeam && noCountdown);
    if (g.button({15, 50, 310, 30}, text(58))) SwitchTeam(1);
  }
  g.setEnabled(wasEnabled && hasTeam && noCountdown);
  if (g.button({335, 50, 150, 30}, text(59))) SwitchTeam(0);
  g.setEnabled(wasEnabled);
  if (g.button({495, 50, 150, 30}, text(60))) OpenOptions();
  if (g.button({655, 50, 150, 30}, text(61))) LeaveRoom();
  // The master may fill the room's empty seats with bots (match/room_bots.h).
  if (auto* master = device().system<sf::NetworkClient>(); master && master->isMasterClient()) {
    // Read once per pass, so after a click the skill controls change only on the next pass.
    const bool filling = RoomBots::filling(*room);
    const std::string caption = xml ? xml->named(filling ? "ui_bot_fill_on" : "ui_bot_fill_off") : std::string();
    // The English words stand in when the text table is absent or has no entry.
    if (g.button({600, 462, 235, 28}, caption.empty() ? (filling ? "BOTS: ON" : "BOTS: OFF") : caption)) {
      click();
      RoomBots::setFill(*master, !filling);
    }
    // Their skill beside the switch while it is on.
    if (filling) {
      const auto& all = props::botSkills();
      const std::string skill = props::botSkill(room->customProperties());
      // The position equals the list size if the skill is not in the list. Of three skills,
      // position 0 disables the left button and 2 the right one; an unknown skill gives 3, where
      // the right button is off and the left one picks the last entry. These conditions also keep
      // at - 1 and at + 1 inside the list.
      const int at = static_cast<int>(std::find(all.begin(), all.end(), skill) - all.begin());
      g.setEnabled(wasEnabled && at > 0);
      if (g.button({405, 462, 28, 28}, "<")) {
        click();
        RoomBots::setSkill(*master, all[static_cast<size_t>(at - 1)]);
      }
      g.setEnabled(wasEnabled);
      g.label({437, 462, 125, 28}, RoomBots::skillCaption(xml, skill), gs.styles.createRoomOptionsStyle.get());
      g.setEnabled(wasEnabled && at < static_cast<int>(all.size()) - 1);
      if (g.button({566, 462, 28, 28}, ">")) {
        click();
        RoomBots::setSkill(*master, all[static_cast<size_t>(at + 1)]);
      }
      g.setEnabled(wasEnabled);
    }
  }

  // The shadow is drawn first, one pixel right and down, so the coloured text lies on top of it.
  auto shadowed = [&](float x, float y, const std::string& s, sf::Color shadow, sf::Color colour) {
    g.label({x + 1, y + 1, 300, 35}, ColorText(shadow, s));
    g.label({x, y, 300, 35}, ColorText(colour, s));
  };
  const sf::Color white = sf::Color::white();
  if (!ffa) {
    // Bomb mode: the HUD counts round wins, the team score counts kills; the header names both.
    const bool bomb = rc->currentGameMode == props::ModeBomb;
    const std::string rounds = xml ? xml->named("ui_hud_rounds") : std::string();
    // The argument order is kills, then round wins, though bomb mode prints the wins first: 12
    // kills and 3 wins read as 3 rounds and then Kills: 12. Other team modes show the kills as the
    // score and leave the wins out.
    auto header = [&](const std::string& team, int kills, int roundWins) {
      return bomb ? team + " " + rounds + ": " + std::to_string(roundWins) + "  Kills: " + std::to_string(kills)
                  : team + " Score: " + std::to_string(kills);
    };
    shadowed(15, 80, header(gs.teamAName, rc->teamAScore, rc->teamANormalScore), gs.textShadowColor, gs.teamAColor);
    g.label({260, 80, 75, 35}, ColorText(white, "Kills"));
    g.label({335, 80, 75, 35}, ColorText(white, "Deaths"));
    shadowed(420, 80, header(gs.teamBName, rc->teamBScore, rc->teamBNormalScore), gs.textShadowColor, gs.teamBColor);
  } else {
    shadowed(15, 80, text(62) + std::to_string(rc->currentKillLimit) + text(63), sf::Color::black(), gs.teamAColor);
  }
  g.label({665, 80, 75, 35}, ColorText(white, "Kills"));
  g.label({740, 80, 75, 35}, ColorText(white, "Deaths"));

  sf::gui::Layout& l = g.layout();
  // The labels above have fixed positions and take no room in the layout, so this gap keeps the
  // list below the header row.
  l.space(100);
  // The returned position must be stored and passed in on the next pass, or the list could not
  // stay scrolled.
  scoreBoardScroll = l.beginScrollView(scoreBoardScroll, true, true, {sf::gui::height(325)});
  l.beginHorizontal();
  // Two lists of 400 side by side, or in free for all a single one of 808.
  if (!ffa) {
    playerList(g, rc->teamAPlayers, 400);
    playerList(g, rc->teamBPlayers, 400);
  } else {
    playerList(g, rc->teamAPlayers, 808);
  }
  l.endHorizontal();
  l.endScrollView();
  l.space(15);
  // Escaped so that tags in a nickname show as plain characters and do not format the line.
  l.label(sf::text::escapeRichText(spectatorLine()));
}

// Builds its own line from the room but returns it only if at least one spectator is reconnecting,
// for example "Ann, Bob (...)" with the word from the text table. In the other cases the
// controller's ready-made names are used, also when there is no room or no table to take the word
// from.
std::string Scoreboard::spectatorLine() const {
  // The match controller's spectator names, with the mark of a player whose seat is held.
  const sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!room || !xml) return rc->spectatorNames;
  std::string line;
  bool marked = false;
  for (const sf::NetPlayer* p : room->players()) {
    const int team = props::team(p->customProperties());
    // Whatever is not team 1 or 2 counts as a spectator.
    if (team == 1 || team == 2) continue;
    if (!line.empty()) line += ", ";
    line += p->nickName();
    if (p->isReconnecting()) {
      line += " (" + xml->named("ui_scoreboard_reconnecting") + ")";
      marked = true;
    }
  }
  return marked ? line : rc->spectatorNames;
}

// Draws one box per player. References that no longer lead to a player are skipped, so there can
// be fewer rows than list entries.
void Scoreboard::playerList(sf::gui::Gui& g, const std::vector<sf::NetPlayerRef>& list, float width) {
  const GameSettings& gs = settings(device());
  sf::gui::Layout& l = g.layout();
  const sf::Color before = g.color();
  const sf::Color white = sf::Color::white();
  l.beginVertical({sf::gui::width(width)});
  if (list.empty()) {
    // The empty list gets a half transparent box with a placeholder, and the colour is restored
    // right after it.
    g.setColor({1, 1, 1, 0.5f});
    l.beginVertical("box", {sf::gui::width(width)});
    l.label(text(64));
    l.space(5);
    l.label("...");
    l.endVertical();
    g.setColor(before);
  }
  const std::string me = rc->localNickName();
  const sf::NetworkClient* client = net(device());
  const int myActor = client ? client->localPlayer().actorNumber() : -1;
  for (const sf::NetPlayerRef ref : list) {
    const sf::NetPlayer* p = rc->player(ref);
    if (!p) continue;
    const sf::Properties& pp = p->customProperties();
    // The tint is set only while the box background is drawn and put back before the text, so the
    // labels keep their own colours. The local player's box stays white.
    g.setColor(p->actorNumber() == myActor ? white : gs.otherPlayerGUIBoxColor);
    l.beginVertical("box", {sf::gui::width(width)});
    g.setColor(before);
    l.beginHorizontal();
    // The star marks a player who is not alive: health missing or below 1. A fresh joiner in bomb
    // mode has -1 and so carries it until he spawns.
    if (!pp.has(props::PlayerHP) || pp.getInt(props::PlayerHP, 0) < 1) {
      l.label(ColorText(gs.customRedColor, "*"), {sf::gui::width(10)});
      l.space(5);
    }
    l.label(ColorText(props::team(pp) == 1 ? gs.teamAColor : gs.teamBColor, p->nickName()));
    // One tag at most: reconnecting goes before the bot mark.
    if (p->isReconnecting() && xml) {
      // His connection dropped; the service holds his seat while he comes back.
      l.flexibleSpace();
      l.label(ColorText(gs.customRedColor, xml->named("ui_scoreboard_reconnecting")), {sf::gui::width(140)});
    } else if (props::isBot(pp) && xml) {
      l.flexibleSpace();
      l.label(ColorText(gs.customRedColor, xml->named("ui_scoreboard_bot")), {sf::gui::width(60)});
    }
    l.endHorizontal();
    l.space(5);
    l.beginHorizontal();
    l.label(ColorText(white, "Ping: " + std::to_string(props::ping(pp))), {sf::gui::width(125)});
    l.flexibleSpace();
    l.label(ColorText(white, std::to_string(props::kills(pp))), {sf::gui::width(75)});
    l.label(ColorText(white, std::to_string(props::deaths(pp))), {sf::gui::width(75)});
    l.endHorizontal();
    l.endVertical();
  }
  l.endVertical();
}

}  // namespace sitefall
