// The service client on several devices and a service in one process, on the in-memory
// network, stepped by the headless harness.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/harness.h"
#include "platform/net/network.h"
#include "service/memory_transport.h"
#include "service/server.h"
#include "service/server_host.h"

namespace sf {
namespace {

// Records every notification as a line, in arrival order.
class Probe : public Behaviour, public NetworkCallbacks {
 public:
  // Tests compare these lines literally, so changing a line's format here means changing the
  // expectations too.
  std::vector<std::string> events;
  // Holds the changed values, one entry per room notification, because the event lines carry only
  // the keys.
  std::vector<Properties> roomChanges;
  void onConnectedToMaster() override { events.push_back("connected"); }
  void onConnectedToLobby() override { events.push_back("lobby"); }
  void onRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    events.push_back("list " + std::to_string(rooms.size()));
  }
  void onConnectionFailed(DisconnectCause c) override { events.push_back(std::string("failed ") + disconnectCauseName(c)); }
  void onDisconnected(DisconnectCause c) override { events.push_back(std::string("disconnected ") + disconnectCauseName(c)); }
  void onCreatedRoom() override { events.push_back("created"); }
  void onJoinedRoom() override { events.push_back("joined"); }
  void onCreateRoomFailed(int code, const std::string&) override { events.push_back("create failed " + std::to_string(code)); }
  void onJoinRoomFailed(int code, const std::string&) override { events.push_back("join failed " + std::to_string(code)); }
  void onLeftRoom() override { events.push_back("left"); }
  void onPlayerEntered(const NetPlayer& p) override { events.push_back("entered " + std::to_string(p.actorNumber())); }
  void onPlayerLeft(const NetPlayer& p) override { events.push_back("player left " + std::to_string(p.actorNumber())); }
  void onMasterClientSwitched(const NetPlayer& p) override { events.push_back("master " + std::to_string(p.actorNumber())); }
  void onRoomPropertiesChanged(const Properties& changed) override {
    std::string keys;
    // Keys appear in the iteration order of Properties, and tests that expect several keys depend
    // on it.
    for (auto& [k, v] : changed) keys += " " + k;
    events.push_back("room props" + keys);
    roomChanges.push_back(changed);
  }
  void onPlayerPropertiesChanged(const NetPlayer& p, const Properties& changed) override {
    std::string keys;
    for (auto& [k, v] : changed) keys += " " + k;
    events.push_back("player props " + std::to_string(p.actorNumber()) + keys);
  }
  // Matches whole lines only: "left" is not found in "player left 1".
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// A streamed position, as a player object would send it.
class Mover : public Behaviour, public StreamObserver {
 public:
  Vec3 position;
  int reads = 0;
  int lastSender = 0;
  // The view is looked up at once and used without a check, so it must already be on the object
  // when this component awakes.
  void onAwake() override {
    auto* v = getComponent<NetworkView>();
    v->setObserver(this);
    v->setSynchronization(ViewSynchronization::Unreliable);
    v->addRpc("Hit", [this](const RpcArgs& a, const RpcInfo& info) {
      // Packs argument and sender into one number: argument 3 from actor 2 is stored as 302.
      hits.push_back(std::get<int>(a.at(0)) * 100 + info.senderActor);
    });
  }
  // The reader must take the values in this same order. The constant 7 is a marker that shows
  // whether the reader is still aligned after the vector.
  void onStreamWrite(StreamWriter& s) override {
    s.send(position);
    s.send(7);
  }
  void onStreamRead(StreamReader& s, const StreamInfo& info) override {
    position = s.nextVec3();
    EXPECT_EQ(s.nextInt(), 7);
    lastSender = info.senderActor;
    ++reads;
  }
  std::vector<int> hits;
};

// Puts the service and any number of devices on one in-memory network driven by one stepped clock.
// Members are built in the order declared: the server needs the transport, which needs the
// network. Destruction runs in reverse, so the harness goes while the service and the network
// still exist.
struct ServiceClient : ::testing::Test {
  service::MemoryNetwork net{5};
  std::unique_ptr<service::ServerTransport> st = net.listen("svc");
  service::ServerConfig config() {
    service::ServerConfig c;
    // Short enough for the lobby test's wait of 0.3 seconds to span three intervals.
    c.roomListInterval = 0.1;
    return c;
  }
  // The service reads its time from the network, so it moves only when the step hook sets it and
  // never follows the wall clock.
  service::Server server{*st, config(), [this] { return net.now(); }};
  Harness harness{1.0 / 60.0, 7};
  std::vector<Device*> devices;
  std::vector<Probe*> probes;

