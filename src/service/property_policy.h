#pragma once
// Who may write which room and player property: the rules of the game the service hosts. The
// service knows no key of its own; its host hands it this object (ServerConfig::properties),
// which the game builds from the same key table its code reads (shared/room_keys.h), so a key
// renamed in the game keeps its protection.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

struct PropertyPolicy {
  // Room keys the creating client writes once, in the room options; nobody changes them later.
  std::vector<std::string> creationKeys;
  // Room keys any member may write, with a whole number from 0 to the room's player count.
  // Every other room key is the master's.
  std::vector<std::string> memberCountKeys;
  // Player keys that only grow: the master writes a value not below the current one, or 0 (a
  // new match); the owner only 0 while the key is absent or 0 (entering the match).
  std::vector<std::string> scoreKeys;
  // Player keys the master writes for everyone; the owner may write only `ownerValue`.
  struct MasterKey {
    std::string key;
    std::int32_t ownerValue = 0;
  };
  std::vector<MasterKey> masterKeys;
  // Every other player key is its owner's.

  bool isCreationKey(std::string_view k) const;
  // May the master (or another member) write room key `k` with `v`? Creation keys are refused
  // to everyone (checked apart).
  bool mayWriteRoomKey(bool master, std::string_view k, const Value& v, int roomPlayers) const;
  // `current` is the key's value in the target's table now (nullptr: absent).
  bool mayWritePlayerKey(bool master, bool own, std::string_view k, const Value& v, const Value* current) const;
};

}  // namespace sf::service
