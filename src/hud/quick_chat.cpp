/*
 * Sends numbered phrases to the room and turns the numbers that arrive into chat lines. A click in
 * onGui calls send, which makes the remote call to all devices; the handler registered in onStart
 * checks it and passes it to received, which puts the line at the front of MultiplayerChat's own
 * `messages`. The sender's line takes the same route instead of being added locally.
 */
#include "hud/quick_chat.h"

#include "hud/multiplayer_chat.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/net/network.h"
#include "shared/game_settings.h"
#include "shared/room_properties.h"
#include "shared/xml_reader.h"

namespace sitefall {

namespace {
// Indexed by phrase id minus one, as kTeamOnly is. Ids travel between devices, so both tables must
// keep the same order on all of them.
constexpr const char* kEnglish[QuickChat::kPhraseCount] = {"Need backup", "Enemy spotted", "Bomb at A", "Bomb at B",
                                                          "Rush B",      "Fall back",     "Thanks",    "Well played"};
}

void QuickChat::onStart() {
  chat_ = getComponent<MultiplayerChat>();
  rc_ = getComponent<RoomController>();
  xml_ = getComponent<xmlReader>();
  if (auto* view = getComponent<sf::NetworkView>()) {
    view->addRpc("QuickChatRemote", [this](const sf::RpcArgs& a, const sf::RpcInfo& info) {
      // Exactly one integer from 1 to kPhraseCount and a known sender are required. received
      // relies on this, since it indexes kTeamOnly without a check of its own.
      const auto* id = a.size() == 1 ? std::get_if<int>(&a[0]) : nullptr;
      if (!id || *id < 1 || *id > kPhraseCount || !info.sender) {
        device().log().warning("quick chat: malformed QuickChatRemote dropped");
        return;
      }
      received(*id, info.sender->nickName(), props::team(info.sender->customProperties()));
    });
  }
}

std::string QuickChat::phrase(int id) const {
  if (id < 1 || id > kPhraseCount) return {};
  const std::string& t = xml_ ? xml_->named("ui_qc_" + std::to_string(id)) : std::string();
  return t.empty() ? std::string(kEnglish[id - 1]) : t;
}

void QuickChat::send(int id) {
  listOpen = false;
  if (id < 1 || id > kPhraseCount) return;
  if (auto* view = getComponent<sf::NetworkView>()) view->rpc("QuickChatRemote", sf::RpcTarget::All, {id});
}

void QuickChat::received(int id, const std::string& senderName, int senderTeam) {
  if (!chat_) return;
  GameSettings& gs = settings(device());
  const bool teamOnly = kTeamOnly[static_cast<size_t>(id - 1)];
  // The controller's team wins; the settings' copy serves only when there is no controller.
  const int ourTeam = rc_ ? rc_->ourTeam : gs.ourTeam;
  if (teamOnly && senderTeam != ourTeam) return;
  MultiplayerChat::Message m;
  m.senderName = senderName;
  m.senderTeamColor = senderTeam == 1 ? gs.teamAColor : senderTeam == 2 ? gs.teamBColor : gs.HUDColor;
  m.text = phrase(id);
  m.isTeamChat = teamOnly ? "[T]" : "";
  m.timer = MultiplayerChat::kMessageSeconds;
  chat_->messages.insert(chat_->messages.begin(), std::move(m));
  // One line was added, so dropping one restores the limit. With a limit of 0 or less the new line
  // itself goes.
  if (static_cast<int>(chat_->messages.size()) > std::max(gs.chatMessagesLimit, 0)) chat_->messages.pop_back();
  gs.updateChatMessages = true;
}

void QuickChat::onUpdate() {
  const GameSettings& gs = settings(device());
  const bool typing = chat_ && chat_->inputOpen();
  if (!rc_ || rc_->connectionLost || gs.menuOpened) {
    listOpen = false;
    return;
  }
  // While a chat line is being typed, V is a letter and must not toggle the list.
  if (!typing && device().input().getKeyDown(kKey)) listOpen = !listOpen;
  if (listOpen && device().input().getKeyDown(sf::Key::Escape)) listOpen = false;
}

void QuickChat::onGui() {
  const GameSettings& gs = settings(device());
  if (!rc_ || rc_->connectionLost || gs.menuOpened || rc_->ourTeam == 0) return;
  sf::gui::Gui& g = sf::gui::guiOf(device());
  g.setSkin(gs.styles.guiSkin);
  const std::string& caption = xml_ ? xml_->named("ui_quick_chat") : std::string();
  g.setNextControlName("QuickChatButton");
  if (g.button(buttonRect(), caption.empty() ? "Quick chat" : caption)) listOpen = !listOpen;
  if (!listOpen) return;
  for (int i = 0; i < kPhraseCount; ++i) {
    g.setNextControlName("QuickChat" + std::to_string(i + 1));
    const std::string text = (kTeamOnly[static_cast<size_t>(i)] ? "[T] " : "") + phrase(i + 1);
    if (g.button(rowRect(i), text)) {
      send(i + 1);
      // send has closed the list, so the remaining rows are not drawn in this pass.
      break;
    }
  }
}

}  // namespace sitefall
