#include "hud/multiplayer_chat.h"

#include <algorithm>
#include <cmath>

#include "hud/hud_art.h"
#include "hud/room_ui.h"
#include "match/room_controller.h"
#include "platform/audio/audio.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/paint.h"
#include "platform/net/network.h"
#include "platform/runtime/services.h"
#include "platform/text/rich_text.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

using sf::Color;
using sf::Rect;

namespace {

constexpr Color kHalfWhite{1, 1, 1, 0.5f};
constexpr Color kInputTint{1, 1, 1, 0.91f};
constexpr const char* kMatchModes[] = {props::ModeTeam, props::ModeBomb};

// Characters as the player sees them: UTF-8 code points.
size_t length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
std::string prefix(std::string_view s, size_t codePoints) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == codePoints) return std::string(s.substr(0, i));
  }
  return std::string(s);
}
float len(std::string_view s) { return static_cast<float>(length(s)); }

// Names, chat lines and feed rows are drawn as written: markup in them is not read.
std::string colored(Color c, const std::string& text) {
  return "<color=#" + ColorToHex(sf::Color32::from(c)) + ">" + sf::text::escapeRichText(text) + "</color>";
}

bool isTeamMode(const std::string& mode) {
  for (const char* m : kMatchModes)
    if (mode == m) return true;
  return false;
}

// A small solid picture painter for the overlay's own pictures.
std::shared_ptr<sf::Picture> pauseIcon() {
  auto p = sf::Picture::make("Pause", 60, 50, {0, 0, 0, 0});
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) {
      const bool bar = (x >= 16 && x < 26) || (x >= 34 && x < 44);
      const bool inY = y >= 8 && y < 42;
      if (bar && inY) p->setPixel(x, y, {255, 255, 255, 235});
      else if (x >= 2 && x < 58 && y >= 2 && y < 48) p->setPixel(x, y, {20, 24, 32, 140});
    }
  return p;
}
std::shared_ptr<sf::Picture> headShotIcon() {
  // A head with a cross-hair ring.
  auto p = sf::Picture::make("HeadShot", 60, 56, {0, 0, 0, 0});
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) {
      const float dx = static_cast<float>(x) - 30, dy = static_cast<float>(y) - 28;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r < 14) p->setPixel(x, y, {235, 235, 235, 255});
      else if (std::fabs(r - 22) < 2.5f) p->setPixel(x, y, {210, 30, 30, 255});
      else if ((std::fabs(dx) < 2 || std::fabs(dy) < 2) && r < 27) p->setPixel(x, y, {210, 30, 30, 255});
    }
  return p;
}
std::shared_ptr<sf::Picture> winBanner(const char* name, Color team) {
  sf::gui::PanelSpec spec;
  spec.width = 330;
  spec.height = 181;
  spec.radius = 14;
  const sf::Color32 c = sf::Color32::from(team);
  spec.fillTop = {c.r, c.g, c.b, 230};
  spec.fillBottom = {static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2),
                     static_cast<std::uint8_t>(c.b / 2), 230};
  spec.border = {255, 255, 255, 220};
  spec.borderWidth = 4;
  spec.accent = {255, 255, 255, 90};
  spec.accentHeight = 24;
  // The winning side is written over the panel in the player's language (drawRoundEnd).
  return sf::gui::paintPanel(name, spec);
}

// A key as the key help names it.
std::string keyCaption(sf::Key k) {
  switch (k) {
    case sf::Key::Mouse0: return "Mouse L";
    case sf::Key::Mouse1: return "Mouse R";
    case sf::Key::Mouse2: return "Mouse M";
    case sf::Key::LeftShift: return "Shift";
    case sf::Key::Return: return "Enter";
    default: break;
  }
  if (k >= sf::Key::Alpha0 && k <= sf::Key::Alpha9)
    return std::to_string(static_cast<int>(k) - static_cast<int>(sf::Key::Alpha0));
  return sf::keyName(k);
}

