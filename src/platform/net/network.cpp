/*
 * Runs the client side of a room-based multiplayer session: it converts game values to wire
 * values, mirrors the room's players and properties, and turns incoming messages into callbacks,
 * RPC handler calls and objects. onNetwork() polls the transport; handshake, clock, redirect and
 * rejoin messages take effect at once in handleImmediate(), while the rest wait in queue_ for
 * dispatch(). Outgoing messages collect in out_, one buffer per channel, until flushOutgoing() or
 * a full batch sends them. Views are found by number in views_, which RPCs, streams and
 * destruction share. If the link drops in a room, startResume() keeps reconnecting until the seat
 * is regained, refused or seatHold has run out.
 */
#include "platform/net/network.h"

#include <algorithm>
#include <cmath>

#include "service/authority.h"
#include "service/codec.h"
#include "service/enet_transport.h"

namespace sf {

namespace svc = service;

// ---------------------------------------------------------------- values

namespace {

// Picks the wire type at compile time. The last branch catches whatever is not named above, the
// player reference, so a new kind of NetValue needs its own branch here and in fromWire().
svc::Value toWire(const NetValue& v) {
  return std::visit(
      [](const auto& x) -> svc::Value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
        else if constexpr (std::is_same_v<T, int>) return static_cast<std::int32_t>(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, std::string> || std::is_same_v<T, bool>) return x;
        else if constexpr (std::is_same_v<T, std::vector<int>>) return std::vector<std::int32_t>(x.begin(), x.end());
        else if constexpr (std::is_same_v<T, Vec3>) return svc::Vec3f{x.x, x.y, x.z};
        else if constexpr (std::is_same_v<T, Quat>) return svc::Quatf{x.x, x.y, x.z, x.w};
        else return svc::PlayerRef{x.actorNumber};
      },
      v);
}

NetValue fromWire(const svc::Value& v) {
  return std::visit(
      [](const auto& x) -> NetValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
        else if constexpr (std::is_same_v<T, std::int32_t>) return static_cast<int>(x);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, std::string> || std::is_same_v<T, bool>) return x;
        else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) return std::vector<int>(x.begin(), x.end());
        else if constexpr (std::is_same_v<T, svc::Vec3f>) return Vec3{x.x, x.y, x.z};
        else if constexpr (std::is_same_v<T, svc::Quatf>) return Quat{x.x, x.y, x.z, x.w};
        else return NetPlayerRef{x.actor};
      },
      v);
}

// None values are kept in the table, because in a partial write they are what tells the receiver
// to remove a key.
svc::Table toWire(const Properties& p) {
  svc::Table t;
  for (const auto& [k, v] : p) t.emplace_back(k, toWire(v));
  return t;
}

Properties fromWire(const svc::Table& t) {
  Properties p;
  for (const auto& [k, v] : t) p.set(k, fromWire(v));
  return p;
}

std::vector<svc::Value> toWire(const std::vector<NetValue>& vs) {
  std::vector<svc::Value> out;
  out.reserve(vs.size());
  for (const auto& v : vs) out.push_back(toWire(v));
  return out;
}

std::vector<NetValue> fromWire(const std::vector<svc::Value>& vs) {
  std::vector<NetValue> out;
  out.reserve(vs.size());
  for (const auto& v : vs) out.push_back(fromWire(v));
  return out;
}

// The same into a list kept for its storage.
void fromWireInto(const std::vector<svc::Value>& vs, std::vector<NetValue>& out) {
  out.clear();
  for (const auto& v : vs) out.push_back(fromWire(v));
}

// Applies a partial write: none removes the key.
void merge(Properties& into, const Properties& changes) {
  // Example: {a: none, b: 3} merged into {a: 1, c: 2} leaves {b: 3, c: 2}. Keys that the change
  // does not mention stay as they are.
  for (const auto& [k, v] : changes) {
    if (std::holds_alternative<std::monostate>(v)) {
      into.erase(k);
    } else {
      into.set(k, v);
    }
  }
}

DisconnectCause causeOf(svc::RefuseReason r) {
  switch (r) {
    case svc::RefuseReason::ProtocolMismatch: return DisconnectCause::ProtocolMismatch;
    case svc::RefuseReason::ServerFull: return DisconnectCause::ServerFull;
    case svc::RefuseReason::ShuttingDown: return DisconnectCause::ServerShutdown;
    // A reason without a case of its own, including a number cast to the enum from a transport
    // code, is reported as a kick.
    default: return DisconnectCause::Kicked;
  }
}

}  // namespace

// The pointer leads into the table itself, so it must not be used after that key is erased.
const NetValue* Properties::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}
// Strict about the type: a stored float gives the fallback, not a rounded number.
int Properties::getInt(std::string_view key, int fallback) const {
  auto* v = find(key);
  auto* i = v ? std::get_if<int>(v) : nullptr;
  return i ? *i : fallback;
}
// Unlike getInt(), this accepts the other number type, so a property written as the int 3 reads as
// 3.0. Ints beyond 2^24 may lose their last digits in the conversion.
float Properties::getFloat(std::string_view key, float fallback) const {
  auto* v = find(key);
  if (!v) return fallback;
  if (auto* f = std::get_if<float>(v)) return *f;
  if (auto* i = std::get_if<int>(v)) return static_cast<float>(*i);
  return fallback;
}
std::string Properties::getString(std::string_view key, std::string fallback) const {
  auto* v = find(key);
  auto* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : fallback;
}
bool Properties::getBool(std::string_view key, bool fallback) const {
  auto* v = find(key);
  auto* b = v ? std::get_if<bool>(v) : nullptr;
  return b ? *b : fallback;
}
// A missing key and a value of another type look the same to the caller: both give a
// default-constructed reference.
NetPlayerRef Properties::getPlayer(std::string_view key) const {
  auto* v = find(key);
  auto* p = v ? std::get_if<NetPlayerRef>(v) : nullptr;
  return p ? *p : NetPlayerRef{};
}
// Erasing goes through an iterator because the standard maps accept a string_view in erase() only
// from C++23. A key that is not there is ignored.
void Properties::erase(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

const char* connectionStateName(ConnectionState s) {
  switch (s) {
    case ConnectionState::Disconnected: return "disconnected";
    case ConnectionState::Connecting: return "connecting";
    case ConnectionState::Connected: return "connected";
    case ConnectionState::Disconnecting: return "disconnecting";
  }
  // Reached by a value that no case lists, such as a number cast to the enum.
  return "?";
}

const char* disconnectCauseName(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::None: return "none";
    case DisconnectCause::ClientRequest: return "client request";
    case DisconnectCause::ConnectFailed: return "connect failed";
    case DisconnectCause::ConnectionLost: return "connection lost";
    case DisconnectCause::ProtocolMismatch: return "protocol mismatch";
    case DisconnectCause::ServerFull: return "server full";
    case DisconnectCause::Kicked: return "kicked";
    case DisconnectCause::ServerShutdown: return "server shutdown";
  }
  return "?";
}

// ---------------------------------------------------------------- room, stream

std::vector<const NetPlayer*> NetRoom::players() const {
  // The list is a copy, but the pointers belong to the room. Players live in unique_ptrs, so the
  // pointers survive others joining; they dangle once that player leaves or the room is cleared.
  std::vector<const NetPlayer*> out;
  out.reserve(players_.size());
  for (const auto& p : players_) out.push_back(p.get());
  return out;
}

const NetPlayer* NetRoom::player(int actorNumber) const {
  for (const auto& p : players_)
    if (p->actor_ == actorNumber) return p.get();
  return nullptr;
}

NetPlayer* NetRoom::mutablePlayer(int actorNumber) {
  for (auto& p : players_)
    if (p->actor_ == actorNumber) return p.get();
  return nullptr;
}

