#pragma once
// The room service client of one device: connection, lobby, rooms, properties, remote calls,
// state streams, network instantiation and the shared clock.
//
// `NetworkClient` is a device system: add it with device.addSystem<NetworkClient>(device, ...)
// and reach it with device.system<NetworkClient>(). It reads the transport in the device's
// network phase and hands the service's messages to the device's behaviours there, in the order
// the service sent them: a behaviour receives them by also deriving from `NetworkCallbacks`.
// Pausing the message queue (setMessageQueueRunning(false)) holds them back; resuming delivers
// the held messages, in order, in the next network phase. Writes, remote calls and
// instantiations are sent at the latest at the end of the frame; state streams are written at
// the send rate at the end of the frame.
//
// Nothing is applied locally before the service confirms it: a property write, a remote call to
// all, a join — each takes effect when its notification comes back, so every device sees the
// same order. The exceptions are the caller's own instantiations and destructions, which take
// effect at once (the service relays them to the others).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/math/math.h"
#include "service/held_seat.h"
#include "service/protocol.h"
#include "service/stream_delta.h"
#include "service/transport.h"

namespace sf {

static_assert(sizeof(int) == 4, "property ints are 32-bit");

// A reference to a network player of the room, by actor number; actorNumber 0 is none.
struct NetPlayerRef {
  int actorNumber = 0;
  bool operator==(const NetPlayerRef&) const = default;
};

// A property or argument value. std::monostate is "none"; writing none removes a property.
using NetValue = std::variant<std::monostate, int, float, std::string, bool, std::vector<int>, Vec3, Quat, NetPlayerRef>;

// A table of named values (a property table, or the changed keys of a notification).
class Properties {
 public:
  Properties() = default;
  Properties(std::initializer_list<std::pair<const std::string, NetValue>> init) : values_(init) {}

  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  const NetValue* find(std::string_view key) const;
  // Typed reads with a fallback for an absent key or another type. getFloat also reads an int.
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.0f) const;
  std::string getString(std::string_view key, std::string fallback = {}) const;
  bool getBool(std::string_view key, bool fallback = false) const;
  NetPlayerRef getPlayer(std::string_view key) const;
  // A write of none (std::monostate) removes the key when the service applies it.
  void set(std::string key, NetValue value) { values_[std::move(key)] = std::move(value); }
  void erase(std::string_view key);
  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }
  bool operator==(const Properties&) const = default;

 private:
  std::map<std::string, NetValue, std::less<>> values_;
};

enum class ConnectionState { Disconnected, Connecting, Connected, Disconnecting };
const char* connectionStateName(ConnectionState s);

enum class DisconnectCause {
  None,
  ClientRequest,     // disconnect() was called
  ConnectFailed,     // no answer, or the address could not be reached
  ConnectionLost,    // the transport gave up on a working connection
  ProtocolMismatch,  // the service speaks another protocol version
  ServerFull,
  Kicked,            // the service cut this client off (flooding, malformed data)
  ServerShutdown,
};
const char* disconnectCauseName(DisconnectCause c);

enum class RpcTarget { All, Others };

class NetworkClient;
class NetworkView;

class NetPlayer {
 public:
  int actorNumber() const { return actor_; }
  const std::string& nickName() const { return nick_; }
  const Properties& customProperties() const { return props_; }
  // Changes with every change of customProperties() and never repeats on one client (not
  // across players, rooms or connections either): a reader may keep what it derived from the
  // properties together with this number and derive again only when it differs.
  std::uint64_t propertiesStamp() const { return propsStamp_; }
  bool isMasterClient() const { return isMaster_; }
  bool isLocal() const { return isLocal_; }
  // His connection dropped and the service holds his seat while he reconnects.
  bool isReconnecting() const { return reconnecting_; }

 private:
  friend class NetworkClient;
  friend class NetRoom;
  bool reconnecting_ = false;
  int actor_ = -1;
  std::string nick_;
  Properties props_;
  std::uint64_t propsStamp_ = 0;
  bool isMaster_ = false;
  bool isLocal_ = false;
};

struct RoomOptions {
  bool isOpen = true;
  bool isVisible = true;
  // The service destroys a leaving player's instantiated objects.
  bool cleanupCacheOnLeave = true;
  int maxPlayers = 8;  // 2..14
  Properties customRoomProperties;
  std::vector<std::string> customRoomPropertiesForLobby;
};

