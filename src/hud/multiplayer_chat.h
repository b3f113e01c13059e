#pragma once
// The in-match chat and the HUD's immediate-mode overlay (MultiplayerChat), a behaviour on the
// match-controller object beside RoomController, RoomUI and xmlReader.
//
// Chat: a line typed on the on-screen keyboard (or in the "ChatField" text field, at most 28
// characters) goes out as the remote call "SendChatRemote" (sender name, text, sender team,
// team only) to every device of the room, the sender included. On receipt the stamped sender
// must match the name and team the call claims (else the line is dropped), team-only lines of
// the other team are dropped, markup is stripped from the text, and the line is kept for 25 s
// at the front of `messages` (at most chatMessagesLimit lines).
//
// Overlay (drawn in every GUI pass): the spectator "CAMERA" button, the timed bomb notices
// (localisation keys button106, 108, 109, 110), the text kill feed and the weapon kill feed
// from the controller's report lists, the chat lines and input, the pause button (toggles the
// scoreboard) and the round-end panel. It shows what the controller decides; it owns only the
// notice timers.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/gui/gui.h"
#include "platform/math/math.h"

namespace sitefall {

class RoomController;
class RoomUI;
class xmlReader;

enum class ChatState { None, Public, Team };

class MultiplayerChat : public sf::Behaviour {
 public:
  // GUI depth of the overlay: behind every window (higher depths are drawn first), so the
  // scoreboard, the buy menu and the options lie over notices and feeds, never under them.
  static constexpr int kDepth = 200;
  struct Message {
    std::string senderName;
    sf::Color senderTeamColor;
    std::string text;
    std::string isTeamChat;  // "[T]" or empty
    float timer = 25;        // -1 once expired
  };

  static constexpr int kChatMaxLength = 28;
  static constexpr float kMessageSeconds = 25;

  // Chat.
  ChatState chatState = ChatState::None;
  std::vector<Message> messages;  // newest first
  std::string chatLabel = "Say:";
  std::string chatInput;
  float chatLabelWidth = 0;
  std::shared_ptr<sf::gui::ScreenKeyboard> keyboard;
  sf::gui::StylePtr guiStyle = sf::gui::Style::make("chatLines");
  RoomController* rc = nullptr;
  RoomUI* ru = nullptr;
  xmlReader* xml = nullptr;
  std::string languagesPrefsName = "SelectedLanguages";

  // Overlay pictures (painted in code when left empty on start).
  sf::PictureRef CounterText, TerorText;
  sf::PictureRef AK47, AUG, AWP, DEAGLE, TEC9, FAMAS, FIVESEVEN, GRENADE, KNIFE, M3, M4A1, M249, MAC10, MP5, P90,
      P228, M4A4, SG550, SG552, USP, XM1014, C4, SK;
  sf::PictureRef HeadShot, Pause;

  // Notice timers.
  float time = 9, time4 = 5, time3 = 5, time2 = 5;
  bool time2W = false;
  bool diffuseBas = false;
  sf::gui::StylePtr pauseStyle;  // the bare picture of the pause button
  sf::gui::StylePtr winStyle;    // the winning side's text over its banner

  bool inputOpen() const { return chatState != ChatState::None; }

  // Opens the input line: the HUD's chat button and the All Chat key open it for everyone,
  // the Team Chat key (`Team`) for the own team only.
  void ChatMenu(ChatState state = ChatState::Public);
  // Sends the typed line (nothing when it is empty or only spaces) and closes the input, as
  // its "Send" button does; the chat button and the Return key do the same.
  void SubmitChat();
  // Closes the input without sending (Escape).
  void CloseChat();
  // The All Chat / Team Chat keys: the input opens without the key's own letter.
  void ChatKey(ChatState state);
  // Sends a line to every device; a text of spaces only is not sent.
  void SendChat(const std::string& senderName, const std::string& text, int team, bool teamOnly);
  // The remote-call handler, after the sender check.
  void SendChatRemote(const std::string& senderName, const std::string& text, int senderTeam, bool teamOnly);

  // Every "<...>" run (shortest, to the next ">") removed; a "<" without a later ">" stays.
  static std::string StripMarkup(std::string_view text);
  // The weapon picture of a kill-feed middle text by its trailing tag; *headShot tells the "Hd"
  // form. A tag that names no picture of the overlay ("[Falcon AR]", a weapon of the catalogue)
  // shows that weapon's own picture, the one the HUD's weapon slots show. nullptr when the
  // text ends in no tag.
  sf::PictureRef weaponPictureOf(std::string_view middleText, bool* headShot);
  // Weapon names of the catalogue seen on this device's player objects (learned as needed).
  std::vector<std::string> knownWeaponNames;
  // The preview of each known weapon, as its owner's inventory (and the buy menu) shows it.
  std::map<std::string, sf::PictureRef> knownWeaponPictures;
  bool isKnownWeapon(const std::string& name);

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;

 private:
  sf::Task ClearChat();
  sf::Task DropKeyText();
  void paintMissingPictures();
  void drawCameraButton(sf::gui::Gui& g, float W, float H);
  void drawNotices(sf::gui::Gui& g, float W, float H);
  void drawTextFeed(sf::gui::Gui& g);
  void drawWeaponFeed(sf::gui::Gui& g, float W);
  void drawChat(sf::gui::Gui& g, float H);
  void drawRoundEnd(sf::gui::Gui& g, float W, float H);
  void drawKeyHelp(sf::gui::Gui& g, float W, float H);
  void drawConnectionLost(sf::gui::Gui& g, float W, float H);
  void drawReconnecting(sf::gui::Gui& g, float W);
  void playAnnouncer(const std::string& clipName);
  int chatLines() const;
};

}  // namespace sitefall
