#pragma once
// The master's side of bots in a room. While this device is the room's master, twice a second
// it counts the people (players neither marked as bots nor run by this device) and asks the
// device's BotHost (shared/bot_host.h) to keep the bots the room's "BotSeats" allows: up to that
// many, always leaving one seat free, so a person who joins finds a seat and then takes a bot's.
// A device that stops being master (or has no host) runs none.

#include <string>

#include "platform/core/device.h"
#include "platform/net/network.h"

namespace sitefall {

class xmlReader;

class RoomBots {
 public:
  void update(sf::Device& device, float dt);
  // The match is over on this device (it left the room, or the game closes): its bots leave at
  // once, so the next master can fill their seats without waiting for them to notice.
  void release(sf::Device& device);
  // The bots this device last asked its host to keep.
  int asked() const { return asked_; }

  // The master's switch: fill the room's empty seats with bots (all but one), or none.
  static bool setFill(sf::NetworkClient& client, bool on);
  // True when the room fills its seats with bots.
  static bool filling(const sf::NetRoom& room);
  // The master's choice of the bots' skill ("BotSkill", one of props::botSkills()); the host
  // replaces bots of another skill.
  static bool setSkill(sf::NetworkClient& client, const std::string& skill);
  // A skill's caption in the player's language ("EASY", "NORMAL", "HARD" without a reader).
  static std::string skillCaption(const xmlReader* texts, const std::string& skill);

 private:
  float wait_ = 0;
  int asked_ = 0;
  std::string room_;
};

}  // namespace sitefall