// Past the end this returns the none value and does not advance, so a reader that expects more
// values than were sent gets its fallbacks instead of reading out of range.
const NetValue& StreamReader::receiveNext() { return pos_ < values_.size() ? values_[pos_++] : none_; }
// A value of the wrong type is still consumed. With a stream of "x", 5, the first nextInt(0) gives
// 0 and the second gives 5, so the reader stays in step with the order of writing.
int StreamReader::nextInt(int fallback) {
  auto* v = std::get_if<int>(&receiveNext());
  return v ? *v : fallback;
}
// No conversion from int here, unlike Properties::getFloat(): an observer must write a float to
// read one back.
float StreamReader::nextFloat(float fallback) {
  auto* v = std::get_if<float>(&receiveNext());
  return v ? *v : fallback;
}
bool StreamReader::nextBool(bool fallback) {
  auto* v = std::get_if<bool>(&receiveNext());
  return v ? *v : fallback;
}
Vec3 StreamReader::nextVec3(Vec3 fallback) {
  auto* v = std::get_if<Vec3>(&receiveNext());
  return v ? *v : fallback;
}
Quat StreamReader::nextQuat(Quat fallback) {
  auto* v = std::get_if<Quat>(&receiveNext());
  return v ? *v : fallback;
}

// ---------------------------------------------------------------- view

NetworkClient* NetworkView::client() const { return device().system<NetworkClient>(); }

void NetworkView::setViewId(int id) {
  if (!svc::isSceneViewId(id)) {
    device().log().error("NetworkView: fixed view id " + std::to_string(id) + " is outside 1.." +
                         std::to_string(svc::kMaxSceneViewId));
    return;
  }
  NetworkClient* c = client();
  // Must come before viewId_ changes, since unregisterView() looks the entry up under the id the
  // view has now.
  if (c && registered_) c->unregisterView(*this);
  viewId_ = id;
  // Zero stands for no owning player. A scene view belongs to whoever is master, which owner() and
  // isMine() work out when asked.
  owner_ = 0;
  lastReceivedSeq_ = 0;
  lastStreamSender_ = 0;  // the next update is taken whatever its number
  streamOut_.reset();
  streamIn_.reset();
  // If another view holds the id, registerView() logs it and this view keeps the number but stays
  // unregistered, so it receives no RPCs or streams.
  if (c) c->registerView(*this);
}

// Null outside a room, and also when the player who owned the view has left and is no longer in
// the list.
const NetPlayer* NetworkView::owner() const {
  NetworkClient* c = client();
  if (!c || !c->currentRoom()) return nullptr;
  return isSceneView() ? c->masterClient() : c->currentRoom()->player(owner_);
}

bool NetworkView::isMine() const {
  NetworkClient* c = client();
  // Outside a room, scene views and views without an owner count as ours, so code that asks
  // isMine() before acting also works offline.
  if (!c || !c->inRoom()) return isSceneView() || owner_ == 0;
  return isSceneView() ? c->isMasterClient() : owner_ == c->localActorNumber();
}

void NetworkView::removeRpc(std::string_view name) {
  auto it = rpcs_.find(name);
  if (it != rpcs_.end()) rpcs_.erase(it);
}

// The client's result is not passed on; without a client the call does nothing.
void NetworkView::rpc(std::string_view name, RpcTarget target, RpcArgs args) {
  if (NetworkClient* c = client()) c->rpc(*this, name, target, args);
}

void NetworkView::onAwake() {
  NetworkClient* c = client();
  if (!c) return;
  // While the client instantiates an object, its pending record carries the id and owner for the
  // view that wakes up inside that call. A view that already has an id, such as a fixed scene id,
  // keeps it.
  if (const auto* p = c->pendingInstantiation(); p && viewId_ == 0) {
    viewId_ = p->viewId;
    owner_ = p->owner;
    template_ = p->templateName;
    group_ = p->group;
  }
  if (viewId_ != 0 && !registered_) c->registerView(*this);
}

void NetworkView::onDestroy() {
  // Harmless after an earlier unregisterView(), which the client's own destroy paths call first:
  // the registered_ flag turns the second call into nothing.
  if (NetworkClient* c = client()) c->unregisterView(*this);
}

// ---------------------------------------------------------------- client

TransportFactory enetTransportFactory() {
  // The time-out goes from seconds to milliseconds with a floor of one second: 30 becomes 30000,
  // while 0.2 becomes 1000.
  return [](const NetworkSettings& s) {
    return svc::createEnetClient(
        {s.serverAddress, s.port, static_cast<int>(std::max(1.0f, s.backgroundTimeout) * 1000.0f)});
  };
}

NetworkClient::NetworkClient(Device& device, TransportFactory factory, NetworkSettings settings,
                             std::function<double()> clock)
    : device_(device), factory_(std::move(factory)), settings_(std::move(settings)), clock_(std::move(clock)) {}

NetworkClient::~NetworkClient() {
  // Closing the client is a goodbye (a quit gives the seat up), whatever its transport does when
  // it is destroyed: the in-memory one, like a lost link, says nothing.
  if (transport_ && welcomed_ && !resume_.active && state_ == ConnectionState::Connected) {
    // Messages still batched are handed over before the goodbye, since nothing can follow it on
    // this connection.
    flushOutgoing();
    transport_->disconnect();
    transport_->flush();
  }
}

// Every interval and deadline in the client is measured on this clock. An injected clock replaces
// the device's unscaled time, which lets a caller drive the time-outs itself.
double NetworkClient::localNow() const { return clock_ ? clock_() : device_.time().unscaledTimeAsDouble(); }

// Service time as estimated here. If the last result was 100.50 and a better offset now gives
// 100.45, callers keep getting 100.50 until the estimate catches up.
double NetworkClient::time() const {
  double t = localNow() + clockOffset_;
  if (t < lastTime_) t = lastTime_;  // never runs backwards when the estimate improves
  lastTime_ = t;
  return t;
}

template <class F>
void NetworkClient::notify(F&& f) {
  // f is not forwarded, because the same callable is used again for the next receiver.
  device_.forEachActiveBehaviourOfType<NetworkCallbacks>([&](NetworkCallbacks& cb) { f(cb); });
}

// True means that an attempt was begun, not that it worked. The outcome comes through
// onConnectedToMaster() or onConnectionFailed().
bool NetworkClient::connectUsingSettings(std::string gameVersion) {
  if (state_ != ConnectionState::Disconnected) return false;
  if (gameVersion.empty() || gameVersion.size() > svc::kMaxNameBytes) {
    device_.log().error("NetworkClient: the game version must be 1.." + std::to_string(svc::kMaxNameBytes) + " bytes");
    return false;
  }
  gameVersion_ = std::move(gameVersion);
  // A redirect belongs to the session that received it; a new connection starts at the configured
  // server again.
  redirectedTo_.reset();
  sent_ = {};
  reliableIn_ = 0;
  transport_ = factory_ ? factory_(settings_) : nullptr;
  state_ = ConnectionState::Connecting;
  connectStartedAt_ = localNow();
  refusedCause_ = DisconnectCause::None;
  if (!transport_) {
    // The failure is reported through the callback within this call, so the result is still true:
    // the attempt was made and has already ended.
    finishDisconnect(DisconnectCause::ConnectFailed);
    return true;
  }
  transport_->connect();
  return true;
}

// Only starts the closing. The session ends in finishDisconnect(), either when the transport
// reports it or, from onNetwork(), when two seconds have passed.
void NetworkClient::disconnect() {
  if (state_ == ConnectionState::Disconnected || state_ == ConnectionState::Disconnecting) return;
  // Cleared first: with resume_.active still set, flushOutgoing() would send nothing and the
  // Disconnected event would be taken for a failed attempt and retried.
  resume_ = {};
  if (transport_) {
    flushOutgoing();
    transport_->disconnect();
    transport_->flush();
  }
  state_ = ConnectionState::Disconnecting;
  disconnectStartedAt_ = localNow();
}