struct WeaponTag {
  const char* tag;
  sf::PictureRef MultiplayerChat::*picture;
  bool headShotForm;
};
constexpr WeaponTag kWeaponTags[] = {
    {"[USP]", &MultiplayerChat::USP, true},         {"[P228]", &MultiplayerChat::P228, true},
    {"[FIVESEVEN]", &MultiplayerChat::FIVESEVEN, true}, {"[DEAGLE]", &MultiplayerChat::DEAGLE, true},
    {"[TEC9]", &MultiplayerChat::TEC9, true},       {"[AK47]", &MultiplayerChat::AK47, true},
    {"[M4A1]", &MultiplayerChat::M4A1, true},       {"[SG552]", &MultiplayerChat::SG552, true},
    {"[M249]", &MultiplayerChat::M249, true},       {"[MAC10]", &MultiplayerChat::MAC10, true},
    {"[P90]", &MultiplayerChat::P90, true},         {"[MP5]", &MultiplayerChat::MP5, true},
    {"[AUG]", &MultiplayerChat::AUG, true},         {"[M3]", &MultiplayerChat::M3, true},
    {"[XM1014]", &MultiplayerChat::XM1014, true},   {"[M4A4]", &MultiplayerChat::M4A4, true},
    {"[SG550]", &MultiplayerChat::SG550, true},     {"[AWP]", &MultiplayerChat::AWP, true},
    {"[FAMAS]", &MultiplayerChat::FAMAS, true},     {"[KNIFE]", &MultiplayerChat::KNIFE, true},
    {"[GRENADE]", &MultiplayerChat::GRENADE, false}, {"[C4]", &MultiplayerChat::C4, false},
    {"[SK]", &MultiplayerChat::SK, false},
};

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

void MultiplayerChat::onStart() {
  GameSettings& gs = settings(device());
  rc = getComponent<RoomController>();
  if (rc) rc->chatInputOpen = [self = sf::Ref<MultiplayerChat>(this)] { return self && self->inputOpen(); };
  ru = getComponent<RoomUI>();
  xml = getComponent<xmlReader>();
  if (xml) xml->currentLanguage = sf::prefs(device()).getInt(languagesPrefsName, 0);
  chatState = ChatState::None;
  gs.updateChatMessages = true;
  if (rc) rc->followCamIndex = 0;
  guiStyle->fontSize = 14;
  guiStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
  // Coloured runs are multiplied by the style's colour; white lets them show as tagged.
  guiStyle->normal.textColor = Color::white();
  paintMissingPictures();
  if (auto* view = getComponent<sf::NetworkView>()) {
    view->addRpc("SendChatRemote", [this](const sf::RpcArgs& a, const sf::RpcInfo& info) {
      const auto* name = a.size() == 4 ? std::get_if<std::string>(&a[0]) : nullptr;
      const auto* text = a.size() == 4 ? std::get_if<std::string>(&a[1]) : nullptr;
      const auto* team = a.size() == 4 ? std::get_if<int>(&a[2]) : nullptr;
      const auto* teamOnly = a.size() == 4 ? std::get_if<bool>(&a[3]) : nullptr;
      if (!name || !text || !team || !teamOnly) {
        device().log().warning("chat: malformed SendChatRemote dropped");
        return;
      }
      // The name and team a line claims must be the stamped sender's own.
      const int claimedTeam = *team == 1 || *team == 2 ? *team : 0;
      if (!info.sender || info.sender->nickName() != *name ||
          props::team(info.sender->customProperties()) != claimedTeam) {
        device().log().warning("chat: SendChatRemote with a forged sender dropped (actor " +
                            std::to_string(info.senderActor) + ")");
        return;
      }
      SendChatRemote(*name, *text, *team, *teamOnly);
    });
  }
}

void MultiplayerChat::paintMissingPictures() {
  const GameSettings& gs = settings(device());
  sf::Assets& assets = device().assets();
  auto weapon = [&](sf::PictureRef& slot, const char* name) {
    if (!slot) slot = hud::weaponPictureFor(assets, name);
  };
  for (const WeaponTag& t : kWeaponTags) {
    std::string name(t.tag + 1, std::string_view(t.tag).size() - 2);
    weapon(this->*t.picture, name.c_str());
  }
  if (!HeadShot) HeadShot = headShotIcon();
  if (!Pause) Pause = pauseIcon();
  if (!CounterText) CounterText = winBanner("CounterText", gs.teamAColor);
  if (!TerorText) TerorText = winBanner("TerorText", gs.teamBColor);
}

