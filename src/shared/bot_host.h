#pragma once
// Where a device gets bots for the room it is master of. The game (the executable, a test)
// provides it by adding a BotHost to the device and filling in its two operations; the match
// controller of the master asks it to keep so many bots in the room (docs/bots.md, "Bots in a
// room"). A device without a BotHost (a bot's own device, a device of a test that gives none)
// runs no bots, and the seats stay for people.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/device.h"

namespace sitefall {

struct BotHost : sf::DeviceSystem {
  // Keep `count` bots of this skill ("easy", "normal", "hard") in the room of that name: new
  // ones start and join it by name; above the count the latest to come leave first. 0: none.
  // Called every frame or so; repeating the same request changes nothing.
  std::function<void(const std::string& room, int count, const std::string& skill)> keep;
  // Actor numbers of this host's bots that are in the room now (they may not have marked
  // themselves as bots yet) or left it a moment ago (the room may not know yet).
  std::function<std::vector<int>()> actors;
  // This host's bots on their way into the room: the master may already see one of them as a
  // player that is not marked yet.
  std::function<int()> joining;
};

inline BotHost* botHost(sf::Device& device) {
  BotHost* h = device.system<BotHost>();
  return h && h->keep ? h : nullptr;
}

}  // namespace sitefall