void NetworkClient::finishDisconnect(DisconnectCause cause) {
  // Read before the flags are reset below, because it decides between onDisconnected() and
  // onConnectionFailed() at the end.
  const bool wasConnected = welcomed_;
  transport_.reset();
  state_ = ConnectionState::Disconnected;
  welcomed_ = inLobby_ = joining_ = redirecting_ = false;
  queue_.clear();
  out_[0].clear();
  out_[1].clear();
  samples_.clear();
  clockKnown_ = false;
  lastCause_ = cause;
  refusedCause_ = DisconnectCause::None;
  resume_ = {};
  seatToken_.clear();
  seatRoom_.clear();
  sent_ = {};
  reliableIn_ = 0;
  roomList_.clear();
  // The callbacks come after all the resetting, so a receiver sees the Disconnected state and no
  // room, and may call connectUsingSettings() right there.
  clearRoom();
  if (wasConnected || cause == DisconnectCause::ClientRequest) {
    notify([&](NetworkCallbacks& cb) { cb.onDisconnected(cause); });
  } else {
    notify([&](NetworkCallbacks& cb) { cb.onConnectionFailed(cause); });
  }
}

// Objects created over the network go away with the room. Views that remain, such as scene views,
// stay registered but forget their stream history, so that updates in the next room are not judged
// against old sequence numbers.
void NetworkClient::clearRoom() {
  for (auto& ref : instantiated_)
    if (GameObject* o = ref.get()) {
      // Unregistered here and not left to onDestroy(), so the loop over views_ below meets no view
      // of an object being destroyed, whenever the device carries that out.
      if (auto* v = o->getComponent<NetworkView>()) unregisterView(*v);
      device_.destroy(o);
    }
  instantiated_.clear();
  for (auto& [id, v] : views_) {
    v->lastReceivedSeq_ = 0;
    v->lastStreamSender_ = 0;
    v->streamOut_.reset();
    v->streamIn_.reset();
  }
  room_.reset();
  local_.actor_ = -1;
  local_.isMaster_ = false;
  local_.props_ = {};
  // The stamp comes from one growing counter shared by the players, so a cache keyed on it notices
  // the change even though the properties were replaced as a whole.
  local_.propsStamp_ = ++propsStamps_;
}

void NetworkClient::setNickName(std::string nick) {
  // The limit counts bytes, not letters. The service may still give another name, which dispatch()
  // or apply() stores over this one.
  if (nick.size() > svc::kMaxNickBytes) nick.resize(svc::kMaxNickBytes);
  nick_ = std::move(nick);
  local_.nick_ = nick_;
  if (welcomed_) sendMessage(svc::SetNick{nick_});
}

// True means the request was accepted for sending. joining_ then blocks a second join until
// Joined, JoinFailed or CreateFailed arrives, or the redirects run out.
bool NetworkClient::joinOrCreateRoom(std::string roomName, const RoomOptions& options) {
  if (!inLobby() || joining_ || room_) {
    device_.log().warning("NetworkClient: joinOrCreateRoom needs the lobby (state " +
                          std::string(connectionStateName(state_)) + ")");
    return false;
  }
  svc::JoinOrCreate m;
  m.room = std::move(roomName);
  m.options.isOpen = options.isOpen;
  m.options.isVisible = options.isVisible;
  m.options.cleanupOnLeave = options.cleanupCacheOnLeave;
  // The wire field is one byte. Clamping makes 300 into 255 and -1 into 0, where a plain cast
  // would wrap them to 44 and 255.
  m.options.maxPlayers = static_cast<std::uint8_t>(std::clamp(options.maxPlayers, 0, 255));
  m.options.initialProps = toWire(options.customRoomProperties);
  m.options.lobbyKeys = options.customRoomPropertiesForLobby;
  // Encoded straight into the reliable buffer, because sendMessage() returns nothing and a name or
  // option over the limits has to reach the caller as false.
  if (!svc::encode(svc::ClientMessage{m}, out_[0])) {
    device_.log().error("NetworkClient: the room name or options break the protocol's limits");
    return false;
  }
  // Kept because a Redirect makes the client repeat this same request on another server, together
  // with the ticket.
  lastJoin_ = std::move(m);
  redirects_ = 0;
  joining_ = true;
  return true;
}

bool NetworkClient::leaveRoom() {
  if (!inRoom()) return false;
  // The room stays in place until the LeftRoom answer is dispatched, so inRoom() can still be true
  // after this returns.
  sendMessage(svc::LeaveRoom{});
  return true;
}

// The local flags do not change here; they follow when the service sends RoomFlagsChanged.
bool NetworkClient::setRoomOpen(bool isOpen, bool isVisible) {
  if (!inRoom() || !isMasterClient()) return false;
  sendMessage(svc::SetRoomFlags{isOpen, isVisible});
  return true;
}

bool NetworkClient::kickPlayer(int actorNumber) {
  if (!inRoom() || !isMasterClient() || actorNumber == local_.actor_) return false;
  sendMessage(svc::KickPlayer{actorNumber});
  return true;
}

// In a room the entry in the player list is returned, as that is the one whose properties are kept
// up to date. Its reference ends with the room, so it should be fetched anew rather than stored.
const NetPlayer& NetworkClient::localPlayer() const {
  if (room_)
    if (const NetPlayer* p = room_->player(local_.actor_)) return *p;
  return local_;
}

bool NetworkClient::setRoomProperties(const Properties& changes) {
  if (!inRoom()) return false;
  // sendMessage() reports nothing, so a changed buffer size stands for "accepted". The test is !=
  // and not > because a full batch leaves first: with 32700 bytes waiting, a frame of 100 would
  // pass 32768, so the buffer is sent and ends up at 100.
  std::size_t before = out_[0].size();
  sendMessage(svc::SetRoomProps{toWire(changes)});
  // An empty change counts as done. The local copy is not touched here; it is merged when
  // RoomPropsChanged comes back.
  return out_[0].size() != before || changes.empty();
}

bool NetworkClient::setPlayerProperties(const NetPlayer& player, const Properties& changes) {
  return setPlayerProperties(player.actorNumber(), changes);
}

// Accepts any actor number without looking it up. As with room properties, the local copy changes
// when the service's message is dispatched.
bool NetworkClient::setPlayerProperties(int actorNumber, const Properties& changes) {
  if (!inRoom()) return false;
  std::size_t before = out_[0].size();
  sendMessage(svc::SetPlayerProps{actorNumber, toWire(changes)});
  return out_[0].size() != before;
}

// No local handler runs from here. Even for All, this client's own handlers are called when the
// RpcEvent arrives from the service, in the order of the queue.
bool NetworkClient::rpc(const NetworkView& view, std::string_view name, RpcTarget target, const RpcArgs& args) {
  if (!inRoom()) {
    device_.log().warning("RPC '" + std::string(name) + "' not sent: not in a room");
    return false;
  }
  if (view.viewId() == 0) {
    device_.log().error("RPC '" + std::string(name) + "' not sent: the view has no id");
    return false;
  }
  // The watcher is told now for a call to Others. A call to All is left to apply(), which tells
  // the watcher on arrival, so it is not reported twice.
  if (rpcWatcher_ && target == RpcTarget::Others) rpcWatcher_(view, name, args, local_.actor_);
  // Taken after the watcher has run, so that a message the watcher itself sends is not mistaken
  // for this one.
  std::size_t before = out_[0].size();
  sendMessage(svc::RpcCall{view.viewId(), target == RpcTarget::Others ? svc::RpcTarget::Others : svc::RpcTarget::All,
                           std::string(name), toWire(args)});
  return out_[0].size() != before;
}

