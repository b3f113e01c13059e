/*
 * Runs a room server for game clients: it checks what each client sends, keeps the room state and
 * relays the result to the others in the room. step() drives everything: it reads the clock, feeds
 * transport events through handleEvent, handlePacket and handle, then does the periodic work and
 * flushes output. Replies to admitted clients collect in per-client batches through sendFrame, so
 * their order is the order of the calls. A Client is owned by clients_ while connected and by
 * held_ while its seat waits for a rejoin; rooms, pendingOutput_ and seatTokens_ hold raw pointers
 * to it, so these must be cleared before it is destroyed.
 */
#include "service/server.h"

#include "service/authority.h"
#include "service/names.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace sf::service {

// Without a default label a compiler can warn when a new reason has no name. Count, or a value
// outside the enum, ends at "unknown".
const char* dropReasonName(DropReason r) {
  switch (r) {
    case DropReason::Malformed: return "malformed";
    case DropReason::Oversized: return "oversized";
    case DropReason::UnknownKind: return "unknown_kind";
    case DropReason::Unauthorized: return "unauthorized";
    case DropReason::NotInRoom: return "not_in_room";
    case DropReason::UnknownPlayer: return "unknown_player";
    case DropReason::BadView: return "bad_view";
    case DropReason::BadState: return "bad_state";
    case DropReason::RateLimited: return "rate_limited";
    case DropReason::TableFull: return "table_full";
    case DropReason::ByteLimited: return "byte_limited";
    case DropReason::Count: break;
  }
  return "unknown";
}

// drop() counts each refusal under its reason, and this adds those counters up on demand.
std::uint64_t ServerStats::droppedTotal() const {
  std::uint64_t n = 0;
  for (auto d : dropped) n += d;
  return n;
}