// One entry of the lobby's room list.
struct RoomInfo {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
  Properties customProperties;  // the lobby-visible keys that are set
};

class NetRoom {
 public:
  const std::string& name() const { return name_; }
  int playerCount() const { return static_cast<int>(players_.size()); }
  int maxPlayers() const { return maxPlayers_; }
  bool isOpen() const { return isOpen_; }
  bool isVisible() const { return isVisible_; }
  const Properties& customProperties() const { return props_; }
  // In the service's order (join order).
  std::vector<const NetPlayer*> players() const;
  const NetPlayer* player(int actorNumber) const;
  int masterClientId() const { return master_; }
  const NetPlayer* masterClient() const { return player(master_); }

 private:
  friend class NetworkClient;
  NetPlayer* mutablePlayer(int actorNumber);
  std::string name_;
  int maxPlayers_ = 0;
  bool isOpen_ = true, isVisible_ = true;
  Properties props_;
  std::vector<std::unique_ptr<NetPlayer>> players_;
  int master_ = 0;
};

// Service notifications; a behaviour that also derives from this receives them.
class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  virtual void onConnectedToMaster() {}
  virtual void onConnectedToLobby() {}
  virtual void onRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  // Connecting failed (never connected).
  virtual void onConnectionFailed(DisconnectCause /*cause*/) {}
  // A working connection ended (by request, loss, or the service).
  virtual void onDisconnected(DisconnectCause /*cause*/) {}
  virtual void onCreatedRoom() {}
  virtual void onJoinedRoom() {}
  virtual void onCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void onJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void onLeftRoom() {}
  virtual void onPlayerEntered(const NetPlayer& /*player*/) {}
  // The player is no longer in the room's list.
  virtual void onPlayerLeft(const NetPlayer& /*player*/) {}
  virtual void onMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
  virtual void onRoomPropertiesChanged(const Properties& /*changed*/) {}
  virtual void onPlayerPropertiesChanged(const NetPlayer& /*player*/, const Properties& /*changed*/) {}
};

using RpcArgs = std::vector<NetValue>;
struct RpcInfo {
  int senderActor = 0;             // stamped by the service
  const NetPlayer* sender = nullptr;  // null when the sender has left meanwhile
};
using RpcHandler = std::function<void(const RpcArgs& args, const RpcInfo& info)>;

// Values of one state-stream update, written and read in the same order.
class StreamWriter {
 public:
  // Builds the value in place (int, float, std::string, bool, std::vector<int>, Vec3, Quat, NetPlayerRef).
  template <class T>
  void send(T&& v) {
    values_.emplace_back(std::forward<T>(v));
  }
  std::size_t count() const { return values_.size(); }
  std::vector<NetValue>& values() { return values_; }

 private:
  std::vector<NetValue> values_;
};
class StreamReader {
 public:
  explicit StreamReader(const std::vector<NetValue>& values) : values_(values) {}
  // The next value, or none past the end.
  const NetValue& receiveNext();
  std::size_t remaining() const { return values_.size() - pos_; }
  // Typed reads with a fallback when the next value has another type.
  int nextInt(int fallback = 0);
  float nextFloat(float fallback = 0.0f);
  bool nextBool(bool fallback = false);
  Vec3 nextVec3(Vec3 fallback = {});
  Quat nextQuat(Quat fallback = Quat::identity());

 private:
  const std::vector<NetValue>& values_;
  std::size_t pos_ = 0;
  NetValue none_;
};
struct StreamInfo {
  int senderActor = 0;               // stamped by the service
  const NetPlayer* sender = nullptr;
  double sentServerTime = 0;         // the sender's shared clock when it wrote the update
};
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void onStreamWrite(StreamWriter& stream) = 0;
  virtual void onStreamRead(StreamReader& stream, const StreamInfo& info) = 0;
};

enum class ViewSynchronization { Off, Reliable, Unreliable };

// The network identity of a scene object. Scene objects take a fixed identity (1..999, for
// example the match controller's 100) with setViewId; network-instantiated objects receive
// theirs from the instantiation. Put it first on a template's root so the other components see
// their identity in onAwake already.
class NetworkView : public Component {
 public:
  int viewId() const { return viewId_; }
  // A fixed identity for a scene object (1..999); out-of-range ids are refused with a log line.
  void setViewId(int id);
  bool isSceneView() const { return service::isSceneViewId(viewId_); }
  // The owner's actor number; 0 for a scene view (the room owns it, the master acts for it).
  int ownerActorNumber() const { return owner_; }
  const NetPlayer* owner() const;
  // True on the owner's device; a scene view is the master client's (or anyone's outside a room).
  bool isMine() const;
  const std::string& instantiationTemplate() const { return template_; }
  int group() const { return group_; }