GameObject* NetworkClient::instantiate(std::string_view templateName, Vec3 position, Quat rotation, int group) {
  if (!inRoom()) {
    device_.log().error("Network instantiation of '" + std::string(templateName) + "' outside a room");
    return nullptr;
  }
  if (!device_.hasTemplate(templateName)) {
    device_.log().error("Network instantiation of unknown template '" + std::string(templateName) + "'");
    return nullptr;
  }
  // Each actor has its own block of ids, so clients can pick one without asking the service. Were
  // the block 1000 wide, actor 3 would use 3001 to 3999; the loop takes the lowest number that is
  // free.
  const int base = local_.actor_ * svc::kViewIdsPerActor;
  int id = 0;
  for (int n = 1; n < svc::kViewIdsPerActor && id == 0; ++n)
    if (!views_.count(base + n)) id = base + n;
  if (id == 0) {
    device_.log().error("Network instantiation failed: every view id of this player is in use");
    return nullptr;
  }
  // Set around the device call so that the view waking up inside it finds its id in onAwake().
  // Left in place, it would hand the same id to an unrelated view later.
  pending_ = {id, local_.actor_, std::string(templateName), group};
  GameObject* obj = device_.instantiate(templateName, position, rotation);
  pending_ = {};
  if (!obj) return nullptr;
  NetworkView* v = obj->getComponent<NetworkView>();
  if (!v) v = &obj->addComponent<NetworkView>();
  // True when the template had no view and one was just added, after pending_ was cleared, or when
  // its view came with an id of its own. The old entry has to go before the id is overwritten.
  if (v->viewId_ != id) {
    unregisterView(*v);
    v->viewId_ = id;
    v->owner_ = local_.actor_;
    v->template_ = std::string(templateName);
    v->group_ = group;
    registerView(*v);
  }
  instantiated_.emplace_back(obj);
  // The object already exists locally; this tells the service about it. The group travels as one
  // byte, so it must lie in 0..255 to arrive unchanged.
  sendMessage(svc::Instantiate{id, std::string(templateName), {position.x, position.y, position.z},
                               {rotation.x, rotation.y, rotation.z, rotation.w}, static_cast<std::uint8_t>(group)});
  return obj;
}

bool NetworkClient::destroy(GameObject* object) {
  if (!object || !inRoom()) return false;
  NetworkView* v = object->getComponent<NetworkView>();
  // Tells leftovers from live objects: if actor 5 has left the room, player(5) is null and the
  // master may destroy what 5 created. While 5 is present, nobody but 5 may.
  const bool ownerGone = v && !room_->player(v->owner_);
  if (!v || v->isSceneView() || (v->owner_ != local_.actor_ && !(ownerGone && isMasterClient()))) {
    device_.log().warning("Network destruction refused: the object was not instantiated by this player");
    return false;
  }
  sendMessage(svc::Destroy{v->viewId_});
  // The local object goes at once, without waiting for an answer. Unregistering frees the id and
  // stops RPCs and streams from reaching an object on its way out.
  unregisterView(*v);
  device_.destroy(object);
  return true;
}