  ServiceClient() {
    // The time is set before the server runs, so the server handles each step at that step's time.
    harness.addStepHook([this](double now) {
      net.setTime(now);
      server.step();
    });
  }
  // The transport each device made last, so a test can break its connection.
  std::map<Device*, service::ClientTransport*> transports;

  // Adds a device with client, player template and probe. Probes and devices are appended
  // together, so probes[i] belongs to devices[i].
  Device& addDevice(const std::string& address = "svc") {
    Device& d = harness.addDevice();
    Device* dp = &d;
    // The factory can run again for a later connection, which is why the map entry is overwritten.
    // It outlives this call, so the device pointer and the address are captured by value. The
    // stored pointer does not own the transport; the client does.
    d.addSystem<NetworkClient>(d, [this, dp, address](const NetworkSettings&) {
      auto t = net.client(address);
      transports[dp] = t.get();
      return t;
    });
    d.registerTemplate({"Player", [](GameObject& root) {
                          // The view goes on first because Mover::onAwake looks it up.
                          root.addComponent<NetworkView>();
                          root.addComponent<Mover>();
                        }});
    auto& probeObject = d.createObject("probe");
    probes.push_back(&probeObject.addComponent<Probe>());
    devices.push_back(&d);
    return d;
  }
  static NetworkClient& net_(Device& d) { return *d.system<NetworkClient>(); }
  RoomOptions options(int maxPlayers = 8) {
    RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.customRoomProperties = {{"MapName", std::string("Dust")}, {"GameMode", std::string("NORMAL")}};
    // The keys a lobby can see; the lobby test reads MapName from the room list without joining.
    o.customRoomPropertiesForLobby = {"MapName", "GameMode"};
    return o;
  }
  // Connects, joins "Room" and waits for the join.
  Device& joined(const std::string& nick) {
    // The first device to call this creates the room and becomes actor 1 and master; later ones
    // join it, and the options they pass do not change it.
    Device& d = addDevice();
    NetworkClient& c = net_(d);
    c.connectUsingSettings("v2.7.7");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(harness.stepUntil([&] { return c.inLobby(); }, 60));
    // Set before joining, so the others know the name as soon as the player appears.
    c.setNickName(nick);
    c.joinOrCreateRoom("Room", options());
    EXPECT_TRUE(harness.stepUntil([&] { return c.inRoom(); }, 60));
    return d;
  }
};

TEST_F(ServiceClient, ConnectionStatesLobbyAndFailures) {
  Device& a = addDevice();
  NetworkClient& c = net_(a);
  EXPECT_EQ(c.connectionState(), ConnectionState::Disconnected);
  EXPECT_TRUE(c.connectUsingSettings("v2.7.7"));
  EXPECT_EQ(c.connectionState(), ConnectionState::Connecting);
  // A second request while the first is still under way is refused.
  EXPECT_FALSE(c.connectUsingSettings("v2.7.7"));
  ASSERT_TRUE(harness.stepUntil([&] { return c.isConnected(); }, 30));
  // Being connected comes before being in the lobby; these steps leave time for the lobby and its
  // first, empty list.
  harness.step(10);
  EXPECT_TRUE(c.inLobby());
  EXPECT_EQ(probes[0]->events.at(0), "connected");
  EXPECT_EQ(probes[0]->events.at(1), "lobby");
  EXPECT_TRUE(probes[0]->saw("list 0"));
  EXPECT_EQ(c.countOfPlayers(), 1);

  // The lobby follows rooms that appear elsewhere.
  Device& b = joined(" B ");
  harness.stepSeconds(0.3);
  ASSERT_EQ(c.roomList().size(), 1u);
  EXPECT_EQ(c.roomList()[0].name, "Room");
  EXPECT_EQ(c.roomList()[0].playerCount, 1);
  EXPECT_EQ(c.roomList()[0].customProperties.getString("MapName"), "Dust");
  EXPECT_EQ(c.countOfPlayers(), 2);

  // Disconnecting passes through its state and reports the request.
  c.disconnect();
  // The state changes within the call, but the end of the connection is only reported after
  // further steps.
  EXPECT_EQ(c.connectionState(), ConnectionState::Disconnecting);
  ASSERT_TRUE(harness.stepUntil([&] { return c.connectionState() == ConnectionState::Disconnected; }, 30));
  EXPECT_TRUE(probes[0]->saw("disconnected client request"));

  // Nobody at the address: connecting fails.
  Device& lost = addDevice("nowhere");
  net_(lost).connectUsingSettings("v2.7.7");
  ASSERT_TRUE(harness.stepUntil([&] { return net_(lost).connectionState() == ConnectionState::Disconnected; }, 60));
  EXPECT_TRUE(probes.back()->saw("failed connect failed"));

  // A working connection that breaks in a room: the seat is held, the client takes it back on a
  // new connection and stays in its room all along.
  const int actor = net_(b).localPlayer().actorNumber();
  // Breaks the connection without a goodbye, unlike disconnect(), so the client has to notice the
  // loss by itself.
  net.cut(*transports[&b]);
  harness.step(2);
  EXPECT_TRUE(net_(b).isReconnecting());
  EXPECT_TRUE(net_(b).inRoom());
  ASSERT_TRUE(harness.stepUntil([&] { return !net_(b).isReconnecting(); }, 120));
  EXPECT_TRUE(net_(b).inRoom());
  EXPECT_EQ(net_(b).localPlayer().actorNumber(), actor);
  // The interruption must stay invisible to game code: neither a disconnect nor a departure is
  // reported.
  EXPECT_FALSE(probes[1]->saw("disconnected connection lost"));
  EXPECT_FALSE(probes[1]->saw("left"));
  // One that breaks in the lobby is lost.
  net_(b).leaveRoom();
  ASSERT_TRUE(harness.stepUntil([&] { return net_(b).inLobby(); }, 60));
  // After the reconnection the map holds the newer transport, so this cuts the connection in use
  // and not the dead one.
  net.cut(*transports[&b]);
  ASSERT_TRUE(harness.stepUntil([&] { return !net_(b).isConnected(); }, 30));
  EXPECT_TRUE(probes[1]->saw("disconnected connection lost"));
  EXPECT_EQ(net_(b).currentRoom(), nullptr);
}

TEST_F(ServiceClient, RoomMembershipMasterAndNotificationOrder) {
  Device& a = joined(" A ");
  Device& b = joined(" B ");
  harness.step(5);
  NetworkClient& ca = net_(a);
  NetworkClient& cb = net_(b);
  // The full list is compared, so a repeated or stray notification fails too. A player's own
  // arrival is reported as "joined", never as "entered".
  EXPECT_EQ(probes[0]->events, (std::vector<std::string>{"connected", "lobby", "list 0", "created", "joined", "entered 2"}));
  EXPECT_FALSE(probes[1]->saw("created"));
  const NetRoom* room = cb.currentRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name(), "Room");
  EXPECT_EQ(room->playerCount(), 2);
  EXPECT_EQ(room->maxPlayers(), 8);
  EXPECT_EQ(room->customProperties().getString("GameMode"), "NORMAL");
  ASSERT_EQ(room->players().size(), 2u);
  EXPECT_EQ(room->players()[0]->nickName(), " A ");
  EXPECT_TRUE(room->players()[0]->isMasterClient());
  EXPECT_EQ(cb.localPlayer().actorNumber(), 2);
  EXPECT_EQ(cb.localPlayer().nickName(), " B ");
  EXPECT_TRUE(cb.localPlayer().isLocal());
  EXPECT_TRUE(ca.isMasterClient());
  EXPECT_FALSE(cb.isMasterClient());

