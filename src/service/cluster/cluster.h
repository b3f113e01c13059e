#pragma once
// One node of a service of several servers: its endpoints (worker servers, one port each), what
// they report, and the directory through which the nodes see each other.
//
// Each worker's server gets the node's Placement for its endpoint (endpoint(i)). Its thread
// reports what the server holds (report) and picks up what the directory says (refresh); the
// node's own loop calls sync() about once a second to publish its record and read the others'.
// A room is placed on the endpoint of the whole service with the fewest player places taken
// (the sum of its rooms' maximum players, and of the rooms just placed there); its name is
// claimed in the directory so that no other node creates it meanwhile.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/cluster/directory.h"
#include "service/cluster/placement.h"
#include "service/cluster/ticket.h"
#include "service/server.h"

namespace sf::service {

struct ClusterOptions {
  std::string node;              // unique in the service
  std::string secret;            // shared by every node: signs the redirect tickets
  double recordTtl = 5;          // seconds a node stays listed after its last publication
  double claimTtl = 10;          // seconds a placed room's name stays claimed before the room shows
  std::int64_t ticketLifetime = 30;  // seconds a redirect ticket is good for
};

class Cluster {
 public:
  // `clock`: seconds, the clock the node's servers run on; `wallClock`: Unix seconds, for
  // tickets (shared by the nodes, so their clocks must agree to well within ticketLifetime).
  Cluster(Directory& directory, ClusterOptions options, std::function<double()> clock,
          std::function<std::int64_t()> wallClock);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  // Adds an endpoint before the servers start; `host` as clients reach it (empty: the host they
  // reached this node on).
  std::size_t addEndpoint(std::string host, std::uint16_t port);
  // The port endpoint i was bound to (when it asked for any free one).
  void setEndpointPort(std::size_t i, std::uint16_t port);
  std::size_t endpointCount() const { return endpoints_.size(); }
  const std::string& endpointId(std::size_t i) const;
  // The placement for the server of endpoint i (lives as long as the cluster).
  Placement& placement(std::size_t i);

  // From endpoint i's thread: what its server holds now.
  void report(std::size_t i, ServerSummary summary);
  // From endpoint i's thread: picks up the latest view of the others; true when it changed
  // (the server should then call remoteRoomsChanged()).
  bool refresh(std::size_t i);

  // Publishes the node and reads the others; false when the directory could not be reached (the
  // node then serves its own rooms alone until it can).
  bool sync();
  // Takes the node out of the directory (a clean stop).
  void withdraw();
  const ClusterOptions& options() const { return options_; }

 private:
  class EndpointPlacement;
  struct View;
  struct Claim {
    std::string endpoint;
    double at = 0;
    std::uint32_t places = 0;
  };
  Route route(std::size_t from, std::string_view version, std::string_view room, int maxPlayers);
  bool checkTicket(std::size_t at, std::string_view ticket, std::string_view version, std::string_view room);
  void roomClosed(std::size_t at, std::string_view version, std::string_view room);
  NodeRecord ownRecord();
  void install(const std::vector<NodeRecord>& nodes);

  Directory& directory_;
  ClusterOptions options_;
  std::function<double()> clock_;
  std::function<std::int64_t()> wallClock_;
  TicketIssuer tickets_;
  std::vector<std::unique_ptr<EndpointPlacement>> endpoints_;

  std::mutex mutex_;
  std::vector<EndpointRecord> localEndpoints_;   // with the figures last reported
  std::vector<ServerSummary> reports_;
  std::vector<EndpointRecord> live_;             // every endpoint of the service, from the last sync
  std::map<std::string, std::string> roomIndex_;  // room key -> endpoint, from the last sync and reports
  std::map<std::string, Claim> claims_;          // rooms this node placed lately
  std::map<std::string, double> firstSeen_;      // room key + endpoint -> when it first showed
  std::vector<std::shared_ptr<const View>> views_;  // per endpoint: the others' rooms
  std::atomic<std::uint64_t> generation_{0};
  std::vector<NodeRecord> lastNodes_;
  std::vector<std::pair<std::string, std::string>> releases_;  // names to free at the next sync
};

// The key a room's name is claimed and found under: its lobby and its folded name.
std::string roomKey(std::string_view version, std::string_view room);

}  // namespace sf::service