namespace {

// Encoded size of a value, as the codec writes it (tag included).
std::size_t valueBytes(const Value& v) {
  // std::visit needs an overload for each alternative of Value, so a type added there needs a size
  // here that matches the codec. A three-letter string counts 3 + 3 = 6 bytes, an array of two
  // integers 3 + 8 = 11.
  struct Size {
    std::size_t operator()(std::monostate) const { return 1; }
    std::size_t operator()(std::int32_t) const { return 5; }
    std::size_t operator()(float) const { return 5; }
    std::size_t operator()(const std::string& s) const { return 3 + s.size(); }
    std::size_t operator()(bool) const { return 2; }
    std::size_t operator()(const std::vector<std::int32_t>& a) const { return 3 + 4 * a.size(); }
    std::size_t operator()(const Vec3f&) const { return 13; }
    std::size_t operator()(const Quatf&) const { return 17; }
    std::size_t operator()(const PlayerRef&) const { return 5; }
  };
  return std::visit(Size{}, v);
}
// Size of one table entry; the property budgets and the room list are measured with it. The key
// "hp" with an integer value counts 2 + 2 + 5 = 9 bytes.
std::size_t entryBytes(std::string_view key, const Value& v) { return 2 + key.size() + valueBytes(v); }

// Refills a token bucket to `now` and takes `cost` from it; false (nothing taken) when short.
bool takeTokens(double& tokens, double& last, double now, double rate, double burst, double cost) {
  // The refill is stored even when the call fails, so no waiting time is lost or counted twice.
  // With rate 5 and burst 10, 2 tokens left one second ago become 7; a cost of 8 then fails and
  // leaves 7. A cost above burst can never be paid.
  tokens = std::min(burst, tokens + (now - last) * rate);
  last = now;
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

}  // namespace

// Shared by all connections from one address. Clients keep a raw pointer to it, so housekeeping()
// erases an entry only when both counts are zero; a held seat has no connection but still counts
// in inRoom, which keeps its pointer valid.
struct Server::Address {
  int connections = 0;
  int inRoom = 0;              // its clients in a room now
  // Token bucket for new connections, filled to the burst when admit() first sees the address.
  double tokens = 0, lastRefill = 0;
  double cooldownUntil = -1;   // refused until then after a cut-off
  // Set each time one of its clients gives up its place in a room. Until then admit() lets the
  // address use the places kept back by rejoinReserve.
  double playerUntil = -1;     // counts as a player's address until then
};

// Owned by its lobby's map. It is inserted together with its first player and erased by
// leaveRoom() when the last one goes; a held seat is still a player and keeps the room open.
struct Server::Room {
  std::string name;
  Lobby* lobby = nullptr;
  int maxPlayers = 8;
  bool isOpen = true, isVisible = true, cleanupOnLeave = true;
  // Names of the properties that are shown in the lobby's room list; a name with no entry in props
  // is skipped there.
  std::vector<std::string> lobbyKeys;
  std::map<std::string, Value, std::less<>> props;
  // Pointers from findPlayer() point into this vector, so they do not survive a join or a leave.
  std::vector<Player> players;  // join order
  std::int32_t nextActor = 1;
  bool actorsWrapped = false;  // the counter ran out once: free numbers are taken from the bottom
  // Actor number of the master client. It is 0 while the room is being built and when everyone
  // left in it is a held seat; the next to join or rejoin then becomes master.
  std::int32_t master = 0;
  // Keyed by view id. The map's order is not the order of creation, so replay sorts by
  // Object::order.
  std::map<std::int32_t, Object> objects;
  // Taken from the same counter as the objects; it breaks ties between rooms created at the same
  // time.
  std::uint64_t order = 0;
  double createdAt = 0;
  // Must change together with props: the next merge starts from this number instead of measuring
  // the table again.
  std::size_t propBytes = 0;   // encoded size of props
  std::set<std::uint32_t> removed;  // clients the master sent away; they may not join again
};

// One per game version. It has to outlive its rooms as well as its members, because a room of held
// seats alone points to it while members is empty.
struct Server::Lobby {
  std::string version;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms;
  std::set<Client*> members;  // every client that said Hello with this version
  // listDirty asks for the room list and the counts, statsDirty for the counts only. step() sends
  // them no more often than roomListInterval.
  bool listDirty = false, statsDirty = false;
  // Far in the past, so the first change is sent without waiting for the interval.
  double lastUpdate = -1e9;
};

// One per connection. It lives behind a unique_ptr, so moving it from clients_ to held_ leaves its
// address, and the raw pointers to it, unchanged.
struct Server::Client {
  PeerId peer = 0;
  std::uint32_t id = 0;
  // Hello leads from AwaitHello to Lobby, joins and leaves switch between Lobby and InRoom, and a
  // kick or timeout ends in Gone. A Gone client stays in clients_, ignored by input and output,
  // until the transport reports the disconnect.
  enum class State { AwaitHello, Lobby, InRoom, Gone } state = State::AwaitHello;
  double connectedAt = 0;
  std::string nick;
  // Null before Hello, after a kick and while held. Whoever clears it also lowers helloedClients_,
  // so a null here means the client is no longer counted.
  Lobby* lobby = nullptr;
  Room* room = nullptr;
  std::int32_t actor = 0;
  // Message budget. Unlike the other buckets it may go below zero, and the depth of the debt
  // decides when the client is cut off.
  double tokens = 0;
  double lastRefill = 0;
  double byteTokens = 0, lastByteRefill = 0;
  double joinTokens = 0, lastJoinRefill = 0;
  // Shared by the message and the byte notices, so a client hears of throttling at most once a
  // second, whichever limit it hit.
  double throttleToldAt = -1e9;
  double lastHeard = 0;        // when its last packet arrived
  // Kept here and not in the Player entry, so onRejoin() has to copy it to the new connection.
  std::size_t propBytes = 0;   // encoded size of the player's table in its room
  std::size_t objects = 0;     // objects it owns in its room
  std::string address;
  Address* addr = nullptr;
  // Never lowered, so malformed input adds up over the whole connection.
  int strikes = 0;
  // True while the client is in pendingOutput_, which keeps it from being listed twice.
  bool pending = false;
  double sendDue = 0;          // when its pending batch goes out (batchWindow)
  // One batch per channel, indexed by the channel's integer value.
  std::vector<std::uint8_t> out[2];
  std::uint32_t pings = 0;     // pings received (echoed in every pong)
  // Held seats: the token that takes this seat back, reliable frames counted both ways on this
  // connection (and the recent ones sent, kept), and while held, until when.
  std::string seatToken;
  SentFrames sent;
  std::uint32_t reliableIn = 0;
  bool held = false;
  double heldUntil = 0;
};

Server::Server(ServerTransport& transport, ServerConfig config, std::function<double()> clock)
    : transport_(transport), config_(config), clock_(std::move(clock)) {
  // With no clock given, time starts at 0 and step() does not move it.
  now_ = clock_ ? clock_() : 0.0;
  windowStartTime_ = now_;
  nextHousekeeping_ = now_ + 1.0;
}

// Defined here because a unique_ptr can only destroy a complete type, and the nested structs are
// completed in this file.
Server::~Server() = default;

// Counts the rooms of all game versions on this server. maxRooms is compared with this sum, so
// versions share one limit.
std::size_t Server::roomCount() const {
  std::size_t n = 0;
  for (auto& [v, l] : lobbies_) n += l->rooms.size();
  return n;
}

void Server::log(ServerLogLevel level, std::string_view text) const {
  if (log_ && level >= logLevel_) log_(level, text);
}

// The order matters: input comes first, so that its replies join this step's batches, and the
// queues are measured after the flush, so that they include what was just sent.
void Server::step() {
  if (clock_) {
    double t = clock_();
    // A clock that jumps back is ignored. Since now_ never decreases here, the token buckets never
    // see a negative interval.
    if (t > now_) now_ = t;
  }
  TransportEvent ev;
  while (transport_.poll(ev)) handleEvent(ev);

  if (now_ >= nextHousekeeping_) housekeeping();
  // Many changes within one interval collapse into one update per lobby. The call with nullptr
  // addresses the whole lobby and clears its flags.
  for (auto& [v, lobby] : lobbies_)
    if ((lobby->listDirty || lobby->statsDirty) && now_ - lobby->lastUpdate >= config_.roomListInterval)
      sendLobbyUpdate(*lobby, nullptr);

  // With a batch window each client's batch leaves when its own time is up. Otherwise all leave
  // together: in every step when sendInterval is 0, or with an interval of 0.05 and a flush at
  // 10.00, in the first step from 10.05 on.
  if (config_.batchWindow > 0) {
    flushDue();
  } else if (config_.sendInterval <= 0 || now_ >= nextSend_) {
    flushAll();
    nextSend_ = now_ + config_.sendInterval;
  }
  transport_.flush();
  if (now_ >= nextQueueCheck_) checkSendQueues();
  updateRates();
}

void Server::housekeeping() {
  nextHousekeeping_ = now_ + 1.0;
  // Collected first, so that kick() does not run while clients_ is being walked.
  std::vector<Client*> late;
  for (auto& [peer, c] : clients_)
    if (c->state == Client::State::AwaitHello && now_ - c->connectedAt > config_.helloTimeout) late.push_back(c.get());
  for (Client* c : late) kick(*c, RefuseReason::HelloTimeout, "no hello");
  expireSeats();
  // Forget addresses that have nothing left to remember.
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    const Address& a = *it->second;
    // An address with a partly used bucket must be kept: a new entry starts full, so forgetting it
    // early would hand the spent tokens back. With burst 10, rate 5 and 2 tokens left, the bucket
    // is full again after 1.6 seconds.
    const bool full = a.tokens + (now_ - a.lastRefill) * config_.connectsPerSecond >= config_.connectBurst;
    if (a.connections == 0 && a.inRoom == 0 && now_ >= a.cooldownUntil && now_ >= a.playerUntil && full) {
      it = addresses_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::checkSendQueues() {
  // Ten times a second: a peer that does not take what is sent to it is dropped before its
  // queue costs the others, and the queues together stay within their budget.
  nextQueueCheck_ = now_ + 0.1;
  std::vector<std::pair<std::size_t, Client*>> queues;
  std::vector<Client*> silent;
  std::size_t total = 0;
  for (auto& [peer, c] : clients_) {
    if (c->state == Client::State::Gone) continue;
    // Applies only to clients in a room, and a timeout of 0 turns it off. The test stands before
    // the empty-queue shortcut, because a silent client often has nothing queued.
    if (config_.silenceTimeout > 0 && c->state == Client::State::InRoom && now_ - c->lastHeard > config_.silenceTimeout)
      silent.push_back(c.get());
    std::size_t q = transport_.queuedBytes(peer);
    if (q == 0) continue;
    total += q;
    queues.emplace_back(q, c.get());
  }
  std::sort(queues.begin(), queues.end(), [](auto& a, auto& b) { return a.first > b.first; });
  // Largest first, stopping at the first queue that fits its own limit while the sum fits the
  // total. With limits 100 and 250 and queues of 120, 90, 80 and 60, the sum is 350; dropping 120
  // leaves 230, and 90 fits, so the rest stay.
  for (auto& [q, c] : queues) {
    if (q <= config_.maxSendQueueBytes && total <= config_.maxTotalSendQueueBytes) break;
    total -= q;
    ++stats_.overloaded;
    kick(*c, RefuseReason::Overloaded, "send queue of " + std::to_string(q) + " bytes not drained", false);
  }
  // The loop above may already have kicked a silent client, so the state is checked again.
  for (Client* c : silent)
    if (c->state != Client::State::Gone) timeOut(*c);
}

// The client must be in a room, since its name is read for the log; checkSendQueues() selects only
// such clients.
void Server::timeOut(Client& c) {
  // Gone without a word: it leaves its room now (or its seat is held), and its connection is closed.
  ++stats_.timeouts;
  log(ServerLogLevel::Info, "client " + std::to_string(c.id) + " timed out in room " + c.room->name + " (silent " +
                                std::to_string(static_cast<int>((now_ - c.lastHeard) * 1000)) + " ms)");
  if (mayHoldSeat(c)) {
    const PeerId peer = c.peer;
    // The peer was copied beforehand because holdSeat() resets it to 0. The transport's later
    // disconnect event then finds no client under that peer and does nothing.
    holdSeat(c);
    transport_.disconnect(peer, false, 0);
    return;
  }
  leaveRoom(c, false);
  Lobby* lobby = c.lobby;
  if (lobby) {
    // Undone here and marked by the null lobby, so that removeClient() does not lower
    // helloedClients_ a second time when the disconnect arrives.
    lobby->members.erase(&c);
    markLobbyDirty(*lobby, false);
    c.lobby = nullptr;
    --helloedClients_;
    freeLobbyIfEmpty(lobby);
  }
  c.state = Client::State::Gone;
  transport_.disconnect(c.peer, false, 0);
}

// Decides whether a new connection may stay and puts the reason in `why`. Even a refused address
// gets an entry, so its rate is remembered. handleEvent() compares the text "server full" to
// choose the refusal code, so the two strings must stay equal.
bool Server::admit(const std::string& address, std::string& why) {
  auto& slot = addresses_[address];
  if (!slot) {
    slot = std::make_unique<Address>();
    slot->tokens = config_.connectBurst;
    slot->lastRefill = now_;
  }
  Address& a = *slot;
  if (now_ < a.cooldownUntil) {
    why = "address cooling down after a cut-off";
    return false;
  }
  // The token is taken before the two count checks below, so attempts that fail there still use up
  // the address's rate. An address that is cooling down is refused earlier and pays nothing.
  if (!takeTokens(a.tokens, a.lastRefill, now_, config_.connectsPerSecond, config_.connectBurst, 1.0)) {
    why = "too many new connections from this address";
    return false;
  }
  if (a.connections >= config_.maxConnectionsPerAddress) {
    why = "too many connections from this address";
    return false;
  }
  // Includes connections that have not said Hello and Gone ones whose disconnect has not arrived;
  // held seats are not in clients_.
  const int open = static_cast<int>(clients_.size());
  const bool player = a.inRoom > 0 || now_ < a.playerUntil;
  // With maxClients 100 and rejoinReserve 10, strangers are refused from 90 open connections on,
  // while an address with a current or recent player gets in until 100.
  if (open >= config_.maxClients || (!player && open >= config_.maxClients - config_.rejoinReserve)) {
    why = "server full";
    return false;
  }
  return true;
}

// Rates are averages over a window of at least one second, divided by its real length: 300
// messages in 1.5 seconds give 200 per second. The whole stats block is then copied as the start
// of the next window.
void Server::updateRates() {
  double dt = now_ - windowStartTime_;
  if (dt < 1.0) return;
  stats_.messagesInPerSecond = static_cast<double>(stats_.messagesIn - windowStart_.messagesIn) / dt;
  stats_.messagesOutPerSecond = static_cast<double>(stats_.messagesOut - windowStart_.messagesOut) / dt;
  stats_.bytesInPerSecond = static_cast<double>(stats_.bytesIn - windowStart_.bytesIn) / dt;
  stats_.bytesOutPerSecond = static_cast<double>(stats_.bytesOut - windowStart_.bytesOut) / dt;
  windowStart_ = stats_;
  windowStartTime_ = now_;
}

void Server::shutdown() {
  std::vector<Client*> all;
  for (auto& [p, c] : clients_) all.push_back(c.get());
  // Each kick tells the client and flushes it at once. The flush afterwards empties
  // pendingOutput_, where kicked clients are still listed.
  for (Client* c : all) kick(*c, RefuseReason::ShuttingDown, "server shutting down", false);
  flushAll();
  transport_.flush();
}

void Server::handleEvent(TransportEvent& ev) {
  switch (ev.type) {
    case TransportEvent::Type::Connected: {
      // A second Connected for a known peer is ignored, so its state and the connection count stay
      // as they are.
      if (clients_.count(ev.peer)) return;
      std::string why;
      if (!admit(ev.address, why)) {
        // Turned away before it costs anything: one answer, then the connection closes.
        const RefuseReason reason = why == "server full" ? RefuseReason::ServerFull : RefuseReason::AddressLimit;
        scratch_.clear();
        encode(ServerMessage{Refused{reason, why}}, scratch_);
        // Sent straight through the transport, since a refused peer has no Client and so no batch
        // to wait in.
        transport_.send(ev.peer, Channel::Reliable, scratch_);
        transport_.disconnect(ev.peer, false, static_cast<std::uint32_t>(reason));
        ++stats_.refusedConnections;
        log(ServerLogLevel::Debug, "refused connection from " + ev.address + ": " + why);
        return;
      }
      auto c = std::make_unique<Client>();
      c->peer = ev.peer;
      c->id = nextClientId_++;
      c->connectedAt = now_;
      // The buckets start full, so a client may use its whole burst right after connecting.
      c->tokens = config_.messageBurst;
      c->lastRefill = now_;
      c->byteTokens = config_.byteBurst;
      c->lastByteRefill = now_;
      c->joinTokens = config_.joinBurst;
      c->lastHeard = now_;
      c->lastJoinRefill = now_;
      c->address = ev.address;
      // admit() has just created or found this entry, so the pointer is not null.
      c->addr = addresses_[ev.address].get();
      ++c->addr->connections;
      clients_.emplace(ev.peer, std::move(c));
      ++stats_.connects;
      return;
    }
    case TransportEvent::Type::Disconnected:
      // Only the goodbye code counts as leaving on purpose. Any other code is a lost connection,
      // which may leave a held seat behind.
      removeClient(ev.peer, ev.code != kGoodbyeCode);
      return;
    case TransportEvent::Type::Received: {
      auto it = clients_.find(ev.peer);
      // Counted before the lookup, so traffic from unknown or Gone peers shows in the statistics
      // too.
      ++stats_.packetsIn;
      stats_.bytesIn += ev.data.size();
      if (it == clients_.end() || it->second->state == Client::State::Gone) return;
      // Any packet proves the connection is alive, even one that is dropped further on.
      it->second->lastHeard = now_;
      handlePacket(*it->second, ev.channel, ev.data);
      return;
    }
  }
}

// Counts a refused message; with no client given it only counts. The client is kicked when its
// strikes exceed the limit, so a limit of 5 allows five and cuts off at the sixth. It may
// therefore be Gone on return, though its object still exists.
void Server::drop(Client* c, DropReason reason, bool strike) {
  ++stats_.dropped[static_cast<std::size_t>(reason)];
  if (c && strike && ++c->strikes > config_.malformedLimit) kick(*c, RefuseReason::Malformed, "malformed input");
}

// Splits a packet into frames and passes each through the message budget, the byte budget and the
// decoder before handle(). The state is tested before each frame because the previous one may have
// got the client kicked.
void Server::handlePacket(Client& c, Channel channel, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxPacketBytes) return drop(&c, DropReason::Oversized, true);
  FrameReader frames(data, kMaxClientMessageBytes);
  Frame f;
  while (c.state != Client::State::Gone && frames.next(f)) {
    ++stats_.messagesIn;
    // Counted before the checks below, so a frame that is dropped still counts as arrived in the
    // number that Rejoined reports.
    if (channel == Channel::Reliable) ++c.reliableIn;  // what a rejoin says arrived
    // Token bucket: a message over budget is dropped; far over it, the client is cut off.
    c.tokens = std::min(config_.messageBurst, c.tokens + (now_ - c.lastRefill) * config_.messagesPerSecond);
    c.lastRefill = now_;
    // Dropped messages are charged too, so a client that keeps sending sinks deeper. With a burst
    // of 20 it is dropped below 0 and kicked below -20.
    c.tokens -= 1.0;
    if (c.tokens < 0) {
      drop(&c, DropReason::RateLimited);
      if (c.tokens < -config_.messageBurst) {
        kick(c, RefuseReason::Flooding, "message rate limit");
      } else if (now_ - c.throttleToldAt >= 1.0) {
        c.throttleToldAt = now_;
        // Tells the client how many seconds of silence repay the debt: at -5 tokens and 10
        // messages per second that is 0.5.
        send(c, Throttled{ThrottleKind::Messages, static_cast<float>(-c.tokens / config_.messagesPerSecond)});
      }
      continue;
    }
    // What others would receive is paid for by its sender in bytes too.
    switch (static_cast<Kind>(f.kind)) {
      case Kind::SetNick: case Kind::SetRoomProps: case Kind::SetPlayerProps: case Kind::RpcCall:
      case Kind::Instantiate: case Kind::StreamUpdate:
        // The 3 stands for the frame's header bytes. The charge comes before decoding, so a
        // malformed frame of these kinds costs its bytes as well; `continue` goes on with the next
        // frame of the packet.
        if (!relayBudget(c, 3 + f.body.size())) continue;
        break;
      default: break;
    }
    // decoded_ is reused for each frame, and handlers may move its contents out, so nothing may
    // refer to it after handle() returns.
    DecodeError e = decodeClient(f, decoded_);
    if (e != DecodeError::None) {
      drop(&c, e == DecodeError::UnknownKind ? DropReason::UnknownKind
                                             : (e == DecodeError::Oversized ? DropReason::Oversized : DropReason::Malformed),
           true);
      continue;
    }
    handle(c, channel, decoded_);
  }
  // The loop ends both at the end of the packet and at a broken frame; error() tells which. After
  // a broken frame the rest of the packet is not read.
  if (frames.error() != DecodeError::None && c.state != Client::State::Gone)
    drop(&c, frames.error() == DecodeError::Oversized ? DropReason::Oversized : DropReason::Malformed, true);
}

bool Server::relayBudget(Client& c, std::size_t bytes) {
  const double cost = static_cast<double>(bytes);
  // A frame larger than byteBurst can never pass, however long the client waits.
  if (takeTokens(c.byteTokens, c.lastByteRefill, now_, config_.bytesPerSecond, config_.byteBurst, cost)) return true;
  drop(&c, DropReason::ByteLimited);
  if (now_ - c.throttleToldAt >= 1.0) {
    c.throttleToldAt = now_;
    // takeTokens() has already refilled the bucket, so the shortfall is current: a cost of 300
    // with 100 tokens at 1000 bytes per second gives 0.2 seconds.
    send(c, Throttled{ThrottleKind::Bytes, static_cast<float>((cost - c.byteTokens) / config_.bytesPerSecond)});
  }
  return false;
}

void Server::handle(Client& c, Channel channel, ClientMessage& m) {
  // Past this check, a message other than Hello comes from a client that has a lobby, and the join
  // handlers dereference that pointer without testing it.
  if (c.state == Client::State::AwaitHello && !std::holds_alternative<Hello>(m)) return drop(&c, DropReason::BadState, true);
  // Everything but streams and pings must come on the reliable channel, or its order means nothing.
  if (channel == Channel::Unreliable && !std::holds_alternative<StreamUpdate>(m) && !std::holds_alternative<Ping>(m))
    return drop(&c, DropReason::BadState);
  // Picks the handler at compile time from the message's type. A type without a branch here is
  // accepted and does nothing.
  std::visit(
      [&](auto& msg) {
        using T = std::decay_t<decltype(msg)>;
        if constexpr (std::is_same_v<T, Hello>) {
          onHello(c, msg);
        } else if constexpr (std::is_same_v<T, SetNick>) {
          // In the lobby the nick is only cleaned. It has to be unique only within a room, so that
          // is checked here when the client is in one, and again on each join.
          c.nick = names::cleanNick(msg.nick);
          if (c.room) {
            c.nick = uniqueNickIn(*c.room, c.nick, &c);
            broadcast(*c.room, NickChanged{c.actor, c.nick});
          }
        } else if constexpr (std::is_same_v<T, JoinOrCreate>) {
          onJoinOrCreate(c, msg);
        } else if constexpr (std::is_same_v<T, JoinWithTicket>) {
          onJoinWithTicket(c, msg);
        } else if constexpr (std::is_same_v<T, Rejoin>) {
          onRejoin(c, msg);
        } else if constexpr (std::is_same_v<T, LeaveRoom>) {
          if (!c.room) return drop(&c, DropReason::NotInRoom);
          leaveRoom(c, true);
        } else if constexpr (std::is_same_v<T, SetRoomProps>) {
          onSetRoomProps(c, msg);
        } else if constexpr (std::is_same_v<T, SetPlayerProps>) {
          onSetPlayerProps(c, msg);
        } else if constexpr (std::is_same_v<T, RpcCall>) {
          onRpc(c, msg);
        } else if constexpr (std::is_same_v<T, Instantiate>) {
          onInstantiate(c, msg);
        } else if constexpr (std::is_same_v<T, Destroy>) {
          onDestroy(c, msg);
        } else if constexpr (std::is_same_v<T, StreamUpdate>) {
          onStream(c, channel, msg);
        } else if constexpr (std::is_same_v<T, Ping>) {
          // now_ dates from the start of the step, so the clock is read again for a closer time;
          // std::max keeps the answer from lying before now_. The pong goes back on the ping's own
          // channel.
          send(c, Pong{msg.seq, msg.clientTime, clock_ ? std::max(now_, clock_()) : now_, ++c.pings}, channel);
          // Must follow send(), because the first frame of a batch sets sendDue itself and would
          // overwrite this.
          c.sendDue = now_;  // a round trip held in a batch would read as a longer ping
        } else if constexpr (std::is_same_v<T, KickPlayer>) {
          onKickPlayer(c, msg);
        } else if constexpr (std::is_same_v<T, SetRoomFlags>) {
          if (!c.room) return drop(&c, DropReason::NotInRoom);
          if (c.room->master != c.actor) return drop(&c, DropReason::Unauthorized);
          c.room->isOpen = msg.isOpen;
          c.room->isVisible = msg.isVisible;
          broadcast(*c.room, RoomFlagsChanged{msg.isOpen, msg.isVisible});
          markLobbyDirty(*c.room->lobby, true);
        }
      },
      m);
}

void Server::onHello(Client& c, Hello& m) {
  if (c.state != Client::State::AwaitHello) return drop(&c, DropReason::BadState);
  if (m.protocol != kProtocolVersion)
    return kick(c, RefuseReason::ProtocolMismatch, "protocol " + std::to_string(kProtocolVersion) + " expected");
  // Counts clients that are in a lobby or a room. Connections still waiting for Hello are limited
  // separately, in admit().
  if (helloedClients_ >= config_.maxClients) return kick(c, RefuseReason::ServerFull, "server full");
  // Tested before lobbyFor() creates anything, so a refused version leaves no empty lobby behind.
  // A version that already has a lobby is still accepted at the limit.
  if (!lobbies_.count(m.gameVersion) && static_cast<int>(lobbies_.size()) >= config_.maxLobbies)
    return kick(c, RefuseReason::BadHello, "too many game versions");
  ++helloedClients_;
  c.state = Client::State::Lobby;
  c.nick = names::cleanNick(m.nick);
  Lobby& lobby = lobbyFor(m.gameVersion);
  c.lobby = &lobby;
  lobby.members.insert(&c);
  // Welcome and the lobby update share the reliable batch, so the client learns its id before it
  // sees the rooms. The newcomer is already in members and is counted in its own update.
  send(c, Welcome{kProtocolVersion, c.id, now_});
  sendLobbyUpdate(lobby, &c);
  markLobbyDirty(lobby, false);
  log(ServerLogLevel::Debug, "client " + std::to_string(c.id) + " entered lobby " + m.gameVersion);
}

// Creates the lobby on first use. The reference stays valid while other lobbies come and go,
// because each sits behind a unique_ptr.
Server::Lobby& Server::lobbyFor(const std::string& version) {
  auto it = lobbies_.find(version);
  if (it != lobbies_.end()) return *it->second;
  auto l = std::make_unique<Lobby>();
  l->version = version;
  return *lobbies_.emplace(version, std::move(l)).first->second;
}

// A list change implies a count change, as each update starts with the counts.
void Server::markLobbyDirty(Lobby& lobby, bool list) {
  if (list) lobby.listDirty = true;
  lobby.statsDirty = true;
}

// With `only` set, one client gets the full list at once and the flags stay, since the others are
// still owed the change. Without it, members waiting in the lobby get the update and the flags are
// cleared.
void Server::sendLobbyUpdate(Lobby& lobby, Client* only) {
  LobbyStats stats{static_cast<std::uint32_t>(lobby.members.size()), static_cast<std::uint32_t>(lobby.rooms.size())};
  if (placement_) {
    stats.playersOnline += placement_->remotePlayers(lobby.version);
    stats.rooms += placement_->remoteRoomCount(lobby.version);
  }
  std::vector<std::uint8_t> frames;
  encode(ServerMessage{stats}, frames);
  // The list only when it changed (or for a newcomer); the counts travel alone otherwise.
  const bool withList = only != nullptr || lobby.listDirty;
  if (withList) {
    // Rooms a player can join first, fullest first and newest first among equals, then the full
    // and closed ones, as many as fit the list's byte budget: a flood of rooms cannot hide new
    // joinable ones behind old ones.
    // The rooms of the other servers of the service (if any) are ordered among this one's.
    struct Listed {
      bool joinable;
      std::size_t players;
      double created;
      std::uint64_t order;
      // Exactly one of local and remote is set and tells where the entry's data comes from.
      const Room* local;
      const RoomEntry* remote;
    };
    std::vector<Listed> ordered;
    for (auto& [n, r] : lobby.rooms)
      if (r->isVisible)
        ordered.push_back({r->isOpen && static_cast<int>(r->players.size()) < r->maxPlayers, r->players.size(),
                           r->createdAt, r->order, r.get(), nullptr});
    if (placement_)
      for (const RemoteRoom& rr : placement_->remoteRooms(lobby.version))
        ordered.push_back({rr.entry.isOpen && rr.entry.playerCount < rr.entry.maxPlayers, rr.entry.playerCount,
                           rr.seenAt, 0, nullptr, &rr.entry});
    // A joinable room with 5 players comes before one with 2, and both come before a full room
    // with 8. Time and then creation order settle ties.
    std::sort(ordered.begin(), ordered.end(), [&](const Listed& a, const Listed& b) {
      if (a.joinable != b.joinable) return a.joinable;
      if (a.players != b.players) return a.players > b.players;
      if (a.created != b.created) return a.created > b.created;
      return a.order > b.order;
    });
    RoomList list;
    std::size_t bytes = 3 + 2;
    // The configured budget cannot exceed what one message may hold.
    const std::size_t budget = std::min(config_.lobbyListBytes, kMaxServerMessageBytes);
    for (const Listed& item : ordered) {
      if (list.rooms.size() >= kMaxListedRooms) break;
      RoomEntry e;
      std::size_t size = 0;
      if (const Room* r = item.local) {
        e.name = r->name;
        e.playerCount = static_cast<std::uint8_t>(r->players.size());
        e.maxPlayers = static_cast<std::uint8_t>(r->maxPlayers);
        e.isOpen = r->isOpen;
        // Has to follow what encode() writes, or the budget is wrong. A room with an 8-letter name
        // takes 2 + 8 + 3 + 2 = 15 bytes, and a listed integer under a 3-letter key adds 10.
        size = 2 + e.name.size() + 3 + 2;
        for (const auto& k : r->lobbyKeys)
          if (auto p = r->props.find(k); p != r->props.end()) {
            e.props.emplace_back(k, p->second);
            size += entryBytes(k, p->second);
          }
      } else {
        e = *item.remote;
        size = 2 + e.name.size() + 3 + 2;
        for (const auto& [k, v] : e.props) size += entryBytes(k, v);
      }
      // Ends the list at the first room that does not fit, even if a smaller one further on would,
      // so a lower-ranked room is never shown in place of a higher one.
      if (bytes + size > budget) break;
      bytes += size;
      list.rooms.push_back(std::move(e));
    }
    if (!encode(ServerMessage{list}, frames)) log(ServerLogLevel::Error, "room list does not fit its budget");
  }
  // The buffer may hold two frames, counts and list. sendFrame() appends them as one piece and
  // counts them separately by their headers.
  auto deliver = [&](Client& c) { sendFrame(c, frames, Channel::Reliable); };
  if (only) {
    deliver(*only);
    return;
  }
  // Members who are in a room are skipped; leaveRoom() sends them a fresh list when they come
  // back.
  for (Client* c : lobby.members)
    if (c->state == Client::State::Lobby) deliver(*c);
  lobby.listDirty = lobby.statsDirty = false;
  lobby.lastUpdate = now_;
}

ServerSummary Server::summary() const {
  ServerSummary out;
  out.clients = static_cast<std::uint32_t>(clients_.size());
  for (auto& [v, lobby] : lobbies_) {
    LobbySummary l;
    l.version = v;
    l.players = static_cast<std::uint32_t>(lobby->members.size());
    l.rooms = static_cast<std::uint32_t>(lobby->rooms.size());
    for (auto& [n, r] : lobby->rooms) {
      // Load is the number of places promised, not taken: two rooms for 8 with one player each
      // give 16.
      out.load += static_cast<std::uint32_t>(r->maxPlayers);
      // Hidden rooms count towards load and rooms, but only their names are reported.
      if (!r->isVisible) {
        l.hidden.push_back(r->name);
        continue;
      }
      RoomEntry e;
      e.name = r->name;
      e.playerCount = static_cast<std::uint8_t>(r->players.size());
      e.maxPlayers = static_cast<std::uint8_t>(r->maxPlayers);
      e.isOpen = r->isOpen;
      for (const auto& k : r->lobbyKeys)
        if (auto p = r->props.find(k); p != r->props.end()) e.props.emplace_back(k, p->second);
      l.visible.push_back(std::move(e));
    }
    out.lobbies.push_back(std::move(l));
  }
  return out;
}

// Only marks the lobbies; the merged list goes out from step() under the same interval as local
// changes.
void Server::remoteRoomsChanged() {
  for (auto& [v, lobby] : lobbies_) markLobbyDirty(*lobby, true);
}

// Accepts null. The lobby may be destroyed here, so callers must not use the pointer afterwards.
void Server::freeLobbyIfEmpty(Lobby* lobby) {
  if (!lobby || !lobby->members.empty() || !lobby->rooms.empty()) return;
  lobbies_.erase(lobby->version);
}

// Returns the next actor number, or 0 when none is free. Numbers rise without reuse until the
// counter passes the highest, then the room switches to searching for good. With a highest of 3,
// actors 1 and 3 present and an object left by 2, the result is 0.
std::int32_t Server::allocateActor(Room& room) {
  // The clamp keeps a configured value outside 1 to kMaxActorNumber from taking effect.
  const std::int32_t highest = std::clamp(config_.maxActorNumber, 1, kMaxActorNumber);
  if (room.nextActor > highest) {
    room.actorsWrapped = true;
    room.nextActor = 1;
  }
  if (!room.actorsWrapped) return room.nextActor++;
  // After the counter ran out, the lowest number held by nobody present and by no cached object.
  std::set<std::int32_t> taken;
  for (auto& p : room.players) taken.insert(p.actor);
  // An object can outlive its owner when cleanupOnLeave is off. Giving that number to a newcomer
  // would make the newcomer its owner.
  for (auto& [id, o] : room.objects) taken.insert(o.owner);
  for (std::int32_t a = 1; a <= highest; ++a)
    if (!taken.count(a)) return a;
  return 0;
}

void Server::onJoinWithTicket(Client& c, JoinWithTicket& m) {
  if (c.state == Client::State::InRoom) return send(c, JoinFailed{JoinError::AlreadyInRoom, "already in a room"});
  // Cleaned as onJoinOrCreate() will clean it, so the ticket is checked against the name that is
  // really joined. A server without placement refuses every ticket.
  const std::string room = names::cleanRoomName(m.join.room);
  if (!placement_ || !placement_->checkTicket(m.ticket, c.lobby->version, room)) {
    log(ServerLogLevel::Info, "client " + std::to_string(c.id) + " brought a bad ticket for room " + room);
    return send(c, JoinFailed{JoinError::BadTicket, joinErrorText(JoinError::BadTicket)});
  }
  // `placed` skips the routing step, so a client that was sent here is not sent on again.
  onJoinOrCreate(c, m.join, true);
}

// Resolves the name, checks the request, builds the whole reply and only then enters the player. A
// new room stays in `fresh` until the reply is encoded, so each early return discards it without a
// trace in the lobby.
void Server::onJoinOrCreate(Client& c, JoinOrCreate& m, bool placed) {
  if (c.state == Client::State::InRoom) return send(c, JoinFailed{JoinError::AlreadyInRoom, "already in a room"});
  // Every join is answered: joined, or refused with a reason; never half done.
  auto refuse = [&](JoinError code, const char* text, bool create) {
    if (create) return send(c, CreateFailed{code, text});
    send(c, JoinFailed{code, text});
  };
  Lobby& lobby = *c.lobby;
  Room* room = nullptr;
  // Room names are cleaned like nicks, and a name that looks like an existing room's is that room.
  m.room = names::cleanRoomName(m.room);
  // The exact name is looked up first; only on a miss are the folded names compared one by one. On
  // a match m.room takes the existing spelling, so the find below succeeds.
  if (!lobby.rooms.count(m.room)) {
    const std::string folded = names::fold(m.room);
    for (auto& [name, r] : lobby.rooms)
      if (names::fold(name) == folded) {
        m.room = name;
        break;
      }
  }
  auto existing = lobby.rooms.find(m.room);
  const bool create = existing == lobby.rooms.end();
  // Charged after the lookup because the kind of refusal depends on whether the room would be
  // created.
  if (!takeTokens(c.joinTokens, c.lastJoinRefill, now_, config_.joinsPerSecond, config_.joinBurst, 1.0))
    return refuse(JoinError::TooManyJoins, "joining too often", create);
  std::unique_ptr<Room> fresh;
  if (!create) {
    room = existing->second.get();
    if (!room->isOpen) return send(c, JoinFailed{JoinError::RoomClosed, "room closed"});
    if (room->removed.count(c.id)) return send(c, JoinFailed{JoinError::RoomClosed, "removed from this room"});
    // Held seats are still in players, so they keep their places taken.
    if (static_cast<int>(room->players.size()) >= room->maxPlayers)
      return send(c, JoinFailed{JoinError::RoomFull, "room full"});
  } else {
    const auto& o = m.options;
    if (m.room.empty()) return send(c, CreateFailed{JoinError::InvalidName, "empty room name"});
    if (o.maxPlayers < kMinRoomPlayers || o.maxPlayers > kMaxRoomPlayers)
      return send(c, CreateFailed{JoinError::InvalidOptions, "maximum players out of range"});
    if (static_cast<int>(roomCount()) >= config_.maxRooms)
      return send(c, CreateFailed{JoinError::TooManyRooms, "too many rooms"});
    fresh = std::make_unique<Room>();
    Room& r = *fresh;
    r.name = m.room;
    r.lobby = &lobby;
    r.maxPlayers = o.maxPlayers;
    r.isOpen = o.isOpen;
    r.isVisible = o.isVisible;
    r.cleanupOnLeave = o.cleanupOnLeave;
    r.lobbyKeys = o.lobbyKeys;
    std::size_t lobbyBytes = 0;
    // An empty value means "no entry", so it is neither stored nor counted.
    for (auto& [k, v] : o.initialProps)
      if (!std::holds_alternative<std::monostate>(v)) {
        r.props[k] = v;
        r.propBytes += entryBytes(k, v);
        if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), k) != r.lobbyKeys.end()) lobbyBytes += entryBytes(k, v);
      }
    if (r.propBytes > config_.maxRoomPropBytes || lobbyBytes > config_.maxLobbyPropBytes)
      return send(c, CreateFailed{JoinError::InvalidOptions, "room properties over budget"});
    room = fresh.get();
    // One of several servers: the room may live elsewhere already, or belong on a server with
    // more room; the client is sent there with a ticket.
    if (placement_ && !placed) {
      // Asked only for a name not found here. When the room belongs elsewhere, the redirect is the
      // answer and the prepared room is dropped.
      Route route = placement_->route(lobby.version, m.room, o.maxPlayers);
      if (route.where == Route::Where::Elsewhere) {
        log(ServerLogLevel::Debug, "client " + std::to_string(c.id) + " sent to " + route.redirect.host + ":" +
                                       std::to_string(route.redirect.port) + " for room " + m.room);
        return send(c, route.redirect);
      }
    }
  }

  // The reply is built and measured before anything changes.
  const std::int32_t actor = allocateActor(*room);
  if (actor == 0) return refuse(JoinError::RoomFull, "no actor number free", create);
  c.nick = uniqueNickIn(*room, c.nick, &c);
  Joined j;
  j.room = room->name;
  j.actor = actor;
  // A room without a master gives the role to the joiner. The reply must say so already, as
  // room->master is set only further down.
  j.master = room->master != 0 ? room->master : actor;
  j.maxPlayers = static_cast<std::uint8_t>(room->maxPlayers);
  j.isOpen = room->isOpen;
  j.isVisible = room->isVisible;
  j.created = create;
  for (auto& [k, v] : room->props) j.roomProps.emplace_back(k, v);
  for (auto& pl : room->players) {
    PlayerEntry e{pl.actor, pl.client->nick, {}};
    for (auto& [k, v] : pl.props) e.props.emplace_back(k, v);
    j.players.push_back(std::move(e));
  }
  // The joiner is last in its own player list, and so the PlayerEntered broadcast below leaves it
  // out.
  j.players.push_back(PlayerEntry{actor, c.nick, {}});
  scratch_.clear();
  // The reply carries the room's properties and all players with theirs, so it can outgrow one
  // message. The join is then refused instead of sending part of the state.
  if (!encode(ServerMessage{j}, scratch_)) {
    log(ServerLogLevel::Warning, "join of room " + room->name + " refused: the room does not fit one reply");
    return refuse(JoinError::RoomTooLarge, "room too large to join", create);
  }
  std::vector<std::uint8_t> joinedFrame;
  // Taken out of scratch_, which the next send() or broadcast() overwrites.
  joinedFrame.swap(scratch_);

  if (fresh) {
    fresh->order = objectOrder_++;
    fresh->createdAt = now_;
    room = lobby.rooms.emplace(m.room, std::move(fresh)).first->second.get();
    log(ServerLogLevel::Debug, "room created: " + m.room);
  }
  Player p;
  p.client = &c;
  p.actor = actor;
  room->players.push_back(std::move(p));
  if (room->nextActor <= actor && !room->actorsWrapped) room->nextActor = actor + 1;
  if (room->master == 0) room->master = actor;
  c.state = Client::State::InRoom;
  c.room = room;
  c.actor = actor;
  c.propBytes = 0;
  c.objects = 0;
  if (c.addr) ++c.addr->inRoom;
  log(ServerLogLevel::Info, "client " + std::to_string(c.id) + " joined room " + room->name + " as actor " +
                                std::to_string(actor) + (create ? " (created)" : ""));

  // Joined has to come before the objects, because it tells the client which room and actor they
  // relate to.
  sendFrame(c, joinedFrame, Channel::Reliable);
  // Replayed in the order of creation, which those already in the room saw too.
  std::vector<const Object*> cached;
  for (auto& [id, o] : room->objects) cached.push_back(&o);
  std::sort(cached.begin(), cached.end(), [](const Object* a, const Object* b) { return a->order < b->order; });
  for (const Object* o : cached) send(c, o->message);
  afterJoin(c, *room);
  broadcast(*room, PlayerEntered{PlayerEntry{c.actor, c.nick, {}}}, &c);
  markLobbyDirty(lobby, true);
}

