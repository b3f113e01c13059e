#pragma once
// Quick chat (QuickChat), a behaviour on the match-controller object beside MultiplayerChat:
// a list of short phrases opened by the HUD's "Quick chat" button or the V key. A phrase goes
// out as its id only (the remote call "QuickChatRemote": phrase id), and every device shows it
// in the chat lines in its own player's language (localisation keys ui_qc_1..ui_qc_8). Calls
// about the team's play (backup, enemy, bomb, rush, fall back) reach the sender's team only and
// show with "[T]"; thanks and well played reach everyone. Sender name and team are the
// service's stamp, never a claim of the call.

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/gui/gui.h"

namespace sitefall {

class MultiplayerChat;
class RoomController;
class xmlReader;

class QuickChat : public sf::Behaviour {
 public:
  static constexpr int kPhraseCount = 8;
  static constexpr sf::Key kKey = sf::Key::V;
  // Phrase ids 1..8: whether the phrase reaches the sender's team only.
  static constexpr std::array<bool, kPhraseCount> kTeamOnly{true, true, true, true, true, true, false, false};

  bool listOpen = false;

  // The phrase in the local player's language ("" for an unknown id).
  std::string phrase(int id) const;
  // Sends phrase `id` (1..8) and closes the list; an unknown id sends nothing.
  void send(int id);
  // The receipt, after the service stamped the sender.
  void received(int id, const std::string& senderName, int senderTeam);

  // Button and list geometry (GUI pixels): under the net graph, above the kill feed.
  static sf::Rect buttonRect() { return {4, 134, 100, 26}; }
  static sf::Rect rowRect(int index) { return {110, 134 + 27.0f * static_cast<float>(index), 170, 25}; }

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;

 private:
  MultiplayerChat* chat_ = nullptr;
  RoomController* rc_ = nullptr;
  xmlReader* xml_ = nullptr;
};

}  // namespace sitefall
