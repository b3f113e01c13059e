#pragma once
// A room service and several game devices in one process: the in-memory network, the service
// stepped before every frame, and devices with their service client. Scenario tests of the
// match build on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/harness.h"
#include "platform/net/network.h"
#include "service/memory_transport.h"
#include "service/server.h"

namespace sitefall::testing {

class RoomHarness {
 public:
  explicit RoomHarness(std::uint64_t seed = 7);

  sf::Harness& harness() { return harness_; }
  sf::service::Server& server() { return *server_; }
  // A device with a service client (not yet connected).
  sf::Device& addDevice(const std::string& name = "device");
  static sf::NetworkClient& client(sf::Device& d) { return *d.system<sf::NetworkClient>(); }
  // Connects the device, sets its nick name and joins (or creates) the room; true once inside.
  bool join(sf::Device& d, const std::string& nick, const std::string& room, const sf::RoomOptions& options);
  // Room options as the game creates them.
  static sf::RoomOptions gameRoom(const std::string& mode, int maxPlayers = 8, const std::string& map = "Depot");
  void step(int frames = 1) { harness_.step(frames); }

 private:
  sf::service::MemoryNetwork net_;
  std::unique_ptr<sf::service::ServerTransport> transport_;
  std::unique_ptr<sf::service::Server> server_;
  sf::Harness harness_;
};

}  // namespace sitefall::testing