// The one way out of a room, for leaving, kicks, timeouts and seats given up. The client is taken
// out and reset before the broadcasts, so it receives none of them. The room may be destroyed on
// return.
void Server::leaveRoom(Client& c, bool tellClient) {
  Room* room = c.room;
  if (!room) return;
  // Done first, so the token cannot bring back a seat that has been given up.
  dropSeatToken(c);
  auto it = std::find_if(room->players.begin(), room->players.end(), [&](const Player& p) { return p.client == &c; });
  if (it != room->players.end()) room->players.erase(it);
  const std::int32_t actor = c.actor;
  c.room = nullptr;
  c.actor = 0;
  c.propBytes = 0;
  c.objects = 0;
  c.state = Client::State::Lobby;
  if (c.addr) {
    --c.addr->inRoom;
    c.addr->playerUntil = now_ + config_.rejoinWindow;
  }
  log(ServerLogLevel::Info, "client " + std::to_string(c.id) + " left room " + room->name + " (actor " +
                                std::to_string(actor) + ")");
  // Objects are reported destroyed before their owner is reported gone. With the flag off they
  // stay, and the master may remove them through onDestroy().
  if (room->cleanupOnLeave) {
    for (auto o = room->objects.begin(); o != room->objects.end();) {
      if (o->second.owner == actor) {
        broadcast(*room, Destroyed{o->first});
        o = room->objects.erase(o);
      } else {
        ++o;
      }
    }
  }
  broadcast(*room, PlayerLeft{actor});
  // The lowest actor number that is not a held seat takes over: with 2 held, 3 and 5 present, it
  // is 3. If only held seats remain, master stays 0.
  if (room->master == actor) {
    room->master = 0;
    for (auto& p : room->players)
      if (!p.client->held && (room->master == 0 || p.actor < room->master)) room->master = p.actor;
    if (room->master != 0) {
      broadcast(*room, MasterChanged{room->master});
      log(ServerLogLevel::Info, "room " + room->name + ": actor " + std::to_string(room->master) + " is master");
    }
  }
  // Fetched before the room can be erased, since `room` dangles after that.
  Lobby& lobby = *room->lobby;
  if (room->players.empty()) {
    log(ServerLogLevel::Debug, "room closed: " + room->name);
    if (placement_) placement_->roomClosed(lobby.version, room->name);
    lobby.rooms.erase(room->name);
  }
  markLobbyDirty(lobby, true);
  // While in the room the client got no lobby updates, so it needs the full list now.
  if (tellClient) {
    send(c, LeftRoom{});
    sendLobbyUpdate(lobby, &c);
  }
}