NetworkView* NetworkClient::view(int viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

void NetworkClient::registerView(NetworkView& v) {
  if (v.viewId_ == 0) return;
  auto it = views_.find(v.viewId_);
  // The first view to claim an id keeps it. The later one stays with registered_ false, which also
  // keeps its unregisterView() from removing the rightful entry.
  if (it != views_.end() && it->second != &v) {
    device_.log().error("NetworkView: view id " + std::to_string(v.viewId_) + " is already in use");
    return;
  }
  views_[v.viewId_] = &v;
  v.registered_ = true;
}

void NetworkClient::unregisterView(NetworkView& v) {
  if (!v.registered_) return;
  auto it = views_.find(v.viewId_);
  // The pointer is compared as well as the id, so that a view can take out no entry but its own.
  if (it != views_.end() && it->second == &v) views_.erase(it);
  v.registered_ = false;
}

// ---------------------------------------------------------------- I/O

void NetworkClient::sendMessage(const svc::ClientMessage& m, svc::Channel channel) {
  // While the seat is being taken back, streams and pings are worthless and the rest waits.
  if (resume_.active && channel == svc::Channel::Unreliable) return;
  // Without a transport there is nowhere to send to, except during a resume, when reliable
  // messages gather in out_ for the regained seat.
  if (!transport_ && !resume_.active) return;
  std::vector<std::uint8_t> frame;
  // Encoded into a separate frame first, so a message over the limits leaves the batch untouched.
  if (!svc::encode(m, frame)) {
    device_.log().error(std::string("NetworkClient: message '") + svc::kindName(svc::kindOf(m)) +
                        "' breaks the protocol's limits and was not sent");
    return;
  }
  auto& buf = out_[static_cast<int>(channel)];
  if (resume_.active) {
    // When the waiting space is full, the new message is dropped and not the oldest, so what was
    // accepted earlier stays complete and in order.
    if (buf.size() + frame.size() > kWaitingBytes) {
      device_.log().warning(std::string("NetworkClient: '") + svc::kindName(svc::kindOf(m)) +
                            "' dropped: too much waits for the connection");
      return;
    }
    buf.insert(buf.end(), frame.begin(), frame.end());
    return;
  }
  const std::size_t limit = channel == svc::Channel::Unreliable ? svc::kUnreliableBatchBytes : 32768;
  // A frame is not split across batches. With 30000 reliable bytes waiting and a frame of 5000,
  // the 30000 are sent and the frame starts the next batch. A frame larger than the limit gets a
  // batch to itself, because an empty buffer skips this step.
  if (!buf.empty() && buf.size() + frame.size() > limit) {
    if (channel == svc::Channel::Reliable) recordSent(buf);
    transport_->send(channel, buf);
    buf.clear();
  }
  buf.insert(buf.end(), frame.begin(), frame.end());
}

void NetworkClient::recordSent(std::span<const std::uint8_t> packet) {
  // The last argument says whether a room seat is held, the one case in which a rejoin can ask for
  // these frames again. trim() then bounds the log by age and size.
  sent_.record(packet, localNow(), !seatRoom_.empty());
  sent_.trim(localNow(), kKeepSentSeconds, kKeepSentBytes);
}

void NetworkClient::flushOutgoing() {
  // During a resume or a redirect the buffers must wait: the new connection has to carry the Hello
  // first, and then the Rejoin or the ticket. Those early messages use sendNow() where this would
  // hold them back.
  if (!transport_ || resume_.active || redirecting_) return;
  for (int ch = 0; ch < 2; ++ch) {
    if (out_[ch].empty()) continue;
    if (ch == static_cast<int>(svc::Channel::Reliable)) recordSent(out_[ch]);
    transport_->send(static_cast<svc::Channel>(ch), out_[ch]);
    out_[ch].clear();
  }
  transport_->flush();
}

// Goes around out_ for handshake messages, which must overtake the waiting ones. The frame is
// recorded like other reliable ones, so that the log covers what this connection sent.
void NetworkClient::sendNow(const svc::ClientMessage& m) {
  if (!transport_) return;
  std::vector<std::uint8_t> frame;
  if (!svc::encode(m, frame)) return;
  recordSent(frame);
  transport_->send(svc::Channel::Reliable, frame);
  transport_->flush();
}

// A seat can be taken back only from a working connection with both a token and a room. A seatHold
// of zero turns resuming off.
bool NetworkClient::mayResume() const {
  return settings_.seatHold > 0 && welcomed_ && state_ == ConnectionState::Connected && !seatToken_.empty() &&
         !seatRoom_.empty();
}

// state_ and room_ stay as they are, so the game still sees itself in the room while the link is
// replaced. Unsent reliable messages also stay in out_[0].
void NetworkClient::startResume() {
  resume_ = {};
  resume_.active = true;
  resume_.since = localNow();
  // The count and the log of the lost connection move into resume_ before they are reset, as the
  // attempts that follow count from zero and would overwrite them.
  resume_.received = reliableIn_;
  resume_.sent = std::move(sent_);
  resume_.token = std::move(seatToken_);
  resume_.room = seatRoom_;
  sent_ = {};
  reliableIn_ = 0;
  seatToken_.clear();
  welcomed_ = false;
  // Positions and pings would be out of date by the time the seat is back.
  out_[1].clear();
  // No goodbye: that would give the seat up.
  if (transport_) transport_->abandon();
  transport_.reset();
  device_.log().warning("NetworkClient: the connection in room " + resume_.room + " is lost; reconnecting");
  beginAttempt();
}

void NetworkClient::beginAttempt() {
  // Each attempt is a connection with its own counts. What the lost connection sent and received
  // stays in resume_, untouched by failed attempts.
  sent_ = {};
  reliableIn_ = 0;
  welcomed_ = false;
  resume_.asked = false;
  resume_.attemptAt = localNow();
  transport_ = factory_ ? factory_(redirectedTo_ ? *redirectedTo_ : settings_) : nullptr;
  if (!transport_) {
    // Zero means that no attempt is running, which is what lets updateResume() start the next one
    // once half a second has passed.
    resume_.attemptAt = 0;
    resume_.nextAttemptAt = localNow() + 0.5;
    return;
  }
  transport_->connect();
}

void NetworkClient::updateResume() {
  const double now = localNow();
  if (!resume_.active) {
    // A link that says nothing is as lost as one that broke (a phone that changed network).
    if (settings_.linkSilence > 0 && mayResume() && now - lastHeardAt_ > settings_.linkSilence) startResume();
    return;
  }
  // The limit runs from the loss, not from the latest attempt: with a seatHold of 30 and a loss at
  // 100.0, the client gives up after 130.0 however many attempts were made.
  if (now - resume_.since > settings_.seatHold) {
    device_.log().warning("NetworkClient: the seat in room " + resume_.room + " was not taken back in time");
    if (transport_) transport_->disconnect();
    welcomed_ = true;  // a working connection ended
    finishDisconnect(DisconnectCause::ConnectionLost);
    return;
  }
  // An attempt that has asked for the seat waits for the answer: given up, its Rejoin might still
  // take the seat on the service while a second one, with the token that spends, is refused.
  if (resume_.attemptAt > 0 && !resume_.asked && now - resume_.attemptAt > settings_.rejoinAttemptTimeout) {
    if (transport_) transport_->abandon();
    transport_.reset();
    resume_.attemptAt = 0;
    resume_.nextAttemptAt = now;
  }
  if (resume_.attemptAt == 0 && now >= resume_.nextAttemptAt) beginAttempt();
}

void NetworkClient::sendPing() {
  // In a room the pings are also the keep-alive the server's 3 s silence time-out listens for:
  // on the unreliable channel, so that one lost datagram does not hold up the next ones.
  const bool keepAlive = room_ != nullptr;
  // The local time travels with the ping and comes back in the Pong, so the round trip is found
  // without a list of pings in flight.
  sendMessage(svc::Ping{++pingSeq_, localNow()}, keepAlive ? svc::Channel::Unreliable : svc::Channel::Reliable);
  // Counted before the pace is chosen: pings 1 to 5 are followed by the next after 0.25 s, later
  // ones after 0.2 s in a room and 2 s in the lobby.
  ++pingsSent_;
  // Quick samples first for the clock, then a steady pace.
  nextPingAt_ = localNow() + (pingsSent_ < 6 ? 0.25 : (keepAlive ? 0.2 : 2.0));
}

NetworkClient::NetStats NetworkClient::netStats() const {
  NetStats s;
  s.ping = ping_;
  if (pongs_.size() >= 2) {
    double change = 0;
    // Jitter is the mean change between neighbouring round trips. For 50, 60 and 40 ms the changes
    // are 10 and 20, which gives 15 ms.
    for (std::size_t i = 1; i < pongs_.size(); ++i) change += std::abs(pongs_[i].rtt - pongs_[i - 1].rtt);
    s.jitter = static_cast<float>(change / static_cast<double>(pongs_.size() - 1) * 1000.0);
    // Between the oldest and the newest answer kept: pings sent (sequence numbers), pings the
    // service counted, answers that arrived here.
    const PongRecord& a = pongs_.front();
    const PongRecord& b = pongs_.back();
    const double sent = static_cast<double>(b.seq - a.seq);
    // The comparison keeps an unexpected step back in the service's count from wrapping round to a
    // huge number.
    const double counted = static_cast<double>(b.received >= a.received ? b.received - a.received : 0);
    const double arrived = static_cast<double>(pongs_.size() - 1);
    // Example: 10 pings sent, 8 counted by the service and 6 answers here give 0.2 loss on the way
    // up (1 - 8/10) and 0.25 on the way down (1 - 6/8).
    if (sent > 0) s.lossUp = static_cast<float>(std::clamp(1.0 - counted / sent, 0.0, 1.0));
    if (counted > 0) s.lossDown = static_cast<float>(std::clamp(1.0 - arrived / counted, 0.0, 1.0));
  }
  // The rate is that of the busiest view, so it does not grow with the number of objects. Ages are
  // checked again because old arrivals are removed only when a new one comes in, and the list goes
  // stale if streams stop.
  const double now = localNow();
  std::map<int, int> perView;
  int busiest = 0;
  for (const auto& [at, view] : streamArrivals_)
    if (now - at <= 1.0) busiest = std::max(busiest, ++perView[view]);
  s.tickRate = static_cast<float>(busiest);
  return s;
}

void NetworkClient::pollTransport() {
  svc::TransportEvent ev;
  // followRedirect() sets this when it replaces the transport, so that frames left over from the
  // old connection's packet are not handled as if they came from the new one.
  transportSwapped_ = false;
  while (transport_ && transport_->poll(ev)) {
    switch (ev.type) {
      case svc::TransportEvent::Type::Connected:
        if (state_ == ConnectionState::Connecting) {
          sendMessage(svc::Hello{svc::kProtocolVersion, gameVersion_, nick_});
          flushOutgoing();
        } else if (resume_.active || redirecting_) {
          // sendMessage() would park the Hello in a buffer that flushOutgoing() holds back in
          // these two states, and the handshake would never start.
          sendNow(svc::Hello{svc::kProtocolVersion, gameVersion_, nick_});
        }
        break;
      case svc::TransportEvent::Type::Disconnected: {
        if (resume_.active) {
          // This attempt failed; the next one starts shortly.
          transport_.reset();
          resume_.attemptAt = 0;
          resume_.nextAttemptAt = localNow() + 0.5;
          return;
        }
        // Lost without a refusal in a room: the seat is held, go and take it back.
        if (refusedCause_ == DisconnectCause::None && ev.code == 0 && mayResume()) {
          startResume();
          return;
        }
        // A transport code from 1 to 7 is read as a refusal reason. It is used only if no Refused
        // message named the cause before.
        if (refusedCause_ == DisconnectCause::None && ev.code >= 1 && ev.code <= 7)
          refusedCause_ = causeOf(static_cast<svc::RefuseReason>(ev.code));
        // The order matters: a refusal by the service outranks our own request to close, and a
        // session that had its Welcome was lost, while one without it never got connected.
        DisconnectCause cause = refusedCause_ != DisconnectCause::None ? refusedCause_
                                : state_ == ConnectionState::Disconnecting ? DisconnectCause::ClientRequest
                                : welcomed_                               ? DisconnectCause::ConnectionLost
                                                                          : DisconnectCause::ConnectFailed;
        finishDisconnect(cause);
        return;
      }
      case svc::TransportEvent::Type::Received: {
        // Any packet proves the link alive, even one that fails to decode below.
        lastHeardAt_ = localNow();
        svc::FrameReader frames(ev.data, svc::kMaxServerMessageBytes);
        svc::Frame f;
        while (frames.next(f)) {
          if (ev.channel == svc::Channel::Reliable) ++reliableIn_;  // what a rejoin says arrived
          svc::ServerMessage m;
          if (auto e = svc::decodeServer(f, m); e != svc::DecodeError::None) {
            device_.log().warning(std::string("NetworkClient: dropped a malformed message (") +
                                  svc::decodeErrorName(e) + ")");
            continue;
          }
          bool queued = false;
          handleImmediate(m, queued);
          // These wait for dispatch(), so they reach the game in order and can be held back with
          // queueRunning_.
          if (queued) queue_.push_back(std::move(m));
          // Handling a message may have closed or replaced the transport, and then the remaining
          // frames belong to a connection that is gone.
          if (!transport_ || transportSwapped_) return;
        }
        if (frames.error() != svc::DecodeError::None)
          device_.log().warning(std::string("NetworkClient: dropped a malformed packet (") +
                                svc::decodeErrorName(frames.error()) + ")");
        break;
      }
    }
  }
}

// Handles what must not wait for a paused queue: handshake, clock, seat and redirect. Joined and
// LeftRoom are looked at here for the seat and still queued for the game.
void NetworkClient::handleImmediate(svc::ServerMessage& m, bool& queued) {
  queued = false;
  if (resume_.active) {
    if (std::holds_alternative<svc::Welcome>(m) && !resume_.asked) {
      // The new connection is up: ask for the seat, saying what arrived on the lost one.
      welcomed_ = true;
      // From here on updateResume() no longer times this attempt out; only the answer, a lost link
      // or the end of seatHold finishes it.
      resume_.asked = true;
      sendNow(svc::Rejoin{resume_.room, resume_.token, resume_.received});
      return;
    }
    if (auto* r = std::get_if<svc::Rejoined>(&m)) {
      // Back in the seat: first what the service did not receive, then what waited.
      std::vector<std::uint8_t> missed;
      if (!resume_.sent.framesAfter(r->received, missed))
        device_.log().warning("NetworkClient: some messages of the lost connection are not kept and were not sent again");
      // Put in front of what waited, because these frames were sent first: the service then sees
      // the original order across both connections.
      out_[0].insert(out_[0].begin(), missed.begin(), missed.end());
      seatToken_ = r->token;
      device_.log().info("NetworkClient: back in room " + r->room + " as actor " + std::to_string(r->actor) + " after " +
                         std::to_string(static_cast<int>(localNow() - resume_.since)) + " s");
      // Must come before the ping and the flush, since both sendMessage() and flushOutgoing() hold
      // back while a resume is active. The log inside it has been used by now.
      resume_ = {};
      lastHeardAt_ = localNow();
      pongs_.clear();  // the service counts pings per connection
      pingsSent_ = 0;
      sendPing();
      flushOutgoing();
      return;
    }
    if (auto* f = std::get_if<svc::JoinFailed>(&m)) {
      // The seat is gone (held too long, or given up): the room is left, the lobby is here.
      device_.log().warning("NetworkClient: the seat in room " + resume_.room + " is lost (" + f->text + ")");
      resume_ = {};
      seatToken_.clear();
      seatRoom_.clear();
      // The waiting messages and queued events concern a room this client is no longer in.
      out_[0].clear();
      queue_.clear();
      // A LeftRoom made here sends the cleanup and the onLeftRoom() callback down the usual path
      // in dispatch().
      queue_.push_back(svc::LeftRoom{});
      queued = false;
      return;
    }
    // The lobby of the new connection is not shown while the seat is being taken back.
    if (std::holds_alternative<svc::LobbyStats>(m) || std::holds_alternative<svc::RoomList>(m)) return;
  }
  if (auto* t = std::get_if<svc::SeatToken>(&m)) {
    seatToken_ = t->token;
    return;
  }
  if (auto* j = std::get_if<svc::Joined>(&m)) {
    // Noted on arrival, before the game has seen the Joined message, so a link lost in between can
    // already be resumed.
    seatRoom_ = j->room;
  } else if (std::holds_alternative<svc::LeftRoom>(m)) {
    seatToken_.clear();
    seatRoom_.clear();
  }
  if (auto* w = std::get_if<svc::Welcome>(&m)) {
    if (redirecting_) {
      // Arrived at the server the join was sent to: its clock, its ping count, then the join.
      redirecting_ = false;
      clockOffset_ = w->serverTime - localNow();
      samples_.clear();
      pongs_.clear();
      pingsSent_ = 0;
      sendPing();
      sendMessage(svc::JoinWithTicket{redirectTicket_, lastJoin_});
      return;
    }
    if (state_ != ConnectionState::Connecting) return;
    welcomed_ = true;
    inLobby_ = true;
    state_ = ConnectionState::Connected;
    // A first guess that ignores the travel time; the Pong answers soon replace it with a measured
    // offset.
    clockOffset_ = w->serverTime - localNow();
    clockKnown_ = true;
    pongs_.clear();  // the service counts pings per connection
    pingsSent_ = 0;
    sendPing();
    local_.nick_ = nick_;
    notify([](NetworkCallbacks& cb) { cb.onConnectedToMaster(); });
    notify([](NetworkCallbacks& cb) { cb.onConnectedToLobby(); });
  } else if (auto* p = std::get_if<svc::Pong>(&m)) {
    const double now = localNow();
    const double rtt = now - p->clientTime;
    if (rtt < 0 || p->clientTime <= 0) return;
    // Assumes the answer took half the round trip. Ping sent at 10.0, answer here at 10.1 with
    // service time 50.0: the offset is 50.0 + 0.05 - 10.1 = 39.95.
    samples_.push_back({rtt, p->serverTime + rtt / 2 - now});
    if (samples_.size() > 8) samples_.pop_front();
    // Of the last eight samples the one with the shortest round trip wins, since half a trip can
    // be wrong by no more than half its length.
    const Sample* best = &samples_.front();
    for (const auto& s : samples_)
      if (s.rtt < best->rtt) best = &s;
    clockOffset_ = best->offset;
    double sum = 0;
    // The displayed ping averages up to four recent samples, which smooths it: 40, 50, 50 and 60
    // ms show as 50.
    std::size_t n = std::min<std::size_t>(4, samples_.size());
    for (std::size_t i = samples_.size() - n; i < samples_.size(); ++i) sum += samples_[i].rtt;
    ping_ = static_cast<int>(std::lround(sum / static_cast<double>(n) * 1000.0));
    // Reordered answers say nothing new about loss.
    if (pongs_.empty() || p->seq > pongs_.back().seq) pongs_.push_back({p->seq, p->received, now, rtt});
    while (!pongs_.empty() && now - pongs_.front().at > 5.0) pongs_.pop_front();
  } else if (auto* rd = std::get_if<svc::Redirect>(&m)) {
    followRedirect(*rd);
  } else if (auto* r = std::get_if<svc::Refused>(&m)) {
    refusedCause_ = causeOf(r->reason);
    device_.log().warning("NetworkClient: the service closed the connection: " + r->text);
  } else {
    queued = true;
  }
}

void NetworkClient::followRedirect(const svc::Redirect& r) {
  // Followed only while a join is waiting for its answer; otherwise there would be no request in
  // lastJoin_ to repeat.
  if (!joining_ || room_ || redirecting_ || resume_.active) return;
  // Three redirects per join are followed and the fourth ends it, so servers that point at each
  // other cannot keep the client going round.
  if (++redirects_ > 3) {
    joining_ = false;
    device_.log().warning("NetworkClient: the service sent the join on too many times");
    notify([](NetworkCallbacks& cb) {
      cb.onJoinRoomFailed(static_cast<int>(svc::JoinError::RoomClosed), "too many redirects");
    });
    return;
  }
  NetworkSettings to = redirectedTo_ ? *redirectedTo_ : settings_;
  // An empty host means the same address as the present server, with only the port changing.
  if (!r.host.empty()) to.serverAddress = r.host;
  to.port = r.port;
  flushOutgoing();
  transport_->disconnect();
  transport_->flush();
  // Set before the old transport is replaced, on the failure path too, so that pollTransport()
  // stops reading the packet it was in.
  transportSwapped_ = true;
  transport_ = factory_ ? factory_(to) : nullptr;
  if (!transport_) {
    finishDisconnect(DisconnectCause::ConnectionLost);
    return;
  }
  device_.log().info("NetworkClient: room " + r.room + " is served at " + to.serverAddress + ":" + std::to_string(to.port));
  // A connection of its own: what a rejoin counts starts again, and a rejoin comes back here.
  redirectedTo_ = to;
  sent_ = {};
  reliableIn_ = 0;
  redirecting_ = true;
  redirectTicket_ = r.ticket;
  redirectStartedAt_ = localNow();
  transport_->connect();
}

void NetworkClient::onNetwork() {
  pollTransport();
  updateResume();
  // The flag is tested before each message, so a callback can pause the queue, for example to load
  // a scene, and the rest stay in order for later.
  while (queueRunning_ && !queue_.empty()) {
    // Moved out before dispatch(), whose callbacks may change the queue themselves.
    svc::ServerMessage m = std::move(queue_.front());
    queue_.pop_front();
    dispatch(m);
  }
  const double now = localNow();
  // Three waits are bounded here: the first connection and a redirect by connectTimeout, and a
  // requested close by two seconds in case the transport does not report its end.
  if (state_ == ConnectionState::Connecting && now - connectStartedAt_ > settings_.connectTimeout) {
    if (transport_) transport_->disconnect();
    finishDisconnect(DisconnectCause::ConnectFailed);
  } else if (state_ == ConnectionState::Disconnecting && now - disconnectStartedAt_ > 2.0) {
    finishDisconnect(DisconnectCause::ClientRequest);
  } else if (redirecting_ && now - redirectStartedAt_ > settings_.connectTimeout) {
    if (transport_) transport_->disconnect();
    finishDisconnect(DisconnectCause::ConnectionLost);
  }
  if (welcomed_ && !redirecting_ && now >= nextPingAt_) sendPing();
  // Sends what the callbacks above produced together with the ping.
  flushOutgoing();
}

void NetworkClient::onEndOfFrame() {
  writeStreams();
  flushOutgoing();
}

void NetworkClient::writeStreams() {
  if (!inRoom()) return;
  const double now = localNow();
  if (now < nextStreamAt_) return;
  const double interval = 1.0 / static_cast<double>(std::max(1, settings_.sendRate));
  // Example with an interval of 0.1: due at 5.00 and run at 5.03, the next is due at 5.10, which
  // holds the average rate. Run at 5.40 after a stall, the next is due at 5.50, so missed updates
  // are not made up in a burst.
  nextStreamAt_ = now - nextStreamAt_ > interval ? now + interval : nextStreamAt_ + interval;
  for (auto& [id, v] : views_) {
    if (!v->observer_ || v->sync_ == ViewSynchronization::Off || !v->isMine()) continue;
    if (!v->gameObject().activeInHierarchy()) continue;
    StreamWriter w;
    v->observer_->onStreamWrite(w);
    // An observer that wrote nothing sends nothing and uses up no sequence number.
    if (w.count() == 0) continue;
    svc::StreamUpdate update{id, ++v->streamSeq_, time(), toWire(w.values())};
    // The encoder needs the final sequence number, and the baseline it returns goes along because
    // the receiver's decode() takes it to rebuild the values.
    update.baseline = v->streamOut_.encode(update.seq, update.values);
    sendMessage(update, v->sync_ == ViewSynchronization::Unreliable ? svc::Channel::Unreliable : svc::Channel::Reliable);
  }
}

// Runs on the queue, possibly well after arrival, so the branches that touch room_ first check
// that the room still exists.
void NetworkClient::dispatch(svc::ServerMessage& msg) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, svc::LobbyStats>) {
          playersOnline_ = static_cast<int>(m.playersOnline);
          roomsOnServer_ = static_cast<int>(m.rooms);
        } else if constexpr (std::is_same_v<T, svc::RoomList>) {
          roomList_.clear();
          for (auto& r : m.rooms) roomList_.push_back({r.name, r.playerCount, r.maxPlayers, r.isOpen, fromWire(r.props)});
          notify([&](NetworkCallbacks& cb) { cb.onRoomListUpdate(roomList_); });
        } else if constexpr (std::is_same_v<T, svc::Joined>) {
          apply(m);
        } else if constexpr (std::is_same_v<T, svc::JoinFailed>) {
          joining_ = false;
          notify([&](NetworkCallbacks& cb) { cb.onJoinRoomFailed(static_cast<int>(m.code), m.text); });
        } else if constexpr (std::is_same_v<T, svc::CreateFailed>) {
          joining_ = false;
          notify([&](NetworkCallbacks& cb) { cb.onCreateRoomFailed(static_cast<int>(m.code), m.text); });
        } else if constexpr (std::is_same_v<T, svc::LeftRoom>) {
          if (!room_) return;
          clearRoom();
          inLobby_ = true;
          notify([](NetworkCallbacks& cb) { cb.onLeftRoom(); });
        } else if constexpr (std::is_same_v<T, svc::PlayerEntered>) {
          if (!room_) return;
          auto p = std::make_unique<NetPlayer>();
          p->actor_ = m.player.actor;
          p->nick_ = m.player.nick;
          p->props_ = fromWire(m.player.props);
          p->propsStamp_ = ++propsStamps_;
          p->isMaster_ = p->actor_ == room_->master_;
          // The reference stays good after the move below, because the player itself stays on the
          // heap and only its owner changes.
          const NetPlayer& ref = *p;
          room_->players_.push_back(std::move(p));
          notify([&](NetworkCallbacks& cb) { cb.onPlayerEntered(ref); });
        } else if constexpr (std::is_same_v<T, svc::PlayerLeft>) {
          if (!room_) return;
          auto& ps = room_->players_;
          auto it = std::find_if(ps.begin(), ps.end(), [&](auto& p) { return p->actor_ == m.actor; });
          if (it == ps.end()) return;
          // Taken out of the list before the callback, so the room no longer counts the player
          // while the callback can still read the name and properties.
          std::unique_ptr<NetPlayer> gone = std::move(*it);
          ps.erase(it);
          notify([&](NetworkCallbacks& cb) { cb.onPlayerLeft(*gone); });
        } else if constexpr (std::is_same_v<T, svc::MasterChanged>) {
          if (!room_) return;
          room_->master_ = m.actor;
          for (auto& p : room_->players_) p->isMaster_ = p->actor_ == m.actor;
          local_.isMaster_ = local_.actor_ == m.actor;
          if (const NetPlayer* master = room_->player(m.actor))
            notify([&](NetworkCallbacks& cb) { cb.onMasterClientSwitched(*master); });
        } else if constexpr (std::is_same_v<T, svc::RoomPropsChanged>) {
          if (!room_) return;
          Properties changed = fromWire(m.changed);
          merge(room_->props_, changed);
          // The callback gets the change and not the full set; removed keys are still in it with a
          // none value, so a receiver can tell what went away.
          notify([&](NetworkCallbacks& cb) { cb.onRoomPropertiesChanged(changed); });
        } else if constexpr (std::is_same_v<T, svc::PlayerPropsChanged>) {
          if (!room_) return;
          NetPlayer* p = room_->mutablePlayer(m.actor);
          if (!p) return;
          Properties changed = fromWire(m.changed);
          merge(p->props_, changed);
          p->propsStamp_ = ++propsStamps_;
          notify([&](NetworkCallbacks& cb) { cb.onPlayerPropertiesChanged(*p, changed); });
        } else if constexpr (std::is_same_v<T, svc::NickChanged>) {
          if (!room_) return;
          if (NetPlayer* p = room_->mutablePlayer(m.actor)) p->nick_ = m.nick;
          // The service may have cleaned the name or made it unique: the name it gives is ours.
          if (m.actor == local_.actor_) nick_ = local_.nick_ = m.nick;
        } else if constexpr (std::is_same_v<T, svc::RpcEvent>) {
          apply(m);
        } else if constexpr (std::is_same_v<T, svc::Instantiated>) {
          apply(m);
        } else if constexpr (std::is_same_v<T, svc::Destroyed>) {
          // Scene views cannot be removed by a message; they belong to the scene and outlive the
          // room.
          if (NetworkView* v = view(m.view); v && !v->isSceneView()) {
            GameObject& o = v->gameObject();
            unregisterView(*v);
            device_.destroy(&o);
          }
        } else if constexpr (std::is_same_v<T, svc::StreamEvent>) {
          apply(m);
        } else if constexpr (std::is_same_v<T, svc::PlayerHeld>) {
          if (!room_) return;
          // A held player has lost the link but keeps the seat, so the entry stays in the list and
          // is only marked.
          if (NetPlayer* p = room_->mutablePlayer(m.actor)) p->reconnecting_ = m.held;
        } else if constexpr (std::is_same_v<T, svc::RoomFlagsChanged>) {
          if (!room_) return;
          room_->isOpen_ = m.isOpen;
          room_->isVisible_ = m.isVisible;
        }
      },
      msg);
}

