// Several servers as one service: placement, lobby lists across servers, redirects and their
// tickets, nodes that die or restart, and the directory's record format. Deterministic: the
// in-memory network and directory on simulated time.

#include <gtest/gtest.h>

#include <map>

#include "cluster_world.h"
#include "service/cluster/ticket.h"
#include "service/names.h"

namespace sf::service::test {
namespace {

std::vector<std::string> listed(const TestClient& c) {
  std::vector<std::string> names;
  if (const RoomList* l = c.last<RoomList>())
    for (auto& r : l->rooms) names.push_back(r.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ServiceCluster, RoomsArePlacedOnTheServerWithTheFewestPlacesTaken) {
  ClusterWorld w;
  w.addNode("a", 2);
  w.addNode("b", 1);
  w.run(0.3);
  // Rooms created one after the other from a's first worker: each goes where the fewest player
  // places are taken (ties: the asking server, then the one with fewer clients, then by name).
  struct Case {
    const char* room;
    int maxPlayers;
    const char* holder;
  };
  const Case cases[] = {
      {"R1", 14, "a/0"}, {"R2", 14, "a/1"}, {"R3", 14, "b/0"},  // one each
      {"R4", 8, "a/0"},                                       // a/0: 22 places
      {"R5", 10, "a/1"},                                      // a/1: 24
      {"R6", 4, "b/0"},                                       // b/0: 18, the fewest now
      {"R7", 4, "b/0"},                                       // b/0: 22, from 18, still the fewest
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Player& p = w.roomPlayer("P" + std::to_string(i++), c.room, "a:1000", c.maxPlayers);
    ASSERT_NE(p.now().last<Joined>(), nullptr) << "not joined";
    EXPECT_TRUE(p.now().last<Joined>()->created);
    EXPECT_EQ(w.holder(c.room), c.holder);
  }
}

TEST(ServiceCluster, EveryLobbyListsTheRoomsOfEveryServer) {
  ClusterWorld w;
  w.addNode("a", 2);
  w.addNode("b", 2);
  w.run(0.3);
  const std::vector<std::string> rooms = {"Alpha", "Bravo", "Charlie", "Delta"};
  for (const auto& r : rooms) w.roomPlayer("M" + r, r, "b:1001");
  w.run(1.0);
  std::map<std::string, int> perServer;
  for (const auto& r : rooms) ++perServer[w.holder(r)];
  EXPECT_EQ(perServer.size(), 4u) << "one room per server";

  // A hidden room is joined by name only: it is in no list.
  Player& hidden = w.lobbyPlayer("Hid", "a:1000");
  auto o = defaultOptions(4);
  o.isVisible = false;
  hidden.join = JoinOrCreate{"Secret", o};
  hidden.now().send(hidden.join);
  w.run(1.5);
  ASSERT_NE(hidden.now().last<Joined>(), nullptr);

  for (const char* address : {"a:1000", "a:1001", "b:1000", "b:1001"}) {
    SCOPED_TRACE(address);
    Player& viewer = w.lobbyPlayer(std::string("V") + address, address);
    w.run(1.2);
    EXPECT_EQ(listed(viewer.now()), rooms);
    const LobbyStats* stats = viewer.now().last<LobbyStats>();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->rooms, 5u) << "the hidden room counts";
    // The four masters, the hidden room's player and the viewers so far.
    EXPECT_GE(stats->playersOnline, 6u);
  }
  // Player counts of rooms elsewhere follow them.
  Player& second = w.roomPlayer("Second", "Alpha", "a:1000");
  ASSERT_NE(second.now().last<Joined>(), nullptr);
  Player& viewer = w.lobbyPlayer("Late", "a:1000");
  w.run(1.5);
  const RoomList* list = viewer.now().last<RoomList>();
  ASSERT_NE(list, nullptr);
  auto alpha = std::find_if(list->rooms.begin(), list->rooms.end(), [](auto& r) { return r.name == "Alpha"; });
  ASSERT_NE(alpha, list->rooms.end());
  EXPECT_EQ(alpha->playerCount, 2);
  EXPECT_EQ(list->rooms.front().name, "Alpha") << "the fullest joinable room first, wherever it is";
}

TEST(ServiceCluster, AJoinerOfARoomElsewhereIsSentThereWithATicketAndJoins) {
  ClusterWorld w;
  w.addNode("a", 1);
  w.addNode("b", 1);
  w.run(0.3);
  Player& master = w.roomPlayer("Master", "Dockside", "b:1000");
  ASSERT_EQ(w.holder("Dockside"), "b/0");
  w.run(0.5);
  // Joined by a name that looks the same, from the other node's lobby.
  Player& joiner = w.roomPlayer("Joiner", "DOCKSIDE", "a:1000");
  const Redirect* r = joiner.connections.front()->last<Redirect>();
  ASSERT_NE(r, nullptr) << "sent on";
  EXPECT_EQ(r->host, "b");
  EXPECT_EQ(r->port, 1000);
  EXPECT_EQ(joiner.visited, (std::vector<std::string>{"a:1000", "b:1000"}));
  const Joined* j = joiner.now().last<Joined>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->room, "Dockside");
  EXPECT_FALSE(j->created);
  EXPECT_EQ(j->players.size(), 2u);
  EXPECT_EQ(master.now().count<PlayerEntered>(), 1u);
  EXPECT_EQ(w.server("b", 0).room("v2.7.7", "Dockside")->players.size(), 2u);
  EXPECT_EQ(w.holder("Dockside"), "b/0");