// Final step for a connection, run when the transport reports its end. A client that was kicked or
// timed out has no room or lobby any more; then only its counters and its memory are left to
// settle.
void Server::removeClient(PeerId peer, bool timedOut) {
  auto it = clients_.find(peer);
  if (it == clients_.end()) return;
  Client& c = *it->second;
  if (c.state != Client::State::Gone) {
    // A client that timeOut() already handled is Gone and was counted there.
    if (timedOut) ++stats_.timeouts;
    log(ServerLogLevel::Info, "client " + std::to_string(c.id) + (timedOut ? " timed out" : " disconnected") +
                                  (c.room ? " in room " + c.room->name : std::string()));
  }
  // Lost without a goodbye: the seat waits for a rejoin.
  if (timedOut && c.state != Client::State::Gone && mayHoldSeat(c)) return holdSeat(c);
  if (c.room) leaveRoom(c, false);
  Lobby* lobby = c.lobby;
  if (lobby) {
    lobby->members.erase(&c);
    markLobbyDirty(*lobby, false);
    --helloedClients_;
  }
  if (c.addr) --c.addr->connections;
  // The list holds raw pointers, so the entry must go before the client is destroyed two lines
  // below.
  std::erase(pendingOutput_, &c);
  ++stats_.disconnects;
  clients_.erase(it);
  freeLobbyIfEmpty(lobby);
}