// Fills in the whole room before the first callback, so that onCreatedRoom() and onJoinedRoom()
// can read players, properties and master. The creator gets both, in that order.
void NetworkClient::apply(svc::Joined& m) {
  joining_ = false;
  inLobby_ = false;
  room_ = std::make_unique<NetRoom>();
  room_->name_ = m.room;
  room_->maxPlayers_ = m.maxPlayers;
  room_->isOpen_ = m.isOpen;
  room_->isVisible_ = m.isVisible;
  room_->props_ = fromWire(m.roomProps);
  room_->master_ = m.master;
  for (auto& e : m.players) {
    auto p = std::make_unique<NetPlayer>();
    p->actor_ = e.actor;
    p->nick_ = e.nick;
    p->props_ = fromWire(e.props);
    p->propsStamp_ = ++propsStamps_;
    p->isMaster_ = e.actor == m.master;
    p->isLocal_ = e.actor == m.actor;
    room_->players_.push_back(std::move(p));
  }
  local_.actor_ = m.actor;
  local_.isMaster_ = m.actor == m.master;
  // The service may have cleaned the name or made it unique in the room: keep the one it gave.
  for (auto& e : m.players)
    if (e.actor == m.actor) nick_ = e.nick;
  local_.nick_ = nick_;
  // Makes the first stream write due at once, instead of following a schedule left from an earlier
  // room.
  nextStreamAt_ = localNow();
  if (m.created) notify([](NetworkCallbacks& cb) { cb.onCreatedRoom(); });
  notify([](NetworkCallbacks& cb) { cb.onJoinedRoom(); });
}