  ViewSynchronization synchronization() const { return sync_; }
  void setSynchronization(ViewSynchronization s) { sync_ = s; }
  void setObserver(StreamObserver* observer) { observer_ = observer; }
  StreamObserver* observer() const { return observer_; }

  void addRpc(std::string name, RpcHandler handler) { rpcs_[std::move(name)] = std::move(handler); }
  void removeRpc(std::string_view name);
  bool hasRpc(std::string_view name) const { return rpcs_.find(name) != rpcs_.end(); }
  // Sends a remote call by name to this identity on every device of the room (All, the sender
  // included, in the service's order) or on the others.
  void rpc(std::string_view name, RpcTarget target, RpcArgs args = {});

 protected:
  void onAwake() override;
  void onDestroy() override;

 private:
  friend class NetworkClient;
  NetworkClient* client() const;
  int viewId_ = 0;
  int owner_ = 0;
  std::string template_;
  int group_ = 0;
  ViewSynchronization sync_ = ViewSynchronization::Reliable;
  StreamObserver* observer_ = nullptr;
  std::map<std::string, RpcHandler, std::less<>> rpcs_;
  std::uint32_t streamSeq_ = 0;       // last sent
  std::uint32_t lastReceivedSeq_ = 0;  // last applied (16 bits, as it travels)
  int lastStreamSender_ = 0;          // a new master streams a scene view from its own sequence
  service::StreamDeltaWriter streamOut_;  // keyframes and deltas (service/stream_delta.h)
  service::StreamDeltaReader streamIn_;
  bool registered_ = false;
};

struct NetworkSettings {
  std::string serverAddress = "127.0.0.1";
  std::uint16_t port = 5055;
  std::string preferredRegion = "eu";
  // How long a connection survives without an answer (for example while the app is in the background).
  float backgroundTimeout = 45.0f;
  double connectTimeout = 10.0;
  // In a room: nothing heard for this long means the link is lost; the client then reconnects
  // and takes its seat back (the service holds it seatHold seconds), one attempt at a time: an
  // attempt not welcomed within rejoinAttemptTimeout is replaced, one that asked for the seat
  // waits for the answer.
  double linkSilence = 3.0;
  double seatHold = 60.0;
  double rejoinAttemptTimeout = 3.0;
  int sendRate = 20;  // state-stream updates per second
};

using TransportFactory = std::function<std::unique_ptr<service::ClientTransport>(const NetworkSettings&)>;
// The real transport: ENet to settings.serverAddress:settings.port.
TransportFactory enetTransportFactory();

class NetworkClient : public DeviceSystem {
 public:
  // `clock` gives the local seconds the shared clock is built on (default: the device's
  // unscaled time, which is what a stepped test wants; a real client passes a monotonic clock).
  explicit NetworkClient(Device& device, TransportFactory factory = enetTransportFactory(), NetworkSettings settings = {},
                         std::function<double()> clock = {});
  ~NetworkClient() override;

  NetworkSettings& settings() { return settings_; }
  // The transport the next connect uses (the offline training's in-process service); returns
  // the one it replaces. The connection in use, if any, keeps its transport.
  TransportFactory swapTransportFactory(TransportFactory factory) {
    std::swap(factory_, factory);
    return factory;
  }
  void setPreferredRegion(std::string region) { settings_.preferredRegion = std::move(region); }
  void setBackgroundTimeout(float seconds) { settings_.backgroundTimeout = seconds; }

  ConnectionState connectionState() const { return state_; }
  bool isConnected() const { return state_ == ConnectionState::Connected; }
  bool inLobby() const { return isConnected() && inLobby_; }
  bool inRoom() const { return isConnected() && room_ != nullptr; }
  const std::string& gameVersion() const { return gameVersion_; }
  DisconnectCause lastDisconnectCause() const { return lastCause_; }
  // The link was lost in a room and the client is getting its seat back: the room and the local
  // player stay as they were, writes wait and go out once the seat is back. Given up after
  // settings().seatHold seconds (onDisconnected with ConnectionLost); a seat the service no longer
  // holds ends in onLeftRoom, in the lobby.
  bool isReconnecting() const { return resume_.active; }

