#pragma once
// What a server asks the rest of the service about rooms it does not hold: where a room lives or
// goes, the rooms of the other servers for its lobby lists, and whether a redirect ticket is
// one the service issued. A server without a placement serves alone (the embedded service, the
// single-threaded dedicated server).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

// A room of another server, as its lobby shows it.
struct RemoteRoom {
  RoomEntry entry;
  double seenAt = 0;  // when this server first saw it, on its own clock (newest-first ordering)
};

struct Route {
  enum class Where : std::uint8_t { Here, Elsewhere } where = Where::Here;
  Redirect redirect;  // Elsewhere: what to send the client
};

class Placement {
 public:
  virtual ~Placement() = default;
  // A join or create of `room` (cleaned) in lobby `version` that this server does not hold.
  // Here: it is created on this server (the name is now taken for it). Elsewhere: the client
  // is sent on with the redirect.
  virtual Route route(std::string_view version, std::string_view room, int maxPlayers) = 0;
  // Whether `ticket` was issued for `room` on this server, and is still in time.
  virtual bool checkTicket(std::string_view ticket, std::string_view version, std::string_view room) = 0;
  // The visible rooms of the other servers in the lobby of `version`, and their counts.
  virtual const std::vector<RemoteRoom>& remoteRooms(std::string_view version) = 0;
  virtual std::uint32_t remotePlayers(std::string_view version) = 0;
  virtual std::uint32_t remoteRoomCount(std::string_view version) = 0;
  // A room of this server is gone: its name is free again.
  virtual void roomClosed(std::string_view version, std::string_view room) = 0;
};

}  // namespace sf::service