void NetworkClient::apply(svc::Instantiated& m) {
  if (!room_) return;
  // The service keeps to the template table; a device checks it again against the stamped owner.
  const svc::authority::TemplatePolicy* policy = svc::authority::templatePolicy(m.templateName);
  // A template that the table does not know is refused as well, so one meant for network use has
  // to be listed there besides being known to the device.
  if (!policy || (policy->rule == svc::authority::TemplateRule::Master && m.owner != room_->master_)) {
    ++rejectedCalls_;
    device_.log().warning("Ignored instantiation of '" + m.templateName + "' from actor " + std::to_string(m.owner));
    return;
  }
  // Checked before the device builds anything, so a repeated message leaves no second object
  // without a usable id.
  if (views_.count(m.view)) {
    device_.log().warning("Network instantiation: view id " + std::to_string(m.view) + " exists already");
    return;
  }
  // The same handover as in instantiate(): the view picks this up in onAwake(), and the step
  // further down covers a view that did not.
  pending_ = {m.view, m.owner, m.templateName, m.group};
  GameObject* obj = device_.instantiate(m.templateName, {m.position.x, m.position.y, m.position.z},
                                        {m.rotation.x, m.rotation.y, m.rotation.z, m.rotation.w});
  pending_ = {};
  if (!obj) return;  // the device logged the unknown template
  NetworkView* v = obj->getComponent<NetworkView>();
  if (!v) v = &obj->addComponent<NetworkView>();
  if (v->viewId_ != m.view) {
    unregisterView(*v);
    v->viewId_ = m.view;
    v->owner_ = m.owner;
    v->template_ = m.templateName;
    v->group_ = m.group;
    registerView(*v);
  }
  instantiated_.emplace_back(obj);
}