  // Connects with the stored settings; the client enters the lobby by itself. False when not disconnected.
  bool connectUsingSettings(std::string gameVersion);
  void disconnect();

  const std::vector<RoomInfo>& roomList() const { return roomList_; }
  int countOfPlayers() const { return playersOnline_; }
  int countOfRooms() const { return roomsOnServer_; }

  void setNickName(std::string nick);
  const std::string& nickName() const { return nick_; }

  // Joins the named room, creating it with the options when it does not exist. The answer is
  // onJoinedRoom (after onCreatedRoom for a new room), onJoinRoomFailed or onCreateRoomFailed.
  bool joinOrCreateRoom(std::string roomName, const RoomOptions& options);
  bool leaveRoom();
  // Master client only: whether the room takes joiners and shows in the list.
  bool setRoomOpen(bool isOpen, bool isVisible);
  // Master client only: the service removes the player from the room for good.
  bool kickPlayer(int actorNumber);

  const NetRoom* currentRoom() const { return room_.get(); }
  // The local player; outside a room its actor number is -1.
  const NetPlayer& localPlayer() const;
  // localPlayer().actorNumber(), without looking the player up.
  int localActorNumber() const { return local_.actor_; }
  bool isMasterClient() const { return room_ && room_->master_ == local_.actor_; }
  const NetPlayer* masterClient() const { return room_ ? room_->masterClient() : nullptr; }

  // Partial writes: only the named keys; the service merges them and notifies everyone, the
  // writer included. False when not in a room or a value breaks the protocol's limits.
  bool setRoomProperties(const Properties& changes);
  bool setPlayerProperties(const NetPlayer& player, const Properties& changes);
  bool setPlayerProperties(int actorNumber, const Properties& changes);

  bool rpc(const NetworkView& view, std::string_view name, RpcTarget target, const RpcArgs& args);