void MultiplayerChat::ChatMenu(ChatState state) {
  // The GUI system is part of the device's set-up; without one there is no keyboard to open.
  auto* guiSystem = device().system<sf::gui::GuiSystem>();
  keyboard = guiSystem ? guiSystem->openKeyboard(chatInput) : nullptr;
  chatState = state == ChatState::None ? ChatState::Public : state;
  chatLabel = "Say:";
  if (guiSystem) {
    const GameSettings& gs = settings(device());
    const sf::gui::SkinPtr skin = gs.styles.guiSkin ? gs.styles.guiSkin : guiSystem->defaultSkin();
    chatLabelWidth = guiSystem->gui().calcSize(*skin->label, chatLabel, skin).x + 5;
  }
  startCoroutine("ClearChat", ClearChat());
}

void MultiplayerChat::ChatKey(ChatState state) {
  ChatMenu(state);
  // The key that opened the input typed its letter in the same frame; it is not part of the line.
  startCoroutine("DropKeyText", DropKeyText());
}

void MultiplayerChat::SubmitChat() {
  if (!inputOpen()) return;
  const GameSettings& gs = settings(device());
  if (auto* guiSystem = device().system<sf::gui::GuiSystem>()) guiSystem->gui().clearKeyboardFocus();
  SendChat(rc ? rc->localNickName() : std::string(), chatInput, rc ? rc->ourTeam : gs.ourTeam,
           chatState == ChatState::Team);
  CloseChat();
}

void MultiplayerChat::CloseChat() {
  if (auto* guiSystem = device().system<sf::gui::GuiSystem>()) guiSystem->gui().clearKeyboardFocus();
  if (keyboard) keyboard->close();
  startCoroutine("ClearChat", ClearChat());
  chatState = ChatState::None;
}

void MultiplayerChat::SendChat(const std::string& senderName, const std::string& text, int team, bool teamOnly) {
  if (text.find_first_not_of(' ') == std::string::npos) return;
  auto* view = getComponent<sf::NetworkView>();
  if (!view) return;
  view->rpc("SendChatRemote", sf::RpcTarget::All, {senderName, text, team, teamOnly});
}

void MultiplayerChat::SendChatRemote(const std::string& senderName, const std::string& text, int senderTeam,
                                     bool teamOnly) {
  GameSettings& gs = settings(device());
  const int ourTeam = rc ? rc->ourTeam : gs.ourTeam;
  if (teamOnly && senderTeam != ourTeam) return;
  Message m;
  m.senderName = senderName;
  m.senderTeamColor = senderTeam == 1 ? gs.teamAColor : senderTeam == 2 ? gs.teamBColor : gs.HUDColor;
  // Other clients may send more than the field allows; keep the line as short as the field.
  m.text = prefix(StripMarkup(text), kChatMaxLength);
  m.isTeamChat = teamOnly ? "[T]" : "";
  m.timer = kMessageSeconds;
  messages.insert(messages.begin(), std::move(m));
  if (static_cast<int>(messages.size()) > std::max(gs.chatMessagesLimit, 0)) messages.pop_back();
  gs.updateChatMessages = true;
}

std::string MultiplayerChat::StripMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

sf::Task MultiplayerChat::ClearChat() {
  settings(device()).updateChatMessages = true;
  co_await sf::wait::endOfFrame();
  chatInput.clear();
}

sf::Task MultiplayerChat::DropKeyText() {
  co_await sf::wait::endOfFrame();
  chatInput.clear();
  if (keyboard) keyboard->text.clear();
}

void MultiplayerChat::onUpdate() {
  GameSettings& gs = settings(device());
  const float dt = device().time().deltaTime();
  for (Message& m : messages) {
    if (m.timer > 0) {
      m.timer -= dt;
    } else if (m.timer != -1) {
      m.timer = -1;
      gs.updateChatMessages = true;
    }
  }
}

int MultiplayerChat::chatLines() const { return ru ? ru->chatMessagesLength : settings(device()).chatMessagesLimit; }

