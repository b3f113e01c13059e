// The game's service client follows a redirect by itself: a device joining a room that another
// server holds (or that is placed on another server) ends in that room with the notifications
// of a plain join, and its lobby afterwards is the whole service's.

#include <gtest/gtest.h>

#include "cluster_world.h"
#include "platform/core/harness.h"
#include "platform/net/network.h"

namespace sf {
namespace {

using service::test::ClusterWorld;

// Turns the network callbacks into text, in the order they arrive, so a test can compare a whole
// session with one expected list. An unexpected failure, disconnect or second "connected" makes
// that comparison fail. Room lists stay out of `events`, since the number of refreshes depends on
// timing.
class Probe : public Behaviour, public NetworkCallbacks {
 public:
  std::vector<std::string> events;
  std::vector<std::string> rooms;
  void onConnectedToMaster() override { events.push_back("connected"); }
  void onConnectedToLobby() override { events.push_back("lobby"); }
  void onRoomListUpdate(const std::vector<RoomInfo>& list) override {
    // Each update replaces the names of the last one. Sorting them lets tests compare contents
    // without depending on the lobby's own order.
    rooms.clear();
    for (auto& r : list) rooms.push_back(r.name);
    std::sort(rooms.begin(), rooms.end());
  }
  void onConnectionFailed(DisconnectCause c) override { events.push_back(std::string("failed ") + disconnectCauseName(c)); }
  void onDisconnected(DisconnectCause c) override { events.push_back(std::string("disconnected ") + disconnectCauseName(c)); }
  void onCreatedRoom() override { events.push_back("created"); }
  void onJoinedRoom() override { events.push_back("joined"); }
  void onCreateRoomFailed(int code, const std::string&) override { events.push_back("create failed " + std::to_string(code)); }
  void onJoinRoomFailed(int code, const std::string&) override { events.push_back("join failed " + std::to_string(code)); }
  void onLeftRoom() override { events.push_back("left"); }
  void onPlayerEntered(const NetPlayer& p) override { events.push_back("entered " + std::to_string(p.actorNumber())); }
};

struct ClientRedirect : ::testing::Test {
  ClusterWorld world;
  Harness harness{1.0 / 60.0, 3};
  std::vector<std::string> dialled;  // every address a device's client connected to