// Ends a connection with a reason and does nothing for a client already Gone. The object stays in
// clients_ until the disconnect event, so callers may still read its state afterwards.
void Server::kick(Client& c, RefuseReason reason, std::string text, bool graceful) {
  if (c.state == Client::State::Gone) return;
  log(reason == RefuseReason::ShuttingDown ? ServerLogLevel::Debug : ServerLogLevel::Warning,
      "kicked client " + std::to_string(c.id) + " from " + c.address + ": " + text);
  // Only flooding and malformed input make the whole address wait; other reasons let it connect
  // again under the normal limits.
  if (c.addr && (reason == RefuseReason::Flooding || reason == RefuseReason::Malformed))
    c.addr->cooldownUntil = now_ + config_.cutoffCooldown;
  if (c.room) leaveRoom(c, false);
  Lobby* lobby = c.lobby;
  if (lobby) {
    lobby->members.erase(&c);
    markLobbyDirty(*lobby, false);
    c.lobby = nullptr;
    --helloedClients_;
    freeLobbyIfEmpty(lobby);
  }
  // The order is fixed: sendFrame() ignores a Gone client, so the refusal is queued before the
  // state changes, and it is flushed here because the disconnect follows at once.
  send(c, Refused{reason, text});
  flushClient(c);
  c.state = Client::State::Gone;
  ++stats_.kicked;
  transport_.disconnect(c.peer, graceful, static_cast<std::uint32_t>(reason));
}