  // A third device joins; the master leaves; the lowest remaining actor takes over.
  Device& c = joined(" C ");
  ca.leaveRoom();
  ASSERT_TRUE(harness.stepUntil([&] { return probes[0]->saw("left"); }, 60));
  harness.step(5);
  EXPECT_TRUE(ca.inLobby());
  EXPECT_EQ(ca.currentRoom(), nullptr);
  // Outside a room the local player has no seat, which is shown as -1.
  EXPECT_EQ(ca.localPlayer().actorNumber(), -1);
  EXPECT_TRUE(cb.isMasterClient());
  EXPECT_EQ(net_(c).masterClient()->actorNumber(), 2);
  auto& ev = probes[2]->events;
  auto left = std::find(ev.begin(), ev.end(), "player left 1");
  ASSERT_NE(left, ev.end());
  // The departure is reported directly before the new master, so a handler for the switch already
  // knows that the old master is gone.
  EXPECT_EQ(*(left + 1), "master 2");
  // Room properties belong to the room and outlast the player who created it.
  EXPECT_EQ(net_(c).currentRoom()->customProperties().getString("MapName"), "Dust");

  // A full room refuses with the service's code.
  Device& d = addDevice();
  net_(d).connectUsingSettings("v2.7.7");
  ASSERT_TRUE(harness.stepUntil([&] { return net_(d).inLobby(); }, 60));
  RoomOptions two = options(2);
  net_(d).joinOrCreateRoom("Room", two);  // exists with 8 places, 2 taken: joins
  ASSERT_TRUE(harness.stepUntil([&] { return net_(d).inRoom(); }, 60));
  Device& e = addDevice();
  net_(e).connectUsingSettings("v2.7.7");
  ASSERT_TRUE(harness.stepUntil([&] { return net_(e).inLobby(); }, 60));
  // No room named "Bad" exists, so this is a creation, and the refusal arrives as a failed
  // creation with a code and not as a failed join.
  net_(e).joinOrCreateRoom("Bad", options(20));
  ASSERT_TRUE(harness.stepUntil([&] { return probes.back()->saw("create failed 4"); }, 60));
}

TEST_F(ServiceClient, PropertiesMergeTypedValuesAndReachEveryoneInOrder) {
  Device& a = joined(" A ");
  Device& b = joined(" B ");
  harness.step(5);
  NetworkClient& ca = net_(a);
  NetworkClient& cb = net_(b);
  // Covers many value types in one write, so each has to survive the trip through the service.
  Properties first{{"GameStatus", 0}, {"ReferenceTime", 12.5f}, {"C4Who", std::string("")},
                   {"WinningPlayer", NetPlayerRef{2}}, {"Spawn", Vec3{1, 2, 3}}, {"Aim", Quat{0, 0, 0, 1}},
                   {"Flag", true}};
  first.set("RandomA", std::vector<int>(8, 0));
  ca.setRoomProperties(first);
  // B is not the master but may write its own player's properties.
  cb.setPlayerProperties(cb.localPlayer(), {{"Team", 2}, {"PlayerHP", -1}});
  // An empty value deletes its key; keys that are not named keep their values.
  ca.setRoomProperties({{"GameStatus", 1}, {"WinningPlayer", std::monostate{}}});
  harness.step(10);
  // The writer's own copy is checked as well, since both must end in the same state.
  for (NetworkClient* c : {&ca, &cb}) {
    const Properties& p = c->currentRoom()->customProperties();
    EXPECT_EQ(p.getInt("GameStatus"), 1);
    EXPECT_FLOAT_EQ(p.getFloat("ReferenceTime"), 12.5f);
    EXPECT_FALSE(p.has("WinningPlayer"));
    // std::get throws if the value came back as another type, so this checks type and value
    // together.
    EXPECT_EQ(std::get<Vec3>(*p.find("Spawn")), (Vec3{1, 2, 3}));
    EXPECT_EQ(std::get<std::vector<int>>(*p.find("RandomA")).size(), 8u);
    EXPECT_TRUE(p.getBool("Flag"));
    // Set when the room was created and untouched since, which shows that writes merge and do not
    // replace.
    EXPECT_EQ(p.getString("MapName"), "Dust");
    EXPECT_EQ(c->currentRoom()->player(2)->customProperties().getInt("Team"), 2);
  }
  // The writer hears its own write; both hear the same order with the changed keys only.
  auto tail = [](const Probe* p) {
    // Keeps only property events. Searching backwards from position 0 can match only at the start
    // of the line, so it acts as a prefix test.
    std::vector<std::string> out;
    for (auto& e : p->events)
      if (e.rfind("room props", 0) == 0 || e.rfind("player props", 0) == 0) out.push_back(e);
    return out;
  };
  EXPECT_EQ(tail(probes[0]), tail(probes[1]));
  // Two room writes and one player write make three events, of which two are room changes.
  EXPECT_EQ(tail(probes[0]).size(), 3u);
  EXPECT_EQ(probes[0]->roomChanges.size(), 2u);
  // A deleted key counts as changed and is listed with the others.
  EXPECT_TRUE(probes[0]->saw("room props GameStatus WinningPlayer"));
  EXPECT_EQ(probes[0]->roomChanges.back().getInt("GameStatus"), 1);

  // Refused writes change nothing anywhere: B is not the master.
  cb.setRoomProperties({{"GameStatus", 2}});
  cb.setPlayerProperties(1, {{"Team", 1}});
  harness.step(10);
  EXPECT_EQ(ca.currentRoom()->customProperties().getInt("GameStatus"), 1);
  EXPECT_FALSE(ca.currentRoom()->player(1)->customProperties().has("Team"));
  EXPECT_EQ(server.stats().dropped_(service::DropReason::Unauthorized), 2u);
}

TEST_F(ServiceClient, RemoteCallsToAllAndOthersCarryTheStampedSender) {
  Device& a = joined(" A ");
  Device& b = joined(" B ");
  std::vector<std::string> got[2];
  Device* ds[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    // These objects are made by hand on each device, and only the shared view id 100 links them.
    // Without the same id the calls would find no partner.
    auto& obj = ds[i]->createObject("RoomController");
    auto& v = obj.addComponent<NetworkView>();
    v.setViewId(100);
    // The index is captured by value, because the handler runs long after the loop has ended. The
    // first argument, the name the caller claims, is deliberately left out of the record.
    v.addRpc("SendChatRemote", [&got, i](const RpcArgs& args, const RpcInfo& info) {
      got[i].push_back(std::get<std::string>(args.at(1)) + "@" + std::to_string(info.senderActor) +
                       (info.sender ? info.sender->nickName() : "?"));
    });
  }
  NetworkView* va = net_(a).view(100);
  NetworkView* vb = net_(b).view(100);
  ASSERT_TRUE(va && vb);
  EXPECT_TRUE(va->isMine());  // a scene view belongs to the master
  EXPECT_FALSE(vb->isMine());
  // All includes the caller, so A's own handler runs too.
  va->rpc("SendChatRemote", RpcTarget::All, {std::string(" A "), std::string("hi"), 1, false});
  // B claims to be " X ", yet the record reads "yo@2 B ": the sender comes from the service and
  // not from the arguments.
  vb->rpc("SendChatRemote", RpcTarget::All, {std::string(" X "), std::string("yo"), 2, false});
  // Others leaves out the caller, so this line turns up in A's list only.
  vb->rpc("SendChatRemote", RpcTarget::Others, {std::string(" B "), std::string("psst"), 2, false});
  vb->rpc("NoSuchCall", RpcTarget::All);
  harness.step(10);
  EXPECT_EQ(got[0], (std::vector<std::string>{"hi@1 A ", "yo@2 B ", "psst@2 B "}));
  EXPECT_EQ(got[1], (std::vector<std::string>{"hi@1 A ", "yo@2 B "}));
  // An unknown call is logged on the receiving device and does not disturb the calls around it.
  EXPECT_TRUE(a.log().contains("RPC method 'NoSuchCall' not found on view 100"));
}

TEST_F(ServiceClient, InstantiationStreamsLateJoinersAndCleanUp) {
  Device& a = joined(" A ");
  Device& b = joined(" B ");
  NetworkClient& ca = net_(a);
  // The owner gets its object back at once; the other devices build their copies when the message
  // arrives in later steps.
  GameObject* mine = ca.instantiate("Player", {1, 0, 0}, Quat::identity());
  ASSERT_NE(mine, nullptr);
  auto* view = mine->getComponent<NetworkView>();
  EXPECT_EQ(view->viewId(), 1001);
  EXPECT_TRUE(view->isMine());
  harness.step(5);
  GameObject* copy = b.find("Player(Clone)");
  ASSERT_NE(copy, nullptr);
  auto* copyView = copy->getComponent<NetworkView>();
  // The copy must carry the owner's view id, or streams and calls for it would not find it.
  EXPECT_EQ(copyView->viewId(), 1001);
  EXPECT_EQ(copyView->ownerActorNumber(), 1);
  EXPECT_FALSE(copyView->isMine());
  EXPECT_EQ(copyView->owner()->nickName(), " A ");

  // The owner's stream reaches the copy at the send rate, stamped with the owner.
  auto* mover = mine->getComponent<Mover>();
  auto* remote = copy->getComponent<Mover>();
  mover->position = {5, 6, 7};
  harness.stepSeconds(1.0);
  EXPECT_EQ(remote->position, (Vec3{5, 6, 7}));
  EXPECT_EQ(remote->lastSender, 1);
  // About 20 updates in one second of stepped time. The margin also covers the few that arrived
  // during the five steps before it.
  EXPECT_NEAR(remote->reads, 20, 3);
  // Streams run from owner to copies only, so the owner never reads its own.
  EXPECT_EQ(mover->reads, 0);

  // Remote calls to an instantiated object.
  copyView->rpc("Hit", RpcTarget::All, {3});
  harness.step(10);
  EXPECT_EQ(mover->hits, (std::vector<int>{302}));
  EXPECT_EQ(remote->hits, (std::vector<int>{302}));

  // A late joiner gets the object; the owner leaving removes it everywhere.
  Device& c = joined(" C ");
  harness.step(5);
  ASSERT_NE(c.find("Player(Clone)"), nullptr);
  ca.leaveRoom();
  harness.step(10);
  EXPECT_EQ(b.find("Player(Clone)"), nullptr);
  EXPECT_EQ(c.find("Player(Clone)"), nullptr);
  EXPECT_EQ(a.find("Player(Clone)"), nullptr);  // the leaver's own copy goes too

  // Network destroy of one's own object.
  GameObject* again = net_(b).instantiate("Player", {}, Quat::identity());
  harness.step(5);
  ASSERT_NE(c.find("Player(Clone)"), nullptr);
  // C neither owns the object nor is master, since B took over when A left. The refusal has no
  // effect: the object is still there for B to destroy.
  EXPECT_FALSE(net_(c).destroy(c.find("Player(Clone)")));  // not C's
  EXPECT_TRUE(net_(b).destroy(again));
  harness.step(5);
  EXPECT_EQ(c.find("Player(Clone)"), nullptr);
  EXPECT_EQ(b.find("Player(Clone)"), nullptr);
}

TEST_F(ServiceClient, PausedMessagesQueueAndArriveInOrderOnResume) {
  Device& a = joined(" A ");
  Device& b = joined(" B ");
  harness.step(5);
  auto& obj = b.createObject("RoomController");
  auto& v = obj.addComponent<NetworkView>();
  v.setViewId(100);
  std::vector<int> calls;
  v.addRpc("N", [&](const RpcArgs& args, const RpcInfo&) { calls.push_back(std::get<int>(args[0])); });
  auto& av = a.createObject("RoomController").addComponent<NetworkView>();
  av.setViewId(100);

  NetworkClient& cb = net_(b);
  // Pausing holds messages back and does not drop them, as a game needs while it loads a level.
  cb.setMessageQueueRunning(false);
  std::size_t before = probes[1]->events.size();
  for (int i = 0; i < 5; ++i) {
    // Sent to Others because A's view has no handler for this call.
    av.rpc("N", RpcTarget::Others, {i});
    net_(a).setRoomProperties({{"Step", i}});
  }
  harness.step(20);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(probes[1]->events.size(), before);
  // Five calls and five property changes, one of each per round.
  EXPECT_EQ(cb.queuedMessages(), 10u);
  // The room state is held back along with the notifications, so code never sees a value before
  // hearing of its change.
  EXPECT_FALSE(cb.currentRoom()->customProperties().has("Step"));

  cb.setMessageQueueRunning(true);
  // One step works off the whole queue.
  harness.step(1);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(cb.currentRoom()->customProperties().getInt("Step"), 4);
  // Each change is delivered separately and in order, starting with 0; they are not merged into
  // the final value 4.
  EXPECT_EQ(probes[1]->roomChanges.size(), 5u);
  EXPECT_EQ(probes[1]->roomChanges.front().getInt("Step"), 0);
}

TEST_F(ServiceClient, SharedClockAgreesAcrossDevicesDespiteLatency) {
  // Set before anyone connects, so joining and clock agreement both happen under these conditions.
  net.setConditions({0.03, 0.004, 0.0});
  Device& a = joined(" A ");
  harness.stepSeconds(0.7);  // devices start at different local times
  Device& b = joined(" B ");
  harness.stepSeconds(3.0);
  double ta = net_(a).time();
  double tb = net_(b).time();
  EXPECT_NEAR(ta, tb, 0.01);
  // The round trip is above 50 ms, so one way takes roughly 25 ms or more. A client that used the
  // service's time without allowing for the journey would miss this 20 ms margin.
  EXPECT_NEAR(ta, net.now(), 0.02);
  EXPECT_GT(net_(a).ping(), 50);
  EXPECT_LT(net_(a).ping(), 110);
}

}  // namespace
}  // namespace sf