  ClientRedirect() {
    world.addNode("a", 1);
    world.addNode("b", 1);
    // Each harness step moves the simulated network to the harness's time and then steps the
    // servers, so devices and servers run on one clock.
    harness.addStepHook([this](double now) {
      world.net.setTime(now);
      world.stepServers();
    });
  }
  Device& device(Probe*& probe) {
    Device& d = harness.addDevice();
    NetworkSettings s;
    s.serverAddress = "a";
    s.port = 1000;
    // The client calls this for each connection it opens, with the settings for that attempt. The
    // address therefore comes from `to`, not from `s`, which only names the first server; a
    // redirect shows up as a second entry in `dialled`.
    d.addSystem<NetworkClient>(d, [this](const NetworkSettings& to) {
      const std::string address = to.serverAddress + ":" + std::to_string(to.port);
      dialled.push_back(address);
      return world.net.client(address);
    }, s);
    probe = &d.createObject("probe").addComponent<Probe>();
    return d;
  }
  static RoomOptions options(int maxPlayers) {
    RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.customRoomProperties = {{"MapName", std::string("Dust")}, {"GameMode", std::string("TDM")}};
    o.customRoomPropertiesForLobby = {"MapName", "GameMode"};
    return o;
  }
  // A raw player keeping a room on a server.
  void hold(const std::string& room, const std::string& address, int maxPlayers) {
    auto& p = world.lobbyPlayer("Holder" + room, address);
    world.joinOrCreate(p, room, maxPlayers);
    world.run(0.3);
    ASSERT_NE(p.now().last<service::Joined>(), nullptr);
  }
  // The harness steps devices and servers but not the raw players, so this hook pumps their
  // connections. It walks `world.players` afresh at each step, so a holder added later is covered
  // too.
  void keepRawPlayersAlive() {
    harness.addStepHook([this](double now) {
      for (auto& p : world.players)
        for (auto& c : p->connections) {
          c->pump();
          c->keepAlive(now);
        }
    });
  }
};

TEST_F(ClientRedirect, JoiningARoomOnAnotherServerIsOnePlainJoin) {
  hold("Cargo", "b:1000", 8);
  // Without this the join below could succeed on a itself and prove nothing about redirects.
  ASSERT_EQ(world.holder("Cargo"), "b/0");
  keepRawPlayersAlive();
  Probe* probe = nullptr;
  Device& d = device(probe);
  NetworkClient& c = *d.system<NetworkClient>();
  c.connectUsingSettings("v2.7.7");
  ASSERT_TRUE(harness.stepUntil([&] { return c.inLobby(); }, 60));
  ASSERT_TRUE(harness.stepUntil([&] { return !probe->rooms.empty(); }, 120));
  EXPECT_EQ(probe->rooms, (std::vector<std::string>{"Cargo"})) << "a lists b's room";
  c.setNickName(" Guest ");
  ASSERT_TRUE(c.joinOrCreateRoom("Cargo", options(8)));
  ASSERT_TRUE(harness.stepUntil([&] { return c.inRoom(); }, 120));
  EXPECT_EQ(dialled, (std::vector<std::string>{"a:1000", "b:1000"}));
  // The second dial leaves no trace here: no "disconnected", and no repeated "connected" or
  // "lobby".
  EXPECT_EQ(probe->events, (std::vector<std::string>{"connected", "lobby", "joined"}));
  EXPECT_EQ(c.currentRoom()->name(), "Cargo");
  EXPECT_EQ(c.currentRoom()->playerCount(), 2);
  // The holder created the room and is still in it, so the newcomer is not master.
  EXPECT_FALSE(c.isMasterClient());
  EXPECT_EQ(world.server("b", 0).room("v2.7.7", "Cargo")->players.size(), 2u);

  // Played a while it stays (pings reach the server it is on), and leaving it puts the player
  // in that server's lobby, which lists the whole service's rooms.
  hold("Annex", "a:1000", 8);
  harness.step(300);
  ASSERT_TRUE(c.inRoom());
  c.leaveRoom();
  // `rooms` may still hold the single name from a's lobby, so waiting for a non-empty list could
  // pass on stale data. Two names need a fresh list.
  ASSERT_TRUE(harness.stepUntil([&] { return probe->rooms.size() == 2; }, 240));
  EXPECT_EQ(probe->rooms, (std::vector<std::string>{"Annex", "Cargo"}));
  EXPECT_TRUE(c.inLobby());
  // Still two dials: leaving the room did not send the client back to a.
  EXPECT_EQ(dialled.size(), 2u);
}

TEST_F(ClientRedirect, ARoomPlacedOnAnotherServerIsCreatedThere) {
  hold("Full", "a:1000", 14);  // a has 14 places taken, b none
  keepRawPlayersAlive();
  harness.step(30);
  Probe* probe = nullptr;
  Device& d = device(probe);
  NetworkClient& c = *d.system<NetworkClient>();
  c.connectUsingSettings("v2.7.7");
  ASSERT_TRUE(harness.stepUntil([&] { return c.inLobby(); }, 60));
  // Sent to a, which has 14 places taken against none on b. The fewest taken wins, and the asking
  // server is preferred only in a tie, so the room goes to b.
  ASSERT_TRUE(c.joinOrCreateRoom("Fresh", options(6)));
  ASSERT_TRUE(harness.stepUntil([&] { return c.inRoom(); }, 120));
  EXPECT_EQ(world.holder("Fresh"), "b/0");
  EXPECT_EQ(probe->events, (std::vector<std::string>{"connected", "lobby", "created", "joined"}));
  EXPECT_TRUE(c.isMasterClient());
  // The 6 comes from the options given before the redirect, so they reached b with the request.
  EXPECT_EQ(c.currentRoom()->maxPlayers(), 6);
}

}  // namespace
}  // namespace sf
