/*
 * Ties a server and its clients to one in-memory network and one simulated clock. The constructor
 * opens the endpoint that added devices dial, and its step hook drives the server. Joining a room
 * waits by stepping the shared harness, so simulated time passes for the whole scenario.
 */
#include "support/room_harness.h"

#include "shared/room_properties.h"

namespace sitefall::testing {

RoomHarness::RoomHarness(std::uint64_t seed) : net_(seed), harness_(1.0 / 60.0, seed) {
  transport_ = net_.listen("svc");
  sf::service::ServerConfig config;
  config.properties = props::servicePolicy();
  config.roomListInterval = 0.1;
  server_ = std::make_unique<sf::service::Server>(*transport_, config, [this] { return net_.now(); });
  // The hook captures this, so the object must stay at its address.
  harness_.addStepHook([this](double now) {
    // Time goes first: the server's clock reads net_.now(), which would otherwise lag a step.
    net_.setTime(now);
    server_->step();
  });
}

sf::Device& RoomHarness::addDevice(const std::string& name) {
  sf::DeviceConfig cfg;
  cfg.name = name;
  sf::Device& d = harness_.addDevice(cfg);
  d.addSystem<sf::NetworkClient>(d, [this](const sf::NetworkSettings&) { return net_.client("svc"); });
  return d;
}

bool RoomHarness::join(sf::Device& d, const std::string& nick, const std::string& room, const sf::RoomOptions& options) {
  sf::NetworkClient& c = client(d);
  c.connectUsingSettings("v2.7.7");
  // Failure here leaves the nick name unset and no room requested.
  if (!harness_.stepUntil([&] { return c.inLobby(); }, 120)) return false;
  c.setNickName(nick);
  c.joinOrCreateRoom(room, options);
  return harness_.stepUntil([&] { return c.inRoom(); }, 120);
}

sf::RoomOptions RoomHarness::gameRoom(const std::string& mode, int maxPlayers, const std::string& map) {
  sf::RoomOptions o;
  o.maxPlayers = maxPlayers;
  // Unrecognised modes also get 900, but no kill limit below.
  const float duration = mode == props::ModeBomb ? 240.0f : mode == props::ModeTeam ? 600.0f : 900.0f;
  o.customRoomProperties = {{props::MapName, map},
                            {props::GameMode, mode},
                            {props::SpecMode, std::string(props::PublicRoom)},
                            {props::RoundDuration, duration}};
  if (mode == props::ModeFreeForAll) o.customRoomProperties.set(props::KillLimit, 30);
  o.customRoomPropertiesForLobby = props::lobbyKeys();
  return o;
}

}  // namespace sitefall::testing
