/*
 * Drives a room server with simulated clients over a simulated network and checks both what the
 * clients are told and what the server keeps. A test builds a World, adds clients to a lobby or a
 * room, sends messages and then runs simulated time; results are read only after that run, since a
 * send alone has not yet reached the server. Received messages pile up per client, so tests clear
 * them where older ones would blur a count. Room snapshots, looked up by game version and room
 * name, and the drop statistics give the server's side, which shows that a refused message left no
 * trace.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace sf::service::test {
namespace {

// Keeps the order of the player list, so comparing the result checks the order of the players as
// well as who is present.
std::vector<std::int32_t> actorsOf(const Joined& j) {
  std::vector<std::int32_t> out;
  for (auto& p : j.players) out.push_back(p.actor);
  return out;
}

TEST(ServerRooms, JoinLeaveActorNumbersAndPlayerOrder) {
  World w;
  TestClient& a = w.roomClient(" A ");
  const Joined* ja = a.last<Joined>();
  ASSERT_NE(ja, nullptr);
  EXPECT_TRUE(ja->created);
  EXPECT_EQ(ja->actor, 1);
  EXPECT_EQ(ja->master, 1);
  // The default options leave four creation keys set, and the creator gets them back in its own
  // join answer.
  EXPECT_EQ(ja->roomProps.size(), 4u);

  TestClient& b = w.roomClient(" B ");
  const Joined* jb = b.last<Joined>();
  ASSERT_NE(jb, nullptr);
  EXPECT_FALSE(jb->created);
  EXPECT_EQ(jb->actor, 2);
  EXPECT_EQ(actorsOf(*jb), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(jb->players[0].nick, " A ");
  // The count is asserted first because the next line dereferences last(), which would be null if
  // no message had come.
  ASSERT_EQ(a.count<PlayerEntered>(), 1u);
  EXPECT_EQ(a.last<PlayerEntered>()->player.nick, " B ");

  b.send(LeaveRoom{});
  w.run(0.05);
  EXPECT_EQ(b.count<LeftRoom>(), 1u);
  ASSERT_EQ(a.count<PlayerLeft>(), 1u);
  EXPECT_EQ(a.last<PlayerLeft>()->actor, 2);

  // Actor numbers are never reused within a room.
  TestClient& c = w.roomClient(" C ");
  EXPECT_EQ(c.last<Joined>()->actor, 3);
  EXPECT_EQ(actorsOf(*c.last<Joined>()), (std::vector<std::int32_t>{1, 3}));

  // A connection that drops holds its seat for a while, then counts as leaving.
  w.net.cut(c.transport());
  // The two runs bracket the hold: after 0.05 s the seat is only reported as held and the count
  // stays at 1, from B's leave. After 61 s more it has expired and the count becomes 2.
  w.run(0.05);
  EXPECT_EQ(a.count<PlayerLeft>(), 1u);
  EXPECT_EQ(a.count<PlayerHeld>(), 1u);
  w.run(61);
  EXPECT_EQ(a.count<PlayerLeft>(), 2u);
  auto snap = w.server.room("v2.7.7", "Room1");
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->players.size(), 1u);
  // The last one out removes the room.
  a.send(LeaveRoom{});
  w.run(0.05);
  EXPECT_FALSE(w.server.room("v2.7.7", "Room1"));
  EXPECT_EQ(w.server.roomCount(), 0u);
}

TEST(ServerRooms, JoinAndCreateFailures) {
  World w;
  TestClient& a = w.roomClient(" A ", "Small", 2);
  w.roomClient(" B ", "Small", 2);
  // A and B already fill the two seats, so this join fails. C stays connected without a room,
  // which is why the later refusals can be tried through it.
  TestClient& c = w.roomClient(" C ", "Small", 2);
  ASSERT_NE(c.last<JoinFailed>(), nullptr);
  EXPECT_EQ(c.last<JoinFailed>()->code, JoinError::RoomFull);

  // Only the master closes a room; a closed room refuses joiners.
  TestClient& d = w.roomClient(" D ", "Open");
  TestClient& e = w.roomClient(" E ", "Open");
  // A false first flag closes the room. From E, who is not the master, it must have no effect, so
  // D hears nothing; the same message from D is announced and then makes C's join fail.
  e.send(SetRoomFlags{false, true});
  w.run(0.05);
  EXPECT_EQ(d.count<RoomFlagsChanged>(), 0u);
  d.send(SetRoomFlags{false, true});
  w.run(0.05);
  EXPECT_EQ(e.count<RoomFlagsChanged>(), 1u);
  c.send(JoinOrCreate{"Open", defaultOptions()});
  w.run(0.05);
  EXPECT_EQ(c.last<JoinFailed>()->code, JoinError::RoomClosed);

  // Sizes 1 and 15 lie just outside the accepted range: rooms for 2 and for 14 are created
  // elsewhere in these tests.
  struct Case {
    std::string room;
    int maxPlayers;
    JoinError expected;
  } cases[] = {{"TooSmall", 1, JoinError::InvalidOptions}, {"TooBig", 15, JoinError::InvalidOptions},
               {"", 8, JoinError::InvalidName}};
  for (auto& k : cases) {
    // Without this, a failure left from the previous case could pass for the answer to this one.
    c.clear();
    c.send(JoinOrCreate{k.room, defaultOptions(k.maxPlayers)});
    w.run(0.05);
    ASSERT_NE(c.last<CreateFailed>(), nullptr) << k.room;
    EXPECT_EQ(c.last<CreateFailed>()->code, k.expected) << k.room;
  }
  // In a room already.
  a.send(JoinOrCreate{"Other", defaultOptions()});
  w.run(0.05);
  EXPECT_EQ(a.last<JoinFailed>()->code, JoinError::AlreadyInRoom);
}

TEST(ServerLobby, RoomListAndPlayerCountStayCurrentPerVersion) {
  World w;
  TestClient& watcher = w.lobbyClient(" W ");
  TestClient& other = w.lobbyClient(" O ", "v9");
  ASSERT_NE(watcher.last<Welcome>(), nullptr);
  ASSERT_NE(watcher.last<RoomList>(), nullptr);
  EXPECT_TRUE(watcher.last<RoomList>()->rooms.empty());

  TestClient& a = w.roomClient(" A ", "Alpha");
  auto hidden = defaultOptions();
  // The hidden room must be missing from the list while its player still counts as online, so the
  // list and the player count cannot come from the same filtered set.
  hidden.isVisible = false;
  TestClient& h = w.lobbyClient(" H ");
  h.send(JoinOrCreate{"Hidden", hidden});
  w.run(1.2);  // past the list interval
  const RoomList* list = watcher.last<RoomList>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rooms.size(), 1u);  // the invisible room is not listed
  EXPECT_EQ(list->rooms[0].name, "Alpha");
  EXPECT_EQ(list->rooms[0].playerCount, 1);
  EXPECT_EQ(list->rooms[0].maxPlayers, 8);
  // Only the lobby-visible keys travel, and only those that are set ("KillLimit" is not).
  EXPECT_EQ(list->rooms[0].props.size(), 4u);
  EXPECT_EQ(watcher.last<LobbyStats>()->playersOnline, 3u);  // W, A, H in v2.7.7

  // B joins a room that is already listed, so the entry has to be refreshed: its players go from 1
  // to 2 and the online count from 3 to 4.
  w.roomClient(" B ", "Alpha");
  w.run(1.2);
  EXPECT_EQ(watcher.last<RoomList>()->rooms[0].playerCount, 2);
  EXPECT_EQ(watcher.last<LobbyStats>()->playersOnline, 4u);
  // Another game version is another lobby.
  EXPECT_TRUE(other.last<RoomList>()->rooms.empty());
  EXPECT_EQ(other.last<LobbyStats>()->playersOnline, 1u);
  // Clients in rooms get no lobby traffic.
  std::size_t lists = a.count<RoomList>();
  // Two seconds is longer than the list interval, so a lobby client would have been sent a list by
  // now. The count is compared with an earlier one, not with zero, so lists that came before the
  // join do no harm.
  w.run(2.0);
  EXPECT_EQ(a.count<RoomList>(), lists);
}

TEST(ServerRooms, MasterIsLowestActorAndHandsOverWithTableUnchanged) {
  World w;
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  TestClient& c = w.roomClient(" C ");
  // Adds match keys to the creation keys, so the later comparison shows that both kinds survive
  // the change of master.
  a.send(SetRoomProps{{{"GameStatus", std::int32_t{0}}, {"ReferenceTime", 12.5f}}});
  w.run(0.05);
  // Taken before A leaves, as the reference for the table after the hand-over.
  auto before = w.server.room("v2.7.7", "Room1")->props;

  a.send(LeaveRoom{});
  w.run(0.05);
  for (TestClient* t : {&b, &c}) {
    ASSERT_NE(t->last<MasterChanged>(), nullptr);
    EXPECT_EQ(t->last<MasterChanged>()->actor, 2);
    // The leave comes first, then the hand-over.
    auto k = t->kinds();
    // If a client had no PlayerLeft at all, find would return end() and the order check below
    // would fail, so this also proves that the message arrived.
    auto left = std::find(k.begin(), k.end(), Kind::PlayerLeft);
    auto master = std::find(k.begin(), k.end(), Kind::MasterChanged);
    EXPECT_LT(left, master);
  }
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->props, before);
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->master, 2);
  // A non-master leaving changes nothing.
  c.send(LeaveRoom{});
  w.run(0.05);
  EXPECT_EQ(b.count<MasterChanged>(), 1u);
}

TEST(ServerProperties, PartialWritesMergeAndEveryoneSeesTheSameOrder) {
  // The jitter can change which client's write reaches the server first. The checks therefore
  // compare what both clients saw with each other and do not fix how A's and B's writes
  // interleave.
  World w(7, LinkConditions{0.01, 0.02, 0.0});
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  w.run(0.2);
  a.clear();
  b.clear();
  a.send(SetRoomProps{{{"x", std::int32_t{1}}, {"y", std::int32_t{2}}}});
  b.send(SetPlayerProps{2, {{"Team", std::int32_t{2}}}});
  a.send(SetRoomProps{{{"y", std::int32_t{3}}}});
  a.send(SetRoomProps{{{"x", std::monostate{}}}});  // none removes the key
  w.run(0.2);
  auto room = w.server.room("v2.7.7", "Room1");
  // A's three writes apply in the order sent: x=1 and y=2, then y=3, then x removed. That leaves
  // y=3 and no x, while MapName, which no write named, keeps its creation value.
  EXPECT_EQ(room->props.count("x"), 0u);
  EXPECT_EQ(room->props.at("y"), Value{std::int32_t{3}});
  EXPECT_EQ(room->props.at("MapName"), Value{std::string("Dust")});
  EXPECT_EQ(room->players[1].props.at("Team"), Value{std::int32_t{2}});

  // The writer is notified too, with exactly the keys it wrote, in the service's order.
  auto ra = a.all<RoomPropsChanged>();
  auto rb = b.all<RoomPropsChanged>();
  ASSERT_EQ(ra.size(), 3u);
  EXPECT_EQ(ra, rb);
  // The second notice holds y alone, although x was also in the table then: a notice carries the
  // change, not the merged table.
  EXPECT_EQ(ra[1].changed, (Table{{"y", std::int32_t{3}}}));
  EXPECT_EQ(ra[0].sender, 1);
  // Comparing the kinds also covers where B's player write falls among A's room writes, which
  // comparing the room notices alone would miss.
  EXPECT_EQ(a.kinds(), b.kinds());
  auto pb = b.all<PlayerPropsChanged>();
  ASSERT_EQ(pb.size(), 1u);
  EXPECT_EQ(pb[0].actor, 2);
  EXPECT_EQ(pb[0].sender, 2);

  // A later joiner gets the merged tables.
  TestClient& c = w.roomClient(" C ");
  w.run(0.1);
  const Joined* j = c.last<Joined>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->players[1].props, (Table{{"Team", std::int32_t{2}}}));
}

// Who may write what. Actor 1 is the master; 2 and 3 are not. Player 3 is on team 2 as " C ".
struct WriteCase {
  const char* what;
  // An actor number from 1 to 3. Clients join in array order, so the writer is the client at index
  // writer - 1.
  int writer;
  int target;  // 0: room table
  Table props;
  // True expects exactly one notice and no drop; false expects no notice, unchanged tables and
  // exactly one drop.
  bool allowed;
};

TEST(ServerAuthority, PropertyWritesFollowTheRules) {
  // The limits depend on the room built below. With three players, HowPlayer may be 3 but not 4 or
  // -1. A player may reset its own Kills to 0 but not raise them to 9, and actor 9 does not exist,
  // so even the master cannot write to it.
  const WriteCase cases[] = {
      {"master writes a match key", 1, 0, {{"GameStatus", std::int32_t{1}}}, true},
      {"master writes the winner", 1, 0, {{"WinningPlayer", PlayerRef{2}}}, true},
      {"master cannot change a creation key", 1, 0, {{"MapName", std::string("Other")}}, false},
      {"creation key absent at creation stays unwritable", 1, 0, {{"KillLimit", std::int32_t{30}}}, false},
      {"other client writes a match key", 2, 0, {{"GameStatus", std::int32_t{1}}}, false},
      // Scores and the bomb carrier are the master's alone (the end-of-match reset included).
      {"other client resets the scores", 2, 0,
       {{"TeamAScore", std::int32_t{0}}, {"TeamBScore", std::int32_t{0}}, {"TeamANormalScore", std::int32_t{0}},
        {"TeamBNormalScore", std::int32_t{0}}}, false},
      {"other client sets a score", 2, 0, {{"TeamAScore", std::int32_t{5}}}, false},
      {"score as the wrong type", 2, 0, {{"TeamAScore", 0.0f}}, false},
      {"HowPlayer within the room", 2, 0, {{"HowPlayer", std::int32_t{3}}}, true},
      {"HowPlayer above the room", 2, 0, {{"HowPlayer", std::int32_t{4}}}, false},
      {"HowPlayer negative", 2, 0, {{"HowPlayer", std::int32_t{-1}}}, false},
      {"C4Who empty", 2, 0, {{"C4Who", std::string("")}}, false},
      {"C4Who a team-2 player", 2, 0, {{"C4Who", std::string(" C ")}}, false},
      {"master picks the carrier", 1, 0, {{"C4Who", std::string(" C ")}}, true},
      {"C4Who a team-1 player", 2, 0, {{"C4Who", std::string(" B ")}}, false},
      {"C4Who nobody", 2, 0, {{"C4Who", std::string(" Z ")}}, false},
      {"one bad key spoils the write", 2, 0, {{"TeamAScore", std::int32_t{0}}, {"GameStatus", std::int32_t{2}}}, false},
      {"own team", 2, 2, {{"Team", std::int32_t{1}}}, true},
      {"own kills and deaths reset", 2, 2, {{"Kills", std::int32_t{0}}, {"Deaths", std::int32_t{0}}}, true},
      {"own kills raised", 2, 2, {{"Kills", std::int32_t{9}}}, false},
      {"own deaths lowered", 2, 2, {{"Deaths", std::int32_t{-3}}}, false},
      {"own health not spawned", 2, 2, {{"PlayerHP", std::int32_t{-1}}}, true},
      {"own health healed", 2, 2, {{"PlayerHP", std::int32_t{100}}}, false},
      {"master sets health of another", 1, 2, {{"PlayerHP", std::int32_t{100}}}, true},
      {"master adds a kill", 1, 3, {{"Kills", std::int32_t{4}}}, true},
      {"master resets kills and deaths", 1, 3, {{"Kills", std::int32_t{0}}, {"Deaths", std::int32_t{0}}}, true},
      {"master lowers deaths below zero", 1, 3, {{"Deaths", std::int32_t{-1}}}, false},
      {"master changes another's team", 1, 2, {{"Team", std::int32_t{2}}}, false},
      {"other client changes another's team", 2, 3, {{"Team", std::int32_t{1}}}, false},
      {"other client damages another", 2, 3, {{"PlayerHP", std::int32_t{10}}}, false},
      {"write to a player not in the room", 1, 9, {{"Kills", std::int32_t{0}}}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh world for each case, so an accepted write cannot change the ground on which the next
    // case is judged.
    World w;
    TestClient* cl[3] = {&w.roomClient(" A "), &w.roomClient(" B "), &w.roomClient(" C ")};
    // Each player sets its own team, because not even the master may set it for another. B ends up
    // on team 1 and C on team 2, which the C4Who and Team cases rely on.
    cl[1]->send(SetPlayerProps{2, {{"Team", std::int32_t{1}}}});
    cl[2]->send(SetPlayerProps{3, {{"Team", std::int32_t{2}}}});
    w.run(0.05);
    auto before = *w.server.room("v2.7.7", "Room1");
    auto dropsBefore = w.server.stats().droppedTotal();
    // Drops the notices of the joins and team writes, so that the count below covers only the
    // write under test.
    for (auto* c : cl) c->clear();

    TestClient& writer = *cl[k.writer - 1];
    if (k.target == 0) {
      writer.send(SetRoomProps{k.props});
    } else {
      writer.send(SetPlayerProps{k.target, k.props});
    }
    w.run(0.05);
    auto after = *w.server.room("v2.7.7", "Room1");
    // Counted at A, the master. Since a writer is notified as well, the expected count is 1
    // whether A or somebody else wrote.
    std::size_t notes = cl[0]->count<RoomPropsChanged>() + cl[0]->count<PlayerPropsChanged>();
    if (k.allowed) {
      EXPECT_EQ(notes, 1u);
      EXPECT_EQ(w.server.stats().droppedTotal(), dropsBefore);
      // Only room writes must change the table. The "own team" case sets team 1 on a player
      // already on team 1: it is accepted and announced, yet its table stays the same.
      if (k.target == 0) {
        EXPECT_NE(after.props, before.props);
      }
    } else {
      EXPECT_EQ(notes, 0u);
      EXPECT_EQ(after.props, before.props);
      for (std::size_t i = 0; i < after.players.size(); ++i) EXPECT_EQ(after.players[i].props, before.players[i].props);
      // A refused message counts as one drop however many keys it holds; the score reset carries
      // four keys and still adds 1.
      EXPECT_EQ(w.server.stats().droppedTotal(), dropsBefore + 1);
    }
  }
}

TEST(ServerAuthority, StreamsInstantiationAndDestroyBelongToTheOwner) {
  World w;
  TestClient& a = w.roomClient(" A ");  // master
  TestClient& b = w.roomClient(" B ");
  TestClient& c = w.roomClient(" C ");
  // Object numbers are the owner's actor number times 1000 plus a non-zero remainder, so 2001 is
  // the first object of actor 2. Numbers below 1000, such as 100, belong to the scene, and 3000
  // has remainder 0.
  b.send(Instantiate{2001, "Player", {}, {}, 0});
  w.run(0.05);
  ASSERT_EQ(c.count<Instantiated>(), 1u);
  EXPECT_EQ(b.count<Instantiated>(), 0u);  // the creator made it locally
  EXPECT_EQ(c.last<Instantiated>()->owner, 2);
  // The two reasons are summed, so the check below fixes that all seven messages are dropped but
  // not which of the two reasons each one gets.
  auto drops = w.server.stats().dropped_(DropReason::BadView) + w.server.stats().dropped_(DropReason::Unauthorized);

  c.send(Instantiate{2002, "Player", {}, {}, 0});          // another actor's range
  c.send(Instantiate{3000, "Player", {}, {}, 0});          // not an object number
  c.send(Instantiate{100, "Player", {}, {}, 0});           // a scene identity
  c.send(StreamUpdate{2001, 1, 0, {std::int32_t{1}}}, Channel::Unreliable);  // someone else's object
  c.send(StreamUpdate{100, 1, 0, {}}, Channel::Unreliable);  // scene identity, not master
  c.send(Destroy{2001});
  c.send(RpcCall{4001, RpcTarget::All, "Nothing", {}});  // no such object
  w.run(0.05);
  EXPECT_EQ(w.server.stats().dropped_(DropReason::BadView) + w.server.stats().dropped_(DropReason::Unauthorized),
            drops + 7);
  EXPECT_EQ(a.count<StreamEvent>(), 0u);
  EXPECT_EQ(a.count<Destroyed>(), 0u);
  EXPECT_EQ(a.count<RpcEvent>(), 0u);
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->objects, (std::vector<std::int32_t>{2001}));

  // The rightful senders get through, stamped with their actor numbers.
  b.send(StreamUpdate{2001, 1, 5.0, {std::int32_t{1}}}, Channel::Unreliable);
  a.send(StreamUpdate{100, 1, 5.0, {}}, Channel::Unreliable);
  w.run(0.05);
  ASSERT_EQ(c.count<StreamEvent>(), 2u);
  EXPECT_EQ(c.all<StreamEvent>()[0].sender, 2);
  EXPECT_EQ(c.all<StreamEvent>()[1].sender, 1);
  EXPECT_EQ(b.count<StreamEvent>(), 1u);  // only the master's, never its own
  b.send(Destroy{2001});
  w.run(0.05);
  EXPECT_EQ(c.count<Destroyed>(), 1u);
  EXPECT_TRUE(w.server.room("v2.7.7", "Room1")->objects.empty());
}

TEST(ServerCalls, TargetsAndOneOrderForEveryone) {
  // Loss and jitter make the calls arrive unevenly, which is what puts the single common order to
  // the test.
  World w(11, LinkConditions{0.02, 0.03, 0.1});
  TestClient* cl[3] = {&w.roomClient(" A "), &w.roomClient(" B "), &w.roomClient(" C ")};
  w.run(0.5);  // on this lossy link the last join may still be on its way
  for (auto* c : cl) c->clear();
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 3; ++i) {
      // In each round exactly one of the three clients calls Others and two call All, so 20 rounds
      // give 40 calls to all. The first argument encodes round and sender: round 4 from client 1
      // gives 41, and 41 % 10 + 1 is actor 2. The second is 1 for All and 0 for Others.
      RpcTarget target = (round + i) % 3 == 0 ? RpcTarget::Others : RpcTarget::All;
      cl[i]->send(RpcCall{100, target, "Call", {std::int32_t{round * 10 + i}, std::int32_t{target == RpcTarget::All}}});
    }
    w.step(0.007);
  }
  w.run(1.5);
  // Everyone sees the calls to all in one order; a sender never gets its own call to others.
  auto seen = [](const TestClient& c, bool onlyAll) {
    std::vector<std::int32_t> out;
    for (auto& e : c.all<RpcEvent>())
      if (!onlyAll || std::get<std::int32_t>(e.args[1]) == 1) out.push_back(std::get<std::int32_t>(e.args[0]));
    return out;
  };
  auto order = seen(*cl[0], true);
  EXPECT_EQ(order.size(), 40u);
  for (int i = 0; i < 3; ++i) {
    // Compares the whole sequence, so a lost, repeated or swapped call at one client fails here.
    EXPECT_EQ(seen(*cl[i], true), order);
    for (auto& e : cl[i]->all<RpcEvent>()) {
      bool toAll = std::get<std::int32_t>(e.args[1]) == 1;
      if (!toAll) {
        EXPECT_NE(e.sender, i + 1);
      }
      EXPECT_EQ(e.sender, std::get<std::int32_t>(e.args[0]) % 10 + 1);  // stamped, not claimed
    }
    // 20 rounds x 3 senders, minus own calls to others.
    std::size_t own = 0;
    // Counts the rounds in which client i called Others: 7, 6 and 7 for i = 0, 1 and 2. The
    // clients must therefore hold 53, 54 and 53 calls.
    for (int round = 0; round < 20; ++round) own += (round + i) % 3 == 0;
    EXPECT_EQ(cl[i]->count<RpcEvent>(), 60u - own);
  }
}

TEST(ServerObjects, ReplayToLateJoinerAndCleanUpOnLeave) {
  World w;
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  a.send(Instantiate{1001, "Player", {1, 2, 3}, {0, 0, 0, 1}, 0});
  b.send(Instantiate{2001, "Player", {4, 5, 6}, {0, 0, 0, 1}, 0});
  // Lets both first objects reach the server before A makes more, which fixes the creation order
  // that the replay is checked against: 1001, 2001, 1002.
  w.run(0.02);
  a.send(Instantiate{1002, "Grenade1", {}, {}, 0});
  a.send(Instantiate{1003, "FlashBang", {}, {}, 0});
  // Destroyed before C joins, so 1003 must be absent from the replay and three objects remain of
  // the four created.
  a.send(Destroy{1003});
  w.run(0.05);

  TestClient& c = w.roomClient(" C ");
  auto inst = c.all<Instantiated>();
  ASSERT_EQ(inst.size(), 3u);
  EXPECT_EQ(inst[0].view, 1001);
  EXPECT_EQ(inst[1].view, 2001);
  EXPECT_EQ(inst[2].view, 1002);
  EXPECT_EQ(inst[1].position, (Vec3f{4, 5, 6}));
  EXPECT_EQ(inst[2].templateName, "Grenade1");
  auto k = c.kinds();
  // The join answer has to come before the replayed objects, so a client knows its room and its
  // players when the first object arrives.
  EXPECT_LT(std::find(k.begin(), k.end(), Kind::Joined), std::find(k.begin(), k.end(), Kind::Instantiated));

  b.clear();
  c.clear();
  a.send(LeaveRoom{});
  w.run(0.05);
  for (TestClient* t : {&b, &c}) {
    auto d = t->all<Destroyed>();
    // A's two living objects are announced as destroyed, in creation order. 1003 was gone already
    // and must not be announced again.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].view, 1001);
    EXPECT_EQ(d[1].view, 1002);
  }
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->objects, (std::vector<std::int32_t>{2001}));

  // Without clean-up the objects of a leaver stay; the master may then destroy them.
  World w2;
  auto keep = defaultOptions();
  keep.cleanupOnLeave = false;
  TestClient& m = w2.lobbyClient(" M ");
  m.send(JoinOrCreate{"Keep", keep});
  w2.run(0.05);
  // N is the second to join and so is actor 2, which is what entitles it to create 2001 below.
  TestClient& n = w2.roomClient(" N ", "Keep");
  n.send(Instantiate{2001, "Player", {}, {}, 0});
  w2.run(0.05);
  n.send(LeaveRoom{});
  w2.run(0.05);
  EXPECT_EQ(m.count<Destroyed>(), 0u);
  EXPECT_EQ(w2.server.room("v2.7.7", "Keep")->objects.size(), 1u);
  m.send(Destroy{2001});
  w2.run(0.05);
  EXPECT_TRUE(w2.server.room("v2.7.7", "Keep")->objects.empty());
}

struct LossCase {
  double delay, jitter, loss;
  // The least share of the updates that must arrive, as a fraction: 0.85 of 200 means at least
  // 170.
  double minDelivered;
};

TEST(ServerStreams, SequencedDeliveryUnderLossAndReliableStaysWhole) {
  const LossCase cases[] = {{0.0, 0.0, 0.0, 1.0}, {0.02, 0.01, 0.05, 0.85}, {0.05, 0.04, 0.2, 0.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "loss " << k.loss << " jitter " << k.jitter);
    World w(3, LinkConditions{k.delay, k.jitter, k.loss});
    TestClient& a = w.roomClient(" A ");
    TestClient& b = w.roomClient(" B ");
    w.run(1.0);
    a.send(Instantiate{1001, "Player", {}, {}, 0});
    // The object must exist on the server before the first update. Updates use the unreliable
    // channel, which keeps no order with the reliable Instantiate, so an early one could get there
    // first.
    w.run(0.5);
    b.clear();
    const int n = 200;
    for (int i = 1; i <= n; ++i) {
      // The sequence starts at 1 and the send time is always the sequence times 0.05, so the
      // receiver can check the time from the sequence alone.
      a.send(StreamUpdate{1001, static_cast<std::uint32_t>(i), i * 0.05, {Vec3f{float(i), 0, 0}}}, Channel::Unreliable);
      if (i % 10 == 0) a.send(RpcCall{1001, RpcTarget::Others, "Tick", {std::int32_t{i}}});
      w.run(0.05, 0.01);
    }
    w.run(2.0);
    auto got = b.all<StreamEvent>();
    EXPECT_GE(static_cast<double>(got.size()), k.minDelivered * n);
    // Strictly rising: a repeated update fails as surely as a late one, while gaps from lost
    // updates are allowed.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].seq, got[i - 1].seq);
    for (auto& e : got) {
      EXPECT_EQ(e.sender, 1);
      EXPECT_NEAR(e.sendTime, e.seq * 0.05, 0.0005);  // whole milliseconds travel
    }
    auto calls = b.all<RpcEvent>();
    // Every tenth step sends a reliable call, so all 20 must arrive whatever the loss, with the
    // values 10, 20 and so on up to 200.
    ASSERT_EQ(calls.size(), 20u);
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(std::get<std::int32_t>(calls[i].args[0]), int(i + 1) * 10);
  }
}

TEST(ServerRobustness, BadInputIsDroppedCountedAndRepeatOffendersCutOff) {
  ServerConfig cfg;
  // Low enough to reach with a few messages, yet above the four bad ones sent first, after which
  // the client must still be connected.
  cfg.malformedLimit = 5;
  World w(1, {}, cfg);
  TestClient& a = w.roomClient(" A ");
  TestClient& bad = w.roomClient(" X ");
  a.clear();
  auto before = w.server.stats();
  // A frame starts with a kind byte and a two-byte length, low byte first. Here the length is 1
  // and one body byte follows, so only the kind is wrong.
  bad.sendRaw({0xFF, 0x01, 0x00, 0x00});                         // unknown kind
  bad.sendRaw({static_cast<std::uint8_t>(Kind::SetNick), 0x10});  // truncated header
  // The length bytes 0x00 0x20 mean 0x2000, or 8192 bytes, and the body is really that long. The
  // frame is complete, so it counts as oversized and not as malformed.
  std::vector<std::uint8_t> big = {static_cast<std::uint8_t>(Kind::SetRoomProps), 0x00, 0x20};
  big.resize(3 + 0x2000);
  bad.sendRaw(big);  // a body above the client limit
  bad.send(LeaveRoom{}, Channel::Unreliable);  // ordered traffic on the unordered channel
  w.run(0.05);
  auto after = w.server.stats();
  EXPECT_EQ(after.dropped_(DropReason::UnknownKind), before.dropped_(DropReason::UnknownKind) + 1);
  EXPECT_EQ(after.dropped_(DropReason::Malformed), before.dropped_(DropReason::Malformed) + 1);
  EXPECT_EQ(after.dropped_(DropReason::Oversized), before.dropped_(DropReason::Oversized) + 1);
  EXPECT_EQ(after.dropped_(DropReason::BadState), before.dropped_(DropReason::BadState) + 1);
  EXPECT_FALSE(bad.disconnected);
  // Still two players: the leave sent on the wrong channel was dropped, not carried out.
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->players.size(), 2u);

  // A single byte is too short for the three-byte header, and five of them are enough to reach the
  // limit.
  for (int i = 0; i < 5; ++i) bad.sendRaw({0xEE});
  w.run(0.05);
  EXPECT_TRUE(bad.disconnected);
  ASSERT_NE(bad.last<Refused>(), nullptr);
  EXPECT_EQ(bad.last<Refused>()->reason, RefuseReason::Malformed);
  // A client that the server throws out leaves the room at once. Its seat is not held, unlike that
  // of a connection that merely drops.
  EXPECT_EQ(a.count<PlayerLeft>(), 1u);

  // Nothing but Hello before Hello; a wrong protocol version is refused.
  TestClient& early = w.addClient();
  early.connect();
  w.run(0.05);
  // Names a room that still exists, so the only thing that keeps this client out is the missing
  // Hello.
  early.send(JoinOrCreate{"Room1", defaultOptions()});
  early.send(Hello{kProtocolVersion + 1, "v2.7.7", "x"});
  w.run(0.05);
  EXPECT_EQ(early.count<Joined>(), 0u);
  ASSERT_NE(early.last<Refused>(), nullptr);
  EXPECT_EQ(early.last<Refused>()->reason, RefuseReason::ProtocolMismatch);

  // A connection that never says Hello is closed.
  TestClient& silent = w.addClient();
  silent.connect();
  w.run(cfg.helloTimeout + 1.5, 0.05);
  EXPECT_TRUE(silent.disconnected);
}

TEST(ServerRobustness, FloodingClientIsDisconnected) {
  ServerConfig cfg;
  // At 100 messages a second with a burst of 50, the first 40 pings fit at once. The later 200 do
  // not: even a full burst plus the 5 messages earned in 0.05 s covers only 55.
  cfg.messagesPerSecond = 100;
  cfg.messageBurst = 50;
  World w(1, {}, cfg);
  TestClient& a = w.roomClient(" A ");
  TestClient& f = w.roomClient(" F ");
  // Within the budget nothing is dropped.
  for (int i = 0; i < 40; ++i) f.send(Ping{static_cast<std::uint32_t>(i), 0});
  w.run(0.5);
  EXPECT_EQ(w.server.stats().dropped_(DropReason::RateLimited), 0u);
  EXPECT_FALSE(f.disconnected);
  for (int i = 0; i < 200; ++i) f.send(Ping{static_cast<std::uint32_t>(i), 0});
  w.run(0.05);
  EXPECT_GT(w.server.stats().dropped_(DropReason::RateLimited), 0u);
  EXPECT_TRUE(f.disconnected);
  EXPECT_EQ(f.last<Refused>()->reason, RefuseReason::Flooding);
  // The penalty falls on the flooding connection alone; a client in the same room stays connected.
  EXPECT_FALSE(a.disconnected);
}

TEST(ServerClock, PongCarriesServerTimeAndNickChangesReachTheRoom) {
  World w;
  // Moves the server's clock well away from zero and from the client time 1.0 sent below, so an
  // echo of the client's time could not pass for the server's.
  w.run(3.0);
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  a.send(Ping{5, 1.0});
  w.run(0.05);
  const Pong* p = a.last<Pong>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->seq, 5u);
  EXPECT_EQ(p->clientTime, 1.0);
  // The pong was stamped at some point in the 0.05 s run, so it may lag the current time by about
  // that much; 0.06 leaves a little room.
  EXPECT_NEAR(p->serverTime, w.net.now(), 0.06);
  b.send(SetNick{" Bee "});
  w.run(0.05);
  ASSERT_NE(a.last<NickChanged>(), nullptr);
  EXPECT_EQ(a.last<NickChanged>()->nick, " Bee ");
  EXPECT_EQ(w.server.room("v2.7.7", "Room1")->players[1].nick, " Bee ");
}

TEST(ServerBatching, OneSendTickIsOnePacketPerRecipient) {
  World w;
  std::vector<TestClient*> cl;
  for (int i = 0; i < 14; ++i) cl.push_back(&w.roomClient(" P" + std::to_string(i) + " ", "Room1", 14));
  // Clients get actor numbers in join order, so client i owns the range of i + 1: the first makes
  // 1001, the last 14001.
  for (int i = 0; i < 14; ++i) cl[i]->send(Instantiate{(i + 1) * 1000 + 1, "Player", {}, {}, 0});
  // Sends out everything still pending from the joins and the new objects, so that the packet
  // count taken next is a clean starting point.
  w.run(0.1);
  auto packets = w.server.stats().packetsOut;
  for (int i = 0; i < 14; ++i) cl[i]->send(StreamUpdate{(i + 1) * 1000 + 1, 1, 0, {Vec3f{}, Vec3f{}, std::int32_t{1}}}, Channel::Unreliable);
  // Only a millisecond passes in all. A longer run could spread the updates over several send
  // ticks, and with them over more than one datagram per client.
  w.step(0.0);
  w.step(0.001);
  // 14 senders x 13 recipients relayed in 14 datagrams.
  EXPECT_EQ(w.server.stats().packetsOut - packets, 14u);
  // Each client gets the updates of the 13 others and not its own, which makes 182 events in the
  // 14 datagrams.
  for (auto* c : cl) EXPECT_EQ(c->count<StreamEvent>(), 13u);
}

}  // namespace
}  // namespace sf::service::test