Server::Player* Server::findPlayer(Room& room, std::int32_t actor) {
  for (auto& p : room.players)
    if (p.actor == actor) return &p;
  return nullptr;
}
const Server::Player* Server::findPlayer(const Room& room, std::int32_t actor) const {
  for (auto& p : room.players)
    if (p.actor == actor) return &p;
  return nullptr;
}

// All or nothing: one key the sender may not write rejects the whole message. Creation keys are
// refused even to the master, so they are set only through the initial properties of a new room.
bool Server::mayWriteRoom(const Room& room, const Player& sender, const Table& props) const {
  const bool master = sender.actor == room.master;
  for (const auto& [k, v] : props) {
    if (config_.properties.isCreationKey(k)) return false;
    if (!config_.properties.mayWriteRoomKey(master, k, v, static_cast<int>(room.players.size()))) return false;
  }
  return true;
}

bool Server::mayWritePlayer(const Room& room, const Player& sender, const Player& target, const Table& props) const {
  const bool master = sender.actor == room.master;
  const bool own = sender.actor == target.actor;
  for (const auto& [k, v] : props) {
    auto current = target.props.find(k);
    // The rule also gets the current value, or null when the key is not set.
    if (!config_.properties.mayWritePlayerKey(master, own, k, v,
                                              current == target.props.end() ? nullptr : &current->second))
      return false;
  }
  return true;
}

// Compares folded forms, so nicks that fold to the same text count as equal. The client itself is
// skipped, or it could not keep its own nick.
std::string Server::uniqueNickIn(const Room& room, const std::string& nick, const Client* self) const {
  return names::uniqueNick(nick, [&](const std::string& folded) {
    for (const auto& p : room.players)
      if (p.client != self && names::fold(p.client->nick) == folded) return true;
    return false;
  });
}

namespace {
// Counts what the table would hold after the merge without touching it. From 3 entries, removing
// one that exists and adding two new ones gives 4; overwriting a key changes nothing.
template <class Map>
bool mergeFits(const Map& table, const Table& changes) {
  std::size_t n = table.size();
  for (const auto& [k, v] : changes) {
    bool has = table.count(k) > 0;
    bool none = std::holds_alternative<std::monostate>(v);
    if (none && has) --n;
    if (!none && !has) ++n;
  }
  return n <= kMaxTableEntries;
}
// Encoded size of the table after the merge, given its size now.
template <class Map>
std::size_t mergedBytes(const Map& table, std::size_t bytes, const Table& changes) {
  for (const auto& [k, v] : changes) {
    // The old entry is taken off before the new one is added: 40 bytes with "hp" changing from an
    // integer (9) to "full" (11) give 42. The min keeps the unsigned size from wrapping below
    // zero.
    if (auto it = table.find(k); it != table.end()) bytes -= std::min(bytes, entryBytes(k, it->second));
    if (!std::holds_alternative<std::monostate>(v)) bytes += entryBytes(k, v);
  }
  return bytes;
}
// An empty value removes the key; any other value adds or replaces it.
template <class Map>
void merge(Map& table, const Table& changes) {
  for (const auto& [k, v] : changes) {
    if (std::holds_alternative<std::monostate>(v)) {
      table.erase(k);
    } else {
      table[k] = v;
    }
  }
}
}  // namespace

// All checks run against the unchanged table, and the merge comes last, so a refused message
// leaves the room as it was.
void Server::onSetRoomProps(Client& c, SetRoomProps& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  const Player* sender = findPlayer(room, c.actor);
  if (!sender || !mayWriteRoom(room, *sender, m.props)) return drop(&c, DropReason::Unauthorized);
  if (!mergeFits(room.props, m.props)) return drop(&c, DropReason::TableFull);
  const std::size_t bytes = mergedBytes(room.props, room.propBytes, m.props);
  if (bytes > config_.maxRoomPropBytes) return drop(&c, DropReason::TableFull);
  bool lobbyVisible = false;
  for (auto& [k, v] : m.props)
    if (std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), k) != room.lobbyKeys.end()) lobbyVisible = true;
  if (lobbyVisible) {
    // Sums the listed keys as they will be after the merge: the new value where the message has
    // one, nothing where it removes the key, and the stored value otherwise.
    std::size_t lobbyBytes = 0;
    for (const auto& k : room.lobbyKeys) {
      auto w = std::find_if(m.props.begin(), m.props.end(), [&](auto& e) { return e.first == k; });
      if (w != m.props.end()) {
        if (!std::holds_alternative<std::monostate>(w->second)) lobbyBytes += entryBytes(k, w->second);
      } else if (auto p = room.props.find(k); p != room.props.end()) {
        lobbyBytes += entryBytes(k, p->second);
      }
    }
    if (lobbyBytes > config_.maxLobbyPropBytes) return drop(&c, DropReason::TableFull);
  }
  merge(room.props, m.props);
  room.propBytes = bytes;
  // Moves the properties out of the message, so the merge and the lobbyVisible test have to come
  // before it.
  broadcast(room, RoomPropsChanged{c.actor, std::move(m.props)});
  if (lobbyVisible) markLobbyDirty(*room.lobby, true);
}

// The target may be someone other than the sender; mayWritePlayer() decides from role, ownership
// and the current value. The size limit is charged to the target's table.
void Server::onSetPlayerProps(Client& c, SetPlayerProps& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  Player* target = findPlayer(room, m.actor);
  const Player* sender = findPlayer(room, c.actor);
  if (!target || !sender) return drop(&c, DropReason::UnknownPlayer);
  if (!mayWritePlayer(room, *sender, *target, m.props)) return drop(&c, DropReason::Unauthorized);
  if (!mergeFits(target->props, m.props)) return drop(&c, DropReason::TableFull);
  const std::size_t bytes = mergedBytes(target->props, target->client->propBytes, m.props);
  if (bytes > config_.maxPlayerPropBytes) return drop(&c, DropReason::TableFull);
  merge(target->props, m.props);
  target->client->propBytes = bytes;
  broadcast(room, PlayerPropsChanged{m.actor, c.actor, std::move(m.props)});
}

void Server::onKickPlayer(Client& c, KickPlayer& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  // The master cannot remove itself this way.
  if (c.actor != room.master || m.actor == c.actor) return drop(&c, DropReason::Unauthorized);
  Player* target = findPlayer(room, m.actor);
  if (!target) return drop(&c, DropReason::UnknownPlayer);
  Client& gone = *target->client;
  // A held seat has no connection to notify. releaseSeat() destroys the client, so its id is
  // recorded first and `gone` is not used afterwards.
  if (gone.held) {
    room.removed.insert(gone.id);
    ++stats_.removedByMaster;
    return releaseSeat(gone);
  }
  room.removed.insert(gone.id);
  ++stats_.removedByMaster;
  log(ServerLogLevel::Warning, "room " + room.name + ": actor " + std::to_string(m.actor) + " (client " +
                                   std::to_string(gone.id) + ") removed by the master client");
  // Only the room is lost: the client stays connected, returns to the lobby and is told so.
  leaveRoom(gone, true);
}

void Server::onRpc(Client& c, RpcCall& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  if (!isSceneViewId(m.view) && !room.objects.count(m.view)) return drop(&c, DropReason::BadView);
  // Results, kills, the kill feed and the bomb's outcome come from the master alone.
  if (authority::masterOnlyCall(m.name) && c.actor != room.master) return drop(&c, DropReason::Unauthorized);
  // Unless the target is Others, the caller gets its own call back too, and so sees it in the same
  // order as everyone else.
  broadcast(room, RpcEvent{c.actor, m.view, std::move(m.name), std::move(m.args)},
            m.target == RpcTarget::Others ? &c : nullptr);
}