void NetworkClient::apply(svc::RpcEvent& m) {
  if (!room_) return;
  NetworkView* v = view(m.view);
  if (!v) {
    device_.log().warning("RPC '" + m.name + "' for unknown view " + std::to_string(m.view));
    return;
  }
  auto it = v->rpcs_.find(m.name);
  if (it == v->rpcs_.end()) {
    device_.log().warning("RPC method '" + m.name + "' not found on view " + std::to_string(m.view));
    return;
  }
  // Calls only the master sends are checked against the stamp here too, whatever the service did.
  if (svc::authority::masterOnlyCall(m.name) && m.sender != room_->master_) {
    ++rejectedCalls_;
    device_.log().warning("Ignored '" + m.name + "' from actor " + std::to_string(m.sender) +
                          ", not the master client");
    return;
  }
  RpcHandler handler = it->second;  // a handler may remove itself
  // The player pointer is null if the sender has left since the call was made, so handlers should
  // test it; the number is still there.
  RpcInfo info{m.sender, room_->player(m.sender)};
  const RpcArgs args = fromWire(m.args);
  if (rpcWatcher_) rpcWatcher_(*v, m.name, args, m.sender);
  handler(args, info);
}

void NetworkClient::apply(svc::StreamEvent& m) {
  if (!room_) return;
  NetworkView* v = view(m.view);
  // A view this client controls ignores incoming updates, which would otherwise pull it back to an
  // older state.
  if (!v || !v->observer_ || v->isMine()) return;
  const double now = localNow();
  // Counted before the checks below, so the tick rate in netStats() shows what arrives, including
  // updates that turn out stale.
  streamArrivals_.emplace_back(now, m.view);
  while (!streamArrivals_.empty() && now - streamArrivals_.front().first > 1.0) streamArrivals_.pop_front();
  // Sequenced: an update older than the last one applied is stale; a delta whose keyframe is
  // not here is dropped (the next keyframe makes the view whole).
  if (m.sender == v->lastStreamSender_ && !svc::streamSeqNewer(m.seq, v->lastReceivedSeq_)) return;
  if (!v->streamIn_.decode(m.sender, m.seq, m.baseline, m.values)) return;
  // Recorded only after a successful decode, so a dropped delta does not move the sequence on. The
  // sender is kept too, because a new owner numbers its updates afresh and must not be compared
  // with the previous one.
  v->lastStreamSender_ = m.sender;
  v->lastReceivedSeq_ = m.seq;
  // Observers only read the values while they are called (nothing here runs during it).
  fromWireInto(m.values, streamValues_);
  StreamReader reader(streamValues_);
  v->observer_->onStreamRead(reader, StreamInfo{m.sender, room_->player(m.sender), svc::unwrapStreamTime(m.sendTime, time())});
}

}  // namespace sf