  // Creates the template (from the device's registry) here at once and on every other device of
  // the room, now and for players who join later. nullptr when not in a room or the template is unknown.
  GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation, int group = 0);
  // Destroys an object created by this client's instantiate, here and on the other devices.
  bool destroy(GameObject* object);

  // The shared clock, in seconds: the same on every device of the service to a few milliseconds.
  double time() const;
  // Round-trip time to the service in milliseconds (-1 before the first measurement).
  int ping() const { return ping_; }
  // The link as the net graph shows it, measured over the last few seconds.
  struct NetStats {
    int ping = -1;        // ms, as ping()
    float jitter = 0;     // ms, mean change between consecutive round trips
    float lossUp = 0;     // 0..1, pings sent that the service did not receive
    float lossDown = 0;   // 0..1, answers the service sent that did not arrive
    float tickRate = 0;   // state-stream updates a second from the room's busiest stream
  };
  NetStats netStats() const;

  void setMessageQueueRunning(bool running) { queueRunning_ = running; }
  bool isMessageQueueRunning() const { return queueRunning_; }
  std::size_t queuedMessages() const { return queue_.size(); }

  int sendRate() const { return settings_.sendRate; }
  void setSendRate(int perSecond) { settings_.sendRate = perSecond < 1 ? 1 : perSecond; }

  NetworkView* view(int viewId) const;
  // Sees every remote call this device handles (after the master check, before the handler)
  // and every call it sends to the others only, which never come back: (view, name, args,
  // sender's actor number). For logs; it must not send or destroy anything.
  using RpcWatcher = std::function<void(const NetworkView&, std::string_view, const RpcArgs&, int)>;
  void setRpcWatcher(RpcWatcher watcher) { rpcWatcher_ = std::move(watcher); }
  // Remote calls and instantiations refused on receipt (only the master may send them, or the
  // template is not one a member may create).
  std::uint64_t rejectedCalls() const { return rejectedCalls_; }

  // DeviceSystem
  void onNetwork() override;
  void onEndOfFrame() override;
  int order() const override { return -100; }

  // Internal, used by NetworkView.
  void registerView(NetworkView& view);
  void unregisterView(NetworkView& view);
  struct PendingInstantiation {
    int viewId = 0;
    int owner = 0;
    std::string templateName;
    int group = 0;
  };
  const PendingInstantiation* pendingInstantiation() const { return pending_.viewId ? &pending_ : nullptr; }

 private:
  void pollTransport();
  void handleImmediate(service::ServerMessage& m, bool& queued);
  void dispatch(service::ServerMessage& m);
  void apply(service::Joined& m);
  void apply(service::Instantiated& m);
  void apply(service::StreamEvent& m);
  void apply(service::RpcEvent& m);
  void finishDisconnect(DisconnectCause cause);
  // The service sent the join to another of its servers: connect there and join with the ticket.
  void followRedirect(const service::Redirect& r);
  void clearRoom();
  void sendMessage(const service::ClientMessage& m, service::Channel channel = service::Channel::Reliable);
  void flushOutgoing();
  void sendNow(const service::ClientMessage& m);
  void recordSent(std::span<const std::uint8_t> packet);
  bool mayResume() const;
  void startResume();
  void beginAttempt();
  void updateResume();
  void writeStreams();
  void sendPing();
  double localNow() const;
  template <class F>
  void notify(F&& f);

  Device& device_;
  TransportFactory factory_;
  NetworkSettings settings_;
  std::function<double()> clock_;
  std::unique_ptr<service::ClientTransport> transport_;
  ConnectionState state_ = ConnectionState::Disconnected;
  DisconnectCause lastCause_ = DisconnectCause::None;
  DisconnectCause refusedCause_ = DisconnectCause::None;
  bool welcomed_ = false;
  bool inLobby_ = false;
  bool joining_ = false;
  // Following a redirect: the join (as sent), the ticket, and how many redirects this join took.
  service::JoinOrCreate lastJoin_;
  std::optional<NetworkSettings> redirectedTo_;  // where the connection went after a redirect
  bool redirecting_ = false;
  bool transportSwapped_ = false;
  std::string redirectTicket_;
  int redirects_ = 0;
  double redirectStartedAt_ = 0;
  double connectStartedAt_ = 0;
  double disconnectStartedAt_ = 0;
  std::string gameVersion_;
  std::string nick_;

  std::vector<RoomInfo> roomList_;
  int playersOnline_ = 0;
  int roomsOnServer_ = 0;

  std::unique_ptr<NetRoom> room_;
  NetPlayer local_;
  std::uint64_t propsStamps_ = 0;  // the last NetPlayer::propertiesStamp given out
  std::map<int, NetworkView*> views_;
  std::vector<Ref<GameObject>> instantiated_;
  PendingInstantiation pending_;

  std::deque<service::ServerMessage> queue_;
  bool queueRunning_ = true;
  std::vector<std::uint8_t> out_[2];

  // Clock: offset of the service's clock from the local one, from the best recent ping.
  double clockOffset_ = 0;
  bool clockKnown_ = false;
  mutable double lastTime_ = 0;
  struct Sample {
    double rtt, offset;
  };
  std::deque<Sample> samples_;
  // Answers of the last seconds (sequence, pings the service had counted, arrival, round trip)
  // and arrivals of stream updates (time, view), for netStats.
  struct PongRecord {
    std::uint32_t seq, received;
    double at, rtt;
  };
  std::deque<PongRecord> pongs_;
  std::deque<std::pair<double, int>> streamArrivals_;
  std::vector<NetValue> streamValues_;  // the update being read, kept for its storage
  int ping_ = -1;
  std::uint32_t pingSeq_ = 0;
  int pingsSent_ = 0;
  double nextPingAt_ = 0;
  double nextStreamAt_ = 0;
  std::uint64_t rejectedCalls_ = 0;
  RpcWatcher rpcWatcher_;

  static constexpr std::size_t kWaitingBytes = 128 * 1024;   // writes that wait for a lost link
  static constexpr double kKeepSentSeconds = 8.0;            // reliable frames kept for a rejoin
  static constexpr std::size_t kKeepSentBytes = 64 * 1024;

  // Held seat: the token of the seat and its room, the reliable frames of this connection
  // (counted and, lately sent, kept) and when the service was last heard.
  std::string seatToken_, seatRoom_;
  service::SentFrames sent_;
  std::uint32_t reliableIn_ = 0;
  double lastHeardAt_ = 0;
  struct Resume {
    bool active = false;
    double since = 0;           // when the link was found lost
    double attemptAt = 0;       // when the running attempt started; 0: none
    double nextAttemptAt = 0;
    bool asked = false;         // Rejoin sent on this attempt
    std::uint32_t received = 0;  // reliable frames that arrived on the lost connection
    service::SentFrames sent;   // and what was sent on it
    std::string token, room;
  } resume_;
};

}  // namespace sf