void Server::onInstantiate(Client& c, Instantiate& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  // Identities are allocated by the owner from its own range, so no round trip is needed.
  if (viewOwnerActor(m.view) != c.actor || m.view % kViewIdsPerActor == 0 || m.view <= 0 || room.objects.count(m.view))
    return drop(&c, DropReason::BadView);
  if (room.objects.size() >= config_.maxObjectsPerRoom || c.objects >= config_.maxObjectsPerPlayer)
    return drop(&c, DropReason::TableFull);
  // Which templates a member may create is the game's table; the room's own objects come from the master.
  const authority::TemplatePolicy* policy = authority::templatePolicy(m.templateName);
  // A template that the table does not know is refused for everyone, the master included.
  if (!policy || (policy->rule == authority::TemplateRule::Master && c.actor != room.master))
    return drop(&c, DropReason::Unauthorized);
  if (policy->perOwner > 0) {
    // Counted afresh from the room's objects, so there is no per-template counter to keep in step.
    // A perOwner of 0 means no limit of this kind.
    std::size_t live = 0;
    for (const auto& [id, o] : room.objects)
      if (o.owner == c.actor && o.message.templateName == m.templateName) ++live;
    if (live >= policy->perOwner) return drop(&c, DropReason::Unauthorized);
  }
  ++c.objects;
  Object o;
  o.owner = c.actor;
  o.order = objectOrder_++;
  // Stored in the form in which it is sent, so a later joiner gets the same message again.
  o.message = Instantiated{m.view, c.actor, std::move(m.templateName), m.position, m.rotation, m.group};
  broadcast(room, o.message, &c);
  room.objects.emplace(m.view, std::move(o));
}

void Server::onDestroy(Client& c, Destroy& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  auto it = room.objects.find(m.view);
  if (it == room.objects.end()) return drop(&c, DropReason::BadView);
  // The owner destroys its objects; the master also those left behind by a player who is gone.
  bool ownerGone = findPlayer(room, it->second.owner) == nullptr;
  if (it->second.owner != c.actor && !(ownerGone && room.master == c.actor)) return drop(&c, DropReason::Unauthorized);
  // The count belongs to the owner even when someone else destroys the object. An owner who has
  // left has no count to lower.
  if (Player* owner = findPlayer(room, it->second.owner); owner && owner->client->objects > 0) --owner->client->objects;
  room.objects.erase(it);
  broadcast(room, Destroyed{m.view}, &c);
}

void Server::onStream(Client& c, Channel channel, StreamUpdate& m) {
  if (!c.room) return drop(&c, DropReason::NotInRoom);
  Room& room = *c.room;
  // Scene views have no entry in objects, so there is no owner to check.
  if (isSceneViewId(m.view)) {
    // Scene identities belong to the room, so the master client streams for them.
    if (room.master != c.actor) return drop(&c, DropReason::Unauthorized);
  } else {
    auto it = room.objects.find(m.view);
    if (it == room.objects.end()) return drop(&c, DropReason::BadView);
    if (it->second.owner != c.actor) return drop(&c, DropReason::Unauthorized);
  }
  // Relayed on the channel it came on and not back to the sender. Sequence, time and baseline pass
  // through unchanged.
  broadcast(room, StreamEvent{c.actor, m.view, m.seq, m.sendTime, std::move(m.values), m.baseline}, &c, channel);
}

// A message that does not encode is logged and dropped whole; nothing of it reaches the client's
// batch.
void Server::send(Client& c, const ServerMessage& m, Channel channel) {
  scratch_.clear();
  if (!encode(m, scratch_)) {
    log(ServerLogLevel::Error, std::string("message too large to send: ") + kindName(kindOf(m)));
    return;
  }
  sendFrame(c, scratch_, channel);
}

void Server::broadcast(Room& room, const ServerMessage& m, const Client* except, Channel channel) {
  scratch_.clear();
  if (!encode(m, scratch_)) {
    log(ServerLogLevel::Error, std::string("message too large to send: ") + kindName(kindOf(m)));
    return;
  }
  // One encoding, copied into each recipient's batch: every recipient sees the same order.
  std::vector<std::uint8_t> frame;
  // Held apart from scratch_ while it is being copied out, and swapped back at the end so the
  // allocated memory is used again.
  frame.swap(scratch_);
  // Held seats are included: sendFrame() collects reliable frames for their rejoin and skips
  // unreliable ones.
  for (auto& p : room.players)
    if (p.client != except) sendFrame(*p.client, frame, channel);
  frame.swap(scratch_);
}

// Appends to the client's batch for the channel and queues the client for the next flush. Gone
// clients get nothing, and held ones get only reliable data.
void Server::sendFrame(Client& c, std::span<const std::uint8_t> frame, Channel channel) {
  if (c.state == Client::State::Gone || (c.held && channel == Channel::Unreliable)) return;
  auto& buf = c.out[static_cast<int>(channel)];
  std::size_t limit = channel == Channel::Unreliable ? kUnreliableBatchBytes : config_.reliableBatchBytes;
  // The full batch leaves before the new frame is added: with a limit of 1200, 1000 bytes waiting
  // and a frame of 300, the 1000 go and the 300 start a new batch. A frame above the limit still
  // goes out, in a batch of its own.
  if (!buf.empty() && buf.size() + frame.size() > limit) {
    if (channel == Channel::Reliable) sentReliable(c, buf);
    if (!c.held) transport_.send(c.peer, channel, buf);
    ++stats_.packetsOut;
    stats_.bytesOut += buf.size();
    buf.clear();
  }
  buf.insert(buf.end(), frame.begin(), frame.end());
  // Frames are counted one by one: the header's kind byte starts each of them.
  std::size_t pos = 0;
  // The two bytes after the kind give the body length, low byte first: 0x2C and 0x01 mean 300, so
  // the next frame starts 303 bytes on.
  while (pos + 3 <= frame.size()) {
    ++stats_.messagesOut;
    pos += 3 + (static_cast<std::size_t>(frame[pos + 1]) | (static_cast<std::size_t>(frame[pos + 2]) << 8));
  }
  // The time is set by the first frame in the batch and not moved by later ones, so steady traffic
  // cannot hold a batch back.
  if (!c.pending) {
    c.pending = true;
    c.sendDue = now_ + config_.batchWindow;
    pendingOutput_.push_back(&c);
  }
}

// Empties both batches but leaves `pending` and pendingOutput_ alone, which flushAll() and
// flushDue() keep. It may therefore be called at any time, as kick() does.
void Server::flushClient(Client& c) {
  for (int ch = 0; ch < 2; ++ch) {
    auto& buf = c.out[ch];
    if (buf.empty()) continue;
    // Must come before the clear, since the record is made from the batch itself.
    if (ch == static_cast<int>(Channel::Reliable)) sentReliable(c, buf);
    if (!c.held) transport_.send(c.peer, static_cast<Channel>(ch), buf);
    ++stats_.packetsOut;
    stats_.bytesOut += buf.size();
    buf.clear();
  }
}

void Server::flushAll() {
  for (Client* c : pendingOutput_) {
    flushClient(*c);
    c->pending = false;
  }
  pendingOutput_.clear();
}

void Server::flushDue() {
  // Batches that have waited their window go out; the others keep their order.
  std::size_t kept = 0;
  for (Client* c : pendingOutput_) {
    if (c->sendDue <= now_) {
      flushClient(*c);
      c->pending = false;
    } else {
      // Compacts the list in place; `kept` never runs ahead of the read position. Of A (due), B, C
      // (due) and D, the entries B and D remain and the resize cuts the rest.
      pendingOutput_[kept++] = c;
    }
  }
  pendingOutput_.resize(kept);
}

// Tells when the next flush has something to do: infinity with nothing waiting, and now_ when
// output waits but no batch window is set.
double Server::nextSendDue() const {
  double due = std::numeric_limits<double>::infinity();
  if (config_.batchWindow <= 0) return pendingOutput_.empty() ? due : now_;
  for (const Client* c : pendingOutput_) due = std::min(due, c->sendDue);
  return due;
}

// Returns a copy, so it does not change with the room. An unknown version or name gives nullopt.
std::optional<RoomSnapshot> Server::room(std::string_view gameVersion, std::string_view name) const {
  auto l = lobbies_.find(gameVersion);
  if (l == lobbies_.end()) return std::nullopt;
  auto r = l->second->rooms.find(name);
  if (r == l->second->rooms.end()) return std::nullopt;
  const Room& room = *r->second;
  RoomSnapshot s;
  s.name = room.name;
  s.master = room.master;
  s.maxPlayers = room.maxPlayers;
  s.isOpen = room.isOpen;
  s.isVisible = room.isVisible;
  for (auto& [k, v] : room.props) s.props[k] = v;
  for (auto& p : room.players) {
    RoomSnapshot::Player sp{p.actor, p.client->nick, {}, p.client->held};
    for (auto& [k, v] : p.props) sp.props[k] = v;
    s.players.push_back(std::move(sp));
  }
  // Pairs sort by creation order first, so the snapshot lists objects as they were made and not by
  // view id.
  std::vector<std::pair<std::uint64_t, std::int32_t>> objs;
  for (auto& [id, o] : room.objects) objs.emplace_back(o.order, id);
  std::sort(objs.begin(), objs.end());
  for (auto& [o, id] : objs) s.objects.push_back(id);
  return s;
}

// ---------------------------------------------------------------- held seats

bool Server::mayHoldSeat(const Client& c) const {
  // Without a token nobody could take the seat back, so such a client leaves normally.
  return config_.seatHoldSeconds > 0 && c.room && c.state == Client::State::InRoom && !c.held && !c.seatToken.empty();
}

