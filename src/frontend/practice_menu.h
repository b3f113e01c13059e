#pragma once
// The main menu's practice match against bots. The PRACTICE button (shown beside ONLINE, not
// behind the training: it plays on this game's own service, no internet needed) opens a panel
// where the player picks the mode, the map, the number of bots (1..12) and their skill (easy,
// normal, hard); START creates a private room on the service the game uses (the one it runs
// inside itself unless --server is given) with as many seats as the bots and the player need
// plus one (rooms with bots keep one seat free for a person) and the room options "BotSeats"
// and "BotSkill", and loads its map like any room; the match controller then asks the device's
// BotHost for the bots (match/room_bots.h). The choices are stored.

#include <string>

#include "platform/audio/audio.h"
#include "platform/canvas/canvas.h"
#include "platform/core/component.h"

namespace sitefall {

class xmlReader;

class PracticeMenu : public sf::Behaviour {
 public:
  static constexpr int kMaxBots = 12;

  // Design-time references (the menu layout).
  sf::Ref<sf::GameObject> button;        // PRACTICE on the main screen
  sf::Ref<sf::GameObject> panel;         // the practice panel
  sf::Ref<sf::GameObject> onlineButton;  // PRACTICE shows exactly while this one does
  sf::Ref<sf::GameObject> mainButtons;   // hidden while the panel is open
  sf::Ref<sf::canvas::Image> mapPicture;
  sf::Ref<sf::canvas::Text> modeValue, mapValue, botsValue, skillValue;
  sf::Ref<xmlReader> reader;
  sf::Ref<sf::AudioSource> source;
  sf::AudioClipRef ClickSong;

  // The choices: index into the menu controller's modes and maps, bots, skill index.
  int mode = 0, map = 0, bots = 3, skill = 1;

  void Open();
  void Close();
  void ModeA() { step(mode, 1, 3); }
  void ModeE() { step(mode, -1, 3); }
  void MapA();
  void MapE();
  void BotsA() { step(bots, 1, kMaxBots + 1, 1); }
  void BotsE() { step(bots, -1, kMaxBots + 1, 1); }
  void SkillA() { step(skill, 1, 3); }
  void SkillE() { step(skill, -1, 3); }
  // Creates the practice room and starts loading its map.
  void Start();
  bool isOpen() const;

  // What the value texts show (localised where a reader is given).
  std::string modeText(const xmlReader* r) const;
  std::string mapText() const;
  std::string skillText(const xmlReader* r) const;
  // Seats of a practice room with this many bots: theirs, the player's and one free.
  static int seatsFor(int bots) { return bots + 2 > 14 ? 14 : bots + 2; }

 protected:
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  void step(int& value, int by, int end, int begin = 0);
  void store();
  int mapCount() const;
};

}  // namespace sitefall