namespace sf {
namespace {

// The embedded service (what a game client hosts on a local port) and a device over real ENet.
TEST(EmbeddedService, DeviceJoinsOverEnetOnLoopback) {
  service::HostOptions o;
  // Loopback only, so the test needs no outside network.
  o.network.bindAddress = "127.0.0.1";
  std::string error;
  auto host = service::ServerHost::start(o, &error);
  ASSERT_TRUE(host) << error;
  Harness harness(1.0 / 60.0, 3);
  NetworkSettings settings;
  // Taken from the running host, so the client reaches it on whichever port it actually uses.
  settings.port = host->port();
  Device& d = harness.addDevice();
  auto& net = d.addSystem<NetworkClient>(d, enetTransportFactory(), settings);
  net.connectUsingSettings("v2.7.7");
  net.setNickName(" Solo ");
  auto waitFor = [&](const std::function<bool()>& done) {
    // Real sockets: frames are stepped with a short real pause, up to a generous deadline.
    for (int i = 0; i < 2000 && !done(); ++i) {
      harness.step();
      // The host is not stepped by the harness and needs real time to answer. With 2000 rounds of
      // at least 2 ms, the wait gives up after four seconds or more.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more, so that a result of the very last step still counts.
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return net.inLobby(); }));
  RoomOptions ro;
  ro.maxPlayers = 4;
  net.joinOrCreateRoom("Local", ro);
  ASSERT_TRUE(waitFor([&] { return net.inRoom(); }));
  EXPECT_EQ(net.localPlayer().nickName(), " Solo ");
  EXPECT_TRUE(net.isMasterClient());
  net.setRoomProperties({{"GameStatus", 0}});
  // The write is complete only when it shows up in the client's own copy of the room, so it is
  // awaited and not read at once.
  ASSERT_TRUE(waitFor([&] { return net.currentRoom()->customProperties().has("GameStatus"); }));
  EXPECT_TRUE(waitFor([&] { return net.ping() >= 0; }));
  host->stop();
  EXPECT_TRUE(waitFor([&] { return net.connectionState() == ConnectionState::Disconnected; }));
  // A stopped service is told apart from a broken connection: the client ends up disconnected even
  // though it was in a room, where a mere break would make it try to reconnect.
  EXPECT_EQ(net.lastDisconnectCause(), DisconnectCause::ServerShutdown);
}

}  // namespace
}  // namespace sf