// Turns a client in a room into a seat without a connection: it keeps its player entry, actor
// number, objects and token, but leaves clients_ and the lobby's members. A client not found under
// its peer is left alone.
void Server::holdSeat(Client& c) {
  auto it = clients_.find(c.peer);
  if (it == clients_.end() || it->second.get() != &c) return;
  Room& room = *c.room;
  ++stats_.seatsHeld;
  c.held = true;
  c.heldUntil = now_ + config_.seatHoldSeconds;
  // What was batched for the lost connection is kept for the rejoin, not sent.
  c.out[static_cast<int>(Channel::Unreliable)].clear();
  auto& reliable = c.out[static_cast<int>(Channel::Reliable)];
  if (!reliable.empty()) {
    // `held` is already set, so sentReliable() records these frames without trimming the history.
    sentReliable(c, reliable);
    reliable.clear();
  }
  // The lobby itself stays, because the room is still in it.
  if (Lobby* lobby = c.lobby) {
    lobby->members.erase(&c);
    markLobbyDirty(*lobby, false);
    c.lobby = nullptr;
    --helloedClients_;
  }
  // The address gets its connection back, while inRoom stays raised until the seat is resumed or
  // given up.
  if (c.addr) --c.addr->connections;
  ++stats_.disconnects;
  c.peer = 0;
  // Only ownership moves, so `c` remains valid for the lines below.
  held_.push_back(std::move(it->second));
  clients_.erase(it);
  log(ServerLogLevel::Info, "room " + room.name + ": seat of actor " + std::to_string(c.actor) + " (client " +
                                std::to_string(c.id) + ") held for " +
                                std::to_string(static_cast<int>(config_.seatHoldSeconds)) + " s");
  broadcast(room, PlayerHeld{c.actor, true}, &c);
  // Someone present decides the match meanwhile.
  if (room.master == c.actor) {
    // Same choice as in leaveRoom(). The old master does not get the role back on its return
    // unless nobody else has it by then.
    room.master = 0;
    for (auto& p : room.players)
      if (!p.client->held && (room.master == 0 || p.actor < room.master)) room.master = p.actor;
    if (room.master != 0) {
      broadcast(room, MasterChanged{room.master});
      log(ServerLogLevel::Info, "room " + room.name + ": actor " + std::to_string(room.master) + " is master");
    }
  }
}

// Puts a new connection into an existing seat. The others see a held player return, not a leave
// and a join, and the client gets the reliable frames it missed.
void Server::onRejoin(Client& c, Rejoin& m) {
  if (c.state == Client::State::InRoom) return send(c, JoinFailed{JoinError::AlreadyInRoom, "already in a room"});
  // Shares the join budget, so tokens cannot be tried faster than rooms can be joined.
  if (!takeTokens(c.joinTokens, c.lastJoinRefill, now_, config_.joinsPerSecond, config_.joinBurst, 1.0))
    return send(c, JoinFailed{JoinError::TooManyJoins, "joining too often"});
  auto it = seatTokens_.find(m.token);
  Client* seat = it == seatTokens_.end() || !sameToken(it->first, m.token) ? nullptr : it->second;
  // A token opens only the seat it was given for: this game version, this room, once.
  if (!seat || !seat->room || seat->room->lobby != c.lobby || seat->room->name != m.room) {
    // A wrong token also counts as a strike, so repeated tries end in a kick.
    drop(&c, DropReason::Unauthorized, true);
    log(ServerLogLevel::Info, "client " + std::to_string(c.id) + ": rejoin of room " + m.room + " refused (no seat held)");
    return send(c, JoinFailed{JoinError::NoSeat, "no seat held"});
  }
  Client& ghost = *seat;
  if (!ghost.held) {
    // The old connection is not known to be gone yet (a phone on a new network): it is now.
    const PeerId peer = ghost.peer;
    // From here on, a seat taken from a live connection is handled like one that was already
    // waiting.
    holdSeat(ghost);
    transport_.disconnect(peer, false, 0);
  }
  std::vector<std::uint8_t> missed;
  // The client says how many reliable frames it had received. If the kept history does not reach
  // back that far, the gap cannot be filled and the seat is given up.
  if (!ghost.sent.framesAfter(m.received, missed)) {
    log(ServerLogLevel::Info, "client " + std::to_string(c.id) + ": rejoin of room " + m.room +
                                  " refused (what the seat missed is no longer kept)");
    releaseSeat(ghost);
    return send(c, JoinFailed{JoinError::NoSeat, "seat lost"});
  }
  Room& room = *ghost.room;
  Player* p = findPlayer(room, ghost.actor);
  if (!p) return send(c, JoinFailed{JoinError::NoSeat, "no seat held"});
  // The player entry stays where it is, with its properties and its place in the join order; only
  // its connection changes.
  p->client = &c;
  c.state = Client::State::InRoom;
  c.room = &room;
  c.actor = ghost.actor;
  c.nick = ghost.nick;
  c.propBytes = ghost.propBytes;
  c.objects = ghost.objects;
  if (c.addr) ++c.addr->inRoom;
  if (ghost.addr) {
    // The ghost no longer goes through leaveRoom(), so its address is settled here.
    --ghost.addr->inRoom;
    ghost.addr->playerUntil = now_ + config_.rejoinWindow;
  }
  // Clears the ghost's kept frames too, which is why the missed ones were copied out before.
  dropSeatToken(ghost);
  ghost.room = nullptr;
  ++stats_.seatsResumed;
  c.seatToken = newSeatToken(entropy_);
  while (seatTokens_.count(c.seatToken)) c.seatToken = newSeatToken(entropy_);
  seatTokens_[c.seatToken] = &c;
  log(ServerLogLevel::Info, "client " + std::to_string(c.id) + " rejoined room " + room.name + " as actor " +
                                std::to_string(c.actor) + " (" + std::to_string(countFrames(missed)) +
                                " messages sent again)");
  // Goes first, then the missed frames, then anything new, so the client sees one unbroken order.
  // The ghost's count tells the client how many of its own reliable frames had arrived.
  send(c, Rejoined{room.name, c.actor, ghost.reliableIn, c.seatToken});
  // Frame by frame, so the batches keep their size.
  for (std::size_t pos = 0; pos + 3 <= missed.size();) {
    const std::size_t len = 3 + (static_cast<std::size_t>(missed[pos + 1]) | (static_cast<std::size_t>(missed[pos + 2]) << 8));
    // Passing through sendFrame() records the frames again for this connection, so a second loss
    // can be made good as well.
    sendFrame(c, std::span<const std::uint8_t>(missed).subspan(pos, len), Channel::Reliable);
    pos += len;
  }
  broadcast(room, PlayerHeld{c.actor, false}, &c);
  // Everyone else was held, so the returning client takes the empty role.
  if (room.master == 0) {
    room.master = c.actor;
    broadcast(room, MasterChanged{c.actor});
    log(ServerLogLevel::Info, "room " + room.name + ": actor " + std::to_string(c.actor) + " is master");
  }
  std::erase(pendingOutput_, &ghost);
  // Destroys the ghost, so it has to stand after its last use.
  std::erase_if(held_, [&](const std::unique_ptr<Client>& g) { return g.get() == &ghost; });
}

// Gives up a held seat for good. The ghost is destroyed here, and callers must not use the
// reference afterwards.
void Server::releaseSeat(Client& ghost) {
  ++stats_.seatsLost;
  if (ghost.room)
    log(ServerLogLevel::Info, "room " + ghost.room->name + ": seat of actor " + std::to_string(ghost.actor) +
                                  " given up");
  // Announces the departure and passes on objects and master like any other leave. There is no
  // connection left to tell.
  leaveRoom(ghost, false);
  std::erase(pendingOutput_, &ghost);
  std::erase_if(held_, [&](const std::unique_ptr<Client>& g) { return g.get() == &ghost; });
}

void Server::expireSeats() {
  // Collected first because releaseSeat() erases from held_. A seat also ends when its kept frames
  // outgrow heldSeatBytes, since they are not trimmed while it waits.
  std::vector<Client*> due;
  for (auto& g : held_)
    if (now_ >= g->heldUntil || g->sent.bytes() > config_.heldSeatBytes) due.push_back(g.get());
  for (Client* g : due) releaseSeat(*g);
}

void Server::afterJoin(Client& c, Room& room) {
  if (config_.seatHoldSeconds > 0) {
    // Each join gets a new token, and the history starts empty with it.
    dropSeatToken(c);
    c.seatToken = newSeatToken(entropy_);
    while (seatTokens_.count(c.seatToken)) c.seatToken = newSeatToken(entropy_);
    seatTokens_[c.seatToken] = &c;
    send(c, SeatToken{c.seatToken});
  }
  // The player list in Joined does not say who is held, so the newcomer is told separately.
  for (const auto& p : room.players)
    if (p.client->held) send(c, PlayerHeld{p.actor, true});
}

// The token, its index entry and the kept frames go together: without the token the frames can no
// longer be claimed.
void Server::dropSeatToken(Client& c) {
  if (c.seatToken.empty()) return;
  seatTokens_.erase(c.seatToken);
  c.seatToken.clear();
  c.sent.clear();
}

// Each reliable batch passes here before it is cleared. The last argument is true only for a
// client in a room with a token, the only one that could rejoin.
void Server::sentReliable(Client& c, std::span<const std::uint8_t> packet) {
  c.sent.record(packet, now_, c.state == Client::State::InRoom && !c.seatToken.empty());
  // A held seat is not trimmed, because it needs all that has passed since the connection was
  // lost; expireSeats() limits its size instead.
  if (!c.held) c.sent.trim(now_, config_.resumeWindow, config_.resumeBytes);
}

}  // namespace sf::service