sf::PictureRef MultiplayerChat::weaponPictureOf(std::string_view middleText, bool* headShot) {
  for (const WeaponTag& t : kWeaponTags) {
    const std::string_view tag(t.tag);
    if (endsWith(middleText, tag)) {
      if (headShot) *headShot = false;
      return this->*t.picture;
    }
    if (t.headShotForm && endsWith(middleText, std::string(tag) + "Hd")) {
      if (headShot) *headShot = true;
      return this->*t.picture;
    }
  }
  // The killer's device names the weapon as the catalogue does ("[Falcon AR]", "[Knife]Hd").
  const bool head = endsWith(middleText, "]Hd");
  const std::string_view body = head ? middleText.substr(0, middleText.size() - 2) : middleText;
  const size_t open = body.rfind('[');
  if (headShot) *headShot = head;
  if (!endsWith(body, "]") || open == std::string_view::npos || open + 2 >= body.size()) {
    if (headShot) *headShot = false;
    return nullptr;
  }
  const std::string name(body.substr(open + 1, body.size() - open - 2));
  if (!isKnownWeapon(name)) {
    if (headShot) *headShot = false;
    return nullptr;
  }
  if (auto it = knownWeaponPictures.find(name); it != knownWeaponPictures.end() && it->second) return it->second;
  return hud::weaponPictureFor(device().assets(), name);
}

bool MultiplayerChat::isKnownWeapon(const std::string& name) {
  auto known = [&] { return std::find(knownWeaponNames.begin(), knownWeaponNames.end(), name) != knownWeaponNames.end(); };
  if (known()) return true;
  // Every player object of the match carries its team's weapon lists: learn their names.
  if (!rc) return false;
  std::vector<PlayerNetwork*> players;
  if (rc->ourPlayer) players.push_back(rc->ourPlayer.get());
  for (const sf::Ref<PlayerNetwork>& p : rc->otherPlayers)
    if (p) players.push_back(p.get());
  for (PlayerNetwork* p : players) {
    const PlayerWeapons* w = p->playerWeapons.get();
    if (!w) continue;
    for (const auto* list : {&w->primaryWeapons, &w->secondaryWeapons, &w->specialWeapons, &w->Grenade, &w->Flash, &w->C4})
      for (const WeaponSet& set : *list) {
        if (set.placeholder || set.name.empty()) continue;
        if (std::find(knownWeaponNames.begin(), knownWeaponNames.end(), set.name) == knownWeaponNames.end())
          knownWeaponNames.push_back(set.name);
        if (set.gunPreview && !knownWeaponPictures.count(set.name)) knownWeaponPictures[set.name] = set.gunPreview;
      }
  }
  return known();
}

void MultiplayerChat::playAnnouncer(const std::string& clipName) {
  if (!rc || !rc->VeltraxX) return;
  auto* audio = device().system<sf::AudioSystem>();
  sf::AudioClipRef c = audio ? audio->clip(clipName) : nullptr;
  if (!c) return;
  rc->VeltraxX->setClip(c);
  rc->VeltraxX->play();
}

void MultiplayerChat::onGui() {
  auto& g = sf::gui::guiOf(device());
  GameSettings& gs = settings(device());
  const float W = static_cast<float>(g.screenWidth()), H = static_cast<float>(g.screenHeight());
  g.setSkin(gs.styles.guiSkin);
  g.setDepth(kDepth);
  drawCameraButton(g, W, H);
  drawNotices(g, W, H);
  drawTextFeed(g);
  drawWeaponFeed(g, W);
  drawChat(g, H);
  g.setColor(Color::white());
  drawRoundEnd(g, W, H);
  drawKeyHelp(g, W, H);
  drawReconnecting(g, W);
  drawConnectionLost(g, W, H);
}

