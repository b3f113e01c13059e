#pragma once
// The directory of a service of several servers: every node (a sitefall-server process)
// publishes what it serves under a time-to-live, and reads what the others publish. A node
// that stops publishing (it died, or lost its link to the directory) drops out when its
// record expires. Room names are claimed in the directory when a room is placed, so two
// nodes never create the same room.
//
// Implementations are safe to call from several threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

// One server of a node: a worker thread with its own port.
struct EndpointRecord {
  std::string id;    // unique in the service: "<node>/<worker>"
  std::string host;  // as clients reach it; empty: the host they reached the node on
  std::uint16_t port = 0;
  std::uint32_t clients = 0;
  std::uint32_t load = 0;  // player places of its rooms
  bool operator==(const EndpointRecord&) const = default;
};
struct LobbyRecord {
  std::string version;
  std::string endpoint;
  std::uint32_t players = 0, rooms = 0;
  bool operator==(const LobbyRecord&) const = default;
};
struct RoomRecord {
  std::string version;
  std::string endpoint;
  RoomEntry entry;
  bool visible = true;  // hidden rooms are joined by name, never listed
  bool operator==(const RoomRecord&) const = default;
};
struct NodeRecord {
  std::string node;
  std::vector<EndpointRecord> endpoints;
  std::vector<LobbyRecord> lobbies;
  std::vector<RoomRecord> rooms;
  bool operator==(const NodeRecord&) const = default;
};
class Directory {
 public:
  virtual ~Directory() = default;
  // Replaces the node's record; it lives `ttl` seconds unless published again. False when the
  // directory cannot be reached.
  virtual bool publish(const NodeRecord& record, double ttl) = 0;
  // Removes the node's record at once (a clean stop).
  virtual void withdraw(const std::string& node) = 0;
  // Every live record; nullopt when the directory cannot be reached.
  virtual std::optional<std::vector<NodeRecord>> nodes() = 0;
  // The endpoint holding `key`, which is claimed for `endpoint` for `ttl` seconds when nobody
  // holds it; nullopt when the directory cannot be reached.
  virtual std::optional<std::string> claim(const std::string& key, const std::string& endpoint, double ttl) = 0;
  // Frees `key` if `endpoint` holds it.
  virtual void release(const std::string& key, const std::string& endpoint) = 0;
};

// The binary form of a record, as a networked directory stores it; decode is strict (the
// codec's limits) and gives nullopt for anything malformed.
std::string encodeNodeRecord(const NodeRecord& record);
std::optional<NodeRecord> decodeNodeRecord(std::string_view bytes);

}  // namespace sf::service