  // A room this server holds is joined here, without a redirect.
  Player& local = w.roomPlayer("Local", "Dockside", "b:1000");
  EXPECT_EQ(local.visited.size(), 1u);
  EXPECT_NE(local.now().last<Joined>(), nullptr);
}

TEST(ServiceCluster, TheTargetChecksEveryTicket) {
  ClusterWorld w;
  w.addNode("a", 1);
  w.addNode("b", 1);
  w.run(0.3);
  w.roomPlayer("Master", "Harbor", "b:1000");
  w.run(0.5);
  // A real ticket, as a's server gives it for Harbor.
  w.followRedirects = false;
  Player& scout = w.roomPlayer("Scout", "Harbor", "a:1000");
  const Redirect* r = scout.now().last<Redirect>();
  ASSERT_NE(r, nullptr);
  const std::string good = r->ticket;
  TicketIssuer other("another service's secret");
  TicketIssuer ours(kSecret);
  struct Case {
    const char* what;
    std::string ticket;
    std::string room;
    double wait;  // seconds of service time before it is used
    bool joins;
  };
  std::string forged = good;
  forged.back() = forged.back() == '0' ? '1' : '0';
  const Case cases[] = {
      {"the ticket given", good, "Harbor", 0, true},
      {"the same name as it looks", good, "harbor", 0, true},
      {"one character changed", forged, "Harbor", 0, false},
      {"for another room", good, "Quay", 0, false},
      {"for another server", ours.issue("a/0", "v2.7.7", names::fold("Harbor"), w.wall + 30), "Harbor", 0, false},
      {"for another lobby", ours.issue("b/0", "v9", names::fold("Harbor"), w.wall + 30), "Harbor", 0, false},
      {"signed with another secret", other.issue("b/0", "v2.7.7", names::fold("Harbor"), w.wall + 30), "Harbor", 0,
       false},
      {"past its time", good, "Harbor", 31, false},
      {"not a ticket", "nonsense", "Harbor", 0, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t wall = w.wall;
    w.wall += static_cast<std::int64_t>(c.wait);
    Player& p = w.lobbyPlayer("T" + std::to_string(i++), "b:1000");
    p.now().send(JoinWithTicket{c.ticket, JoinOrCreate{c.room, defaultOptions()}});
    w.run(0.2);
    w.wall = wall;
    if (c.joins) {
      EXPECT_NE(p.now().last<Joined>(), nullptr);
    } else {
      EXPECT_EQ(p.now().last<Joined>(), nullptr);
      const JoinFailed* f = p.now().last<JoinFailed>();
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->code, JoinError::BadTicket);
    }
  }
}

TEST(ServiceCluster, TwoServersNeverCreateTheSameRoom) {
  ClusterWorld w;
  w.addNode("a", 2);
  w.addNode("b", 2);
  w.run(0.3);
  // Four players ask four servers for one new room in the same step.
  std::vector<Player*> ps;
  for (const char* address : {"a:1000", "a:1001", "b:1000", "b:1001"}) ps.push_back(&w.lobbyPlayer(address, address));
  for (Player* p : ps) w.joinOrCreate(*p, "Rush");
  w.run(1.0);
  const std::string where = w.holder("Rush");
  ASSERT_FALSE(where.empty());
  int created = 0;
  for (Player* p : ps) {
    const Joined* j = p->now().last<Joined>();
    ASSERT_NE(j, nullptr) << p->nick;
    created += j->created;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(w.server(where.substr(0, 1), std::stoul(where.substr(2))).room("v2.7.7", "Rush")->players.size(), 4u);
}

TEST(ServiceCluster, ANodeThatDiesLeavesTheListsWithinItsTimeToLiveAndComesBackWhenRestarted) {
  ClusterWorld w;
  w.recordTtl = 2;
  w.addNode("a", 1);
  SimNode& b = w.addNode("b", 1);
  w.run(0.3);
  w.roomPlayer("OnA", "Atrium", "a:1000");
  w.roomPlayer("OnB", "Bunker", "b:1000");
  ASSERT_EQ(w.holder("Bunker"), "b/0");
  Player& viewer = w.lobbyPlayer("Viewer", "a:1000");
  w.run(1.2);
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Atrium", "Bunker"}));

  b.alive = false;  // stops: no more steps, no more publications
  w.run(1.0);
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Atrium", "Bunker"})) << "inside its time-to-live";
  w.run(2.0);
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Atrium"})) << "gone after it";
  // With b gone a new room goes to a.
  w.roomPlayer("New", "Crypt", "a:1000");
  EXPECT_EQ(w.holder("Crypt"), "a/0");

  // Restarted (a fresh process under the same name): it registers again, with the rooms it has
  // now, and takes new rooms again.
  w.restartNode("b");
  w.run(0.5);
  w.roomPlayer("Back", "Depot", "b:1000");
  w.run(1.5);
  EXPECT_EQ(w.holder("Depot"), "b/0");
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Atrium", "Crypt", "Depot"}));
}

TEST(ServiceCluster, WithoutItsDirectoryANodeServesItsOwnRooms) {
  ClusterWorld w;
  w.addNode("a", 1);
  w.addNode("b", 1);
  w.run(0.3);
  w.roomPlayer("OnB", "Bunker", "b:1000");
  w.directory.setReachable(false);
  w.run(0.6);
  // The others' rooms go from the lists; a new room is made where it was asked for.
  Player& p = w.roomPlayer("Alone", "Island", "a:1000");
  EXPECT_EQ(p.visited.size(), 1u);
  EXPECT_EQ(w.holder("Island"), "a/0");
  Player& viewer = w.lobbyPlayer("Viewer", "a:1000");
  w.run(1.2);
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Island"}));
  w.directory.setReachable(true);
  w.run(1.5);
  EXPECT_EQ(listed(viewer.now()), (std::vector<std::string>{"Bunker", "Island"}));
}

TEST(ServiceCluster, ARoomThatClosesFreesItsName) {
  ClusterWorld w;
  w.addNode("a", 2);
  w.run(0.3);
  Player& first = w.roomPlayer("First", "Loop", "a:1000");
  const std::string was = w.holder("Loop");
  ASSERT_FALSE(was.empty());
  first.now().send(LeaveRoom{});
  w.run(0.5);
  EXPECT_EQ(w.holder("Loop"), "");
  // The name is free: a new room of that name may go wherever there is most room.
  w.roomPlayer("Filler", "Big", was == "a/0" ? "a:1001" : "a:1000", 14);
  w.run(0.5);
  Player& again = w.roomPlayer("Again", "Loop", "a:1000");
  ASSERT_NE(again.now().last<Joined>(), nullptr);
  EXPECT_TRUE(again.now().last<Joined>()->created);
  EXPECT_NE(w.holder("Loop"), w.holder("Big"));
}

TEST(ServiceCluster, NodeRecordsSurviveTheirBinaryFormAndNothingElseDoes) {
  NodeRecord r;
  r.node = "eu-1";
  r.endpoints = {{"eu-1/0", "203.0.113.5", 5055, 140, 98}, {"eu-1/1", "", 5056, 3, 0}};
  r.lobbies = {{"v2.7.7", "eu-1/0", 140, 7}, {"v2.7.8", "eu-1/1", 3, 0}};
  for (int i = 0; i < 230; ++i) {
    RoomEntry e{"Room " + std::to_string(i), static_cast<std::uint8_t>(i % 15), 14, i % 3 != 0,
                {{"MapName", std::string("Dust")}, {"RoundDuration", 240.0f}}};
    r.rooms.push_back({"v2.7.7", "eu-1/0", e, i % 7 != 0});
  }
  const std::string bytes = encodeNodeRecord(r);
  auto back = decodeNodeRecord(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, r);
  // Truncated anywhere, or with a byte past the end, it is refused whole.
  for (std::size_t n = 0; n < bytes.size(); n += 37) EXPECT_FALSE(decodeNodeRecord(bytes.substr(0, n))) << n;
  EXPECT_FALSE(decodeNodeRecord(bytes + "x"));
  std::string bad = bytes;
  bad[0] = 'X';
  EXPECT_FALSE(decodeNodeRecord(bad));
}

}  // namespace
}  // namespace sf::service::test