void MultiplayerChat::drawKeyHelp(sf::gui::Gui& g, float W, float H) {
  if (!ru) return;
  const GameSettings& gs = settings(device());
  auto text = [&](int key) { return xml ? xml->button(key) : std::string(); };
  auto named = [&](std::string_view key) { return xml ? xml->named(key) : std::string(); };
  const bool touch = ru->touchControls();
  if (!ru->showKeyHelp) {
    // On a keyboard the way to the help stays in view while playing.
    if (!touch && !gs.menuOpened && !(rc && rc->connectionLost)) {
      guiStyle->fontSize = 12;
      guiStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
      g.setColor(kHalfWhite);
      g.label({8, H - 22, 240, 20}, named("ui_hud_controls_hint"), *guiStyle);
      g.setColor(Color::white());
    }
    return;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  const size_t n = std::min(gs.playerKeys.size(), gs.playerKeysNames.size());
  for (size_t i = 0; i < n; ++i)
    if (i != GameSettings::kScoreboardKey) rows.emplace_back(gs.playerKeysNames[i], keyCaption(gs.playerKeys[i]));
  rows.emplace_back(text(92), "4");
  rows.emplace_back(text(93), "5");
  rows.emplace_back(named("ui_hud_scoreboard"), keyCaption(gs.playerKeys[GameSettings::kScoreboardKey]));
  rows.emplace_back(named("ui_hud_controls"), "F1");
  rows.emplace_back(named("ui_quick_chat"), "V");
  rows.emplace_back(named("ui_net_graph"), "F3");
  const float rowH = 18, width = 300, height = 40 + rowH * static_cast<float>(rows.size());
  const Rect panel{std::floor(W / 2) - width / 2, std::max(4.0f, std::floor(H / 2) - height / 2), width, height};
  g.setColor({1, 1, 1, 0.92f});
  g.box(panel, "");
  g.setColor(Color::white());
  guiStyle->fontSize = 15;
  guiStyle->alignment = sf::gui::TextAnchor::MiddleCenter;
  g.label({panel.x, panel.y + 4, width, 24}, colored(gs.HUDColor, named("ui_hud_controls")), *guiStyle);
  guiStyle->fontSize = 13;
  for (size_t i = 0; i < rows.size(); ++i) {
    const float y = panel.y + 32 + rowH * static_cast<float>(i);
    guiStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
    g.label({panel.x + 18, y, 180, rowH}, rows[i].first, *guiStyle);
    guiStyle->alignment = sf::gui::TextAnchor::MiddleRight;
    g.label({panel.x + width - 118, y, 100, rowH}, colored(gs.HUDColor, rows[i].second), *guiStyle);
  }
}

void MultiplayerChat::drawConnectionLost(sf::gui::Gui& g, float W, float H) {
  if (!rc || !rc->connectionLost) return;
  auto named = [&](std::string_view key) { return xml ? xml->named(key) : std::string(); };
  g.setColor(Color::white());
  g.box({0, 0, W, H}, "");
  g.box({std::floor(W / 2) - 200, std::floor(H / 2) - 20, 400, 40}, named("ui_hud_connection_lost"));
}

void MultiplayerChat::drawReconnecting(sf::gui::Gui& g, float W) {
  // The link is lost and the client is taking the seat back: the match stays as it was.
  const sf::NetworkClient* c = net(device());
  if (!c || !c->isReconnecting() || (rc && rc->connectionLost)) return;
  g.setColor(Color::white());
  g.box({std::floor(W / 2) - 200, 60, 400, 40}, xml ? xml->named("ui_reconnecting_notice") : std::string());
}

void MultiplayerChat::drawCameraButton(sf::gui::Gui& g, float W, float H) {
  if (!rc) return;
  const Rect r{std::floor(W / 2) - 100, H * 0.9f, 200, 35};
  if (rc->ourPlayer && rc->ourPlayer->playerKilled) {
    g.setEnabled(!rc->FollowCam.empty());
    if (g.button(r, "CAMERA")) {
      rc->followCamIndex = rc->FollowCam.size() > 1 ? 1 : 0;
      rc->FollowCamera = false;
    }
    g.setEnabled(true);
  }
  if (rc->StartFollow && g.button(r, "CAMERA")) {
    if (rc->FollowCam.size() > 1) {
      rc->followCamIndex = 1;
    } else if (rc->FollowCam.size() == 1) {
      rc->followCamIndex = 0;
      rc->FollowCamera = false;
    }
  }
}

void MultiplayerChat::drawNotices(sf::gui::Gui& g, float W, float H) {
  GameSettings& gs = settings(device());
  const Rect r{std::floor(W / 2) - 150, std::floor(H / 2) - 150, 300, 30};
  // The timers run on the frame clock: one step per frame (in its Repaint pass), however many
  // input passes the frame has.
  const float dt = g.passType() == sf::gui::EventType::Repaint ? device().time().deltaTime() : 0.0f;
  auto text = [&](int key) { return xml ? xml->button(key) : std::string(); };
  auto notice = [&](bool& condition, float& timer, float start, int key) {
    if (!condition) return false;
    timer -= dt;
    if (timer > 0) {
      g.box(r, text(key));
      return false;
    }
    condition = false;
    timer = start;
    return true;
  };
  notice(gs.ShowMessageBombMe, time, 9, 106);
  if (gs.Diffuse && !diffuseBas) {
    if (rc) playAnnouncer(rc->Diffuse);
    diffuseBas = true;
  }
  if (notice(gs.Diffuse, time4, 5, 108)) diffuseBas = false;
  notice(gs.AB, time3, 5, 109);
  if (gs.C4on) {
    if (!time2W) {
      gs.ShowBombPlace = true;
      if (notice(gs.ShowBombPlace, time2, 5, 110)) time2W = true;
    }
  } else {
    time2W = false;
  }
}

void MultiplayerChat::drawTextFeed(sf::gui::Gui& g) {
  if (!rc) return;
  const GameSettings& gs = settings(device());
  const int lines = ru ? ru->actionReportsLength : gs.actionReportsLimit;
  for (int i = 0; i < lines && i < static_cast<int>(rc->actionReports.size()); ++i) {
    const ActionReport& a = rc->actionReports[static_cast<size_t>(i)];
    const float y = 200 + 24.0f * static_cast<float>(i);
    std::string s;
    if (!a.leftText.empty()) s += colored(a.leftTextColor, a.leftText) + " ";
    s += colored(gs.whitetColor, a.middleText) + " ";
    if (!a.rightText.empty()) s += colored(a.rightTextColor, a.rightText);
    g.setColor(kHalfWhite);
    g.box({0, y, (len(a.middleText) + len(a.leftText) + len(a.rightText)) * 10 + 2, 24}, "");
    guiStyle->fontSize = 14;
    guiStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
    g.label({15, y, len(s) * 5, 24}, s, *guiStyle);
  }
}

void MultiplayerChat::drawWeaponFeed(sf::gui::Gui& g, float W) {
  if (!rc) return;
  const GameSettings& gs = settings(device());
  const int lines = ru ? ru->actionWeaponsReportsLength : gs.actionWeaponReportsLimit;
  for (int i = 0; i < lines && i < static_cast<int>(rc->actionWeaponsReports.size()); ++i) {
    const ActionReport& a = rc->actionWeaponsReports[static_cast<size_t>(i)];
    bool head = false;
    sf::PictureRef pic = weaponPictureOf(a.middleText, &head);
    if (!pic) continue;
    const float y = 47.5f + 25.0f * static_cast<float>(i);
    const float l = len(a.leftText), r = len(a.rightText);
    const std::string left = a.leftText.empty() ? std::string() : colored(a.leftTextColor, a.leftText) + " ";
    const std::string right = a.rightText.empty() ? std::string() : colored(a.rightTextColor, a.rightText);
    const float shift = head ? 30.0f : 0.0f;
    g.setColor(kHalfWhite);
    // The row's plate ends at the screen's right edge instead of running 600 px past it.
    const float boxX = W - 90 - shift - 10 * (l + r);
    g.box({boxX, y, std::min(600.0f, W - boxX), 25}, "");
    g.setColor(Color::white());
    g.drawTexture({W - 10.5f * r - 75 - (head ? 32.0f : 0.0f), y - 2, 56, 28}, pic);
    if (head) g.drawTexture({W - 10.5f * r - 54, y - 2, 30, 28}, HeadShot);
    guiStyle->fontSize = 14;
    guiStyle->alignment = sf::gui::TextAnchor::MiddleCenter;
    g.label({W - 88 - shift - 10 * (l + r), y, 10 * l, 25}, left, *guiStyle);
    g.label({W - 10 * r - 20, y, 10 * r, 25}, right, *guiStyle);
  }
}

void MultiplayerChat::drawChat(sf::gui::Gui& g, float H) {
  GameSettings& gs = settings(device());
  for (int i = 0; i < chatLines() && i < static_cast<int>(messages.size()); ++i) {
    const Message& m = messages[static_cast<size_t>(i)];
    if (!(m.timer > 0 || inputOpen())) continue;
    const float y = 245 + 24.0f * static_cast<float>(i);
    std::string s;
    if (!m.isTeamChat.empty()) s += colored(gs.whitetColor, m.isTeamChat) + " ";
    s += colored(m.senderTeamColor, m.senderName + ": ");
    s += colored(gs.whitetColor, m.text);
    g.setColor(kHalfWhite);
    g.box({0, y, (len(m.senderName) + len(m.isTeamChat) + len(m.text)) * 9.5f + 34, 24}, "");
    guiStyle->fontSize = 14;
    guiStyle->alignment = sf::gui::TextAnchor::MiddleLeft;
    g.label({15, y, len(m.text) * 5, 24}, s, *guiStyle);
  }

  if (inputOpen()) {
    g.setColor(kInputTint);
    if (g.button({chatLabelWidth + 220, H * 0.55f + 0.5f, 75, 33}, "Send")) SubmitChat();
    if (inputOpen()) {
      g.setColor(gs.HUDColor);
      g.setNextControlName("ChatField");
      g.label({10, H * 0.55f, 150, 25}, chatLabel);
      if (keyboard && keyboard->active) chatInput = keyboard->text;
      chatInput = g.textField({chatLabelWidth + 10, H * 0.55f, 200, 32.5f}, chatInput, kChatMaxLength);
      if (keyboard && keyboard->active) keyboard->text = chatInput;
      g.focusControl("ChatField");
    }
  } else if (!gs.menuOpened && rc) {
    g.setColor(Color::white());
    if (!pauseStyle) {
      pauseStyle = sf::gui::Style::make("pauseButton");
      pauseStyle->normal.background = Pause;
      pauseStyle->hover.background = Pause;
    }
    if (g.button({std::floor(g.screenWidth() / 2.0f) * 1.9f, 10, 30, 25}, "", *pauseStyle)) rc->ShowScoreboard();
  }
}

void MultiplayerChat::drawRoundEnd(sf::gui::Gui& g, float W, float H) {
  if (!rc) return;
  const GameSettings& gs = settings(device());
  const float hw = std::floor(W / 2), hh = std::floor(H / 2);
  const Rect picture{hw - 165, hh - 90.5f, 330, 181};
  const Rect panel{hw - 175, hh - 35, 350, 70};
  auto text = [&](int key) { return xml ? xml->button(key) : std::string(); };
  auto named = [&](std::string_view key) { return xml ? xml->named(key) : std::string(); };
  const std::string seconds = std::to_string(static_cast<int>(rc->currentRoundTime));
  const int status = rc->currentGameStatus;
  if (isTeamMode(rc->currentGameMode)) {
    if (status == 1 || status == 2) {
      if (!rc->SoundBas) {
        playAnnouncer(status == 1 ? rc->ctWin : rc->tWin);
        rc->SoundBas = 1;
      }
      g.drawTexture(picture, status == 1 ? CounterText : TerorText);
      // "Counter wins!" / "Terorist wins!" across the banner.
      if (!winStyle) {
        winStyle = sf::gui::Style::make("roundWinStyle");
        winStyle->fontSize = 24;
        winStyle->alignment = sf::gui::TextAnchor::MiddleCenter;
        winStyle->wordWrap = true;
        winStyle->normal.textColor = Color::white();
      }
      g.label({picture.x + 12, picture.y + 30, picture.width - 24, picture.height - 50}, named(status == 1 ? "ui_hud_counter_wins" : "ui_hud_terorist_wins"),
              *winStyle);
    } else if (status == 3 && rc->currentGameMode == props::ModeBomb) {
      // A bomb round without winner: both teams fell at once, or the second side arrived.
      const sf::NetworkClient* c = net(device());
      const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
      const bool opening = room && room->customProperties().getBool(props::RoundOpening, false);
      g.setColor(gs.drawColor);
      g.label(panel, named(opening ? "ui_hud_round_opening" : "ui_hud_round_draw"), *gs.styles.finalScreenStyle);
    } else if (status == 3) {
      g.setColor(gs.drawColor);
      g.label(panel, text(81) + "\n\n" + seconds, *gs.styles.finalScreenStyle);
    }
  } else if (rc->currentGameMode == props::ModeFreeForAll && status == 3) {
    const sf::NetPlayer* winner = rc->winningPlayer.actorNumber != 0 ? rc->player(rc->winningPlayer) : nullptr;
    g.setColor(winner ? gs.teamAColor : gs.drawColor);
    const std::string head = winner ? sf::text::escapeRichText(winner->nickName()) + " " + text(80) : text(82);
    g.label(panel, head + "\n\n" + seconds, *gs.styles.finalScreenStyle);
  }
}

}  // namespace sitefall
