#pragma once
// The room service, embeddable in any process and steppable from a test.
//
// The server owns no thread and reads no clock of its own: step() takes what the transport
// has, handles it in arrival order, and sends the replies batched per recipient (one packet per
// channel per recipient per send tick). Time comes from the clock given at construction.
//
// It is authoritative about membership, actor numbers, the master client, the sender of every
// message, who may write which property, sizes and rates (docs/protocol.md, "Authority").
// Malformed, oversized and unauthorised messages are dropped and counted; a client that
// floods past its rate or keeps sending malformed data is disconnected.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/cluster/placement.h"
#include "service/codec.h"
#include "service/held_seat.h"
#include "service/property_policy.h"
#include "service/protocol.h"
#include "service/transport.h"

namespace sf::service {

struct ServerConfig {
  // The hosted game's property rules (the game's: sitefall::props::servicePolicy()). Empty: no
  // creation keys, the master writes any room key and each player its own keys.
  PropertyPolicy properties;
  int maxClients = 4000;
  int maxRooms = 10000;
  double helloTimeout = 10.0;      // seconds a connection may stay without a Hello
  // Seconds a player in a room may send nothing before it is taken for gone (a playing client
  // streams many times a second and pings every 2 s); 0 leaves it to the transport's time-out.
  double silenceTimeout = 3.0;
  double roomListInterval = 1.0;   // least seconds between two lobby updates
  double messagesPerSecond = 400;  // per client, sustained
  double messageBurst = 800;       // per client; a client this far past its budget is cut off
  double bytesPerSecond = 8192;    // per client, message bytes it may have relayed, sustained
  double byteBurst = 16384;        // per client
  int malformedLimit = 32;         // malformed packets or messages before a client is cut off
  double sendInterval = 0.0;       // seconds between send ticks; 0 sends at the end of every step
  // Seconds a recipient's first queued message may wait for more to share its datagram (what
  // the others of a room send while it waits, reliable messages included); a pong goes out at
  // the end of its step. 0 sends at the end of every step.
  double batchWindow = 0.0;
  std::size_t maxObjectsPerRoom = 1024;
  std::size_t maxObjectsPerPlayer = 64;
  std::size_t reliableBatchBytes = 32768;

  // Connections per address (what the transport reports, without port).
  int maxConnectionsPerAddress = 32;
  double connectsPerSecond = 2;     // new connections per address, sustained
  double connectBurst = 16;
  double cutoffCooldown = 30;       // seconds an address is refused after one of its clients was cut off
  // Of maxClients, this many are kept for addresses that had a player in a room (rejoins).
  int rejoinReserve = 200;
  double rejoinWindow = 300;        // seconds an address keeps that right after its player left

  // Size budgets, in encoded bytes (keys and values as on the wire), checked at every write so
  // that every reply the server owes fits one message.
  std::size_t maxRoomPropBytes = 8192;
  std::size_t maxPlayerPropBytes = 2048;
  std::size_t maxLobbyPropBytes = 256;  // the lobby-visible part of one room
  std::size_t lobbyListBytes = 16384;   // one room list; sent at most every roomListInterval
  int maxLobbies = 32;                  // distinct game versions at once

  // A peer that has this much sent to it and not taken is dropped; the total over all peers is
  // bounded too (the peer with the deepest queue goes first).
  std::size_t maxSendQueueBytes = 256 * 1024;
  std::size_t maxTotalSendQueueBytes = 64u * 1024 * 1024;

  // Highest actor number of a room before numbering starts again from the lowest free one.
  std::int32_t maxActorNumber = kMaxActorNumber;
  // Joins (join or create) per client, sustained and burst.
  double joinsPerSecond = 0.5;
  double joinBurst = 6;

  // Held seats: a player whose connection is lost without a goodbye keeps his seat (actor,
  // properties, objects) this many seconds for a Rejoin with his seat token; 0 turns it off.
  double seatHoldSeconds = 60;
  // Reliable frames sent to a player in a room are kept this long (and up to resumeBytes) so
  // that a rejoin can send again what the lost connection did not deliver.
  double resumeWindow = 8;
  std::size_t resumeBytes = 64 * 1024;
  // What the room says to a held seat is kept for the rejoin; past this the seat is given up.
  std::size_t heldSeatBytes = 256 * 1024;
};

enum class DropReason : std::uint8_t {
  Malformed = 0,
  Oversized,
  UnknownKind,
  Unauthorized,
  NotInRoom,
  UnknownPlayer,
  BadView,
  BadState,
  RateLimited,
  TableFull,
  ByteLimited,
  Count
};
const char* dropReasonName(DropReason r);

struct ServerStats {
  std::uint64_t messagesIn = 0, messagesOut = 0;
  std::uint64_t bytesIn = 0, bytesOut = 0;    // packet payloads
  std::uint64_t packetsIn = 0, packetsOut = 0;
  std::uint64_t connects = 0, disconnects = 0, kicked = 0;
  std::uint64_t removedByMaster = 0;  // players the master client removed from its room
  std::uint64_t refusedConnections = 0;  // turned away at connect (address limits, server full)
  std::uint64_t timeouts = 0;            // connections lost without a goodbye
  std::uint64_t overloaded = 0;          // peers dropped for not draining
  std::uint64_t seatsHeld = 0, seatsResumed = 0, seatsLost = 0;  // held seats, taken back, given up
  std::array<std::uint64_t, static_cast<std::size_t>(DropReason::Count)> dropped{};
  // Per second over the last full window (about one second).
  double messagesInPerSecond = 0, messagesOutPerSecond = 0;
  double bytesInPerSecond = 0, bytesOutPerSecond = 0;
  std::uint64_t dropped_(DropReason r) const { return dropped[static_cast<std::size_t>(r)]; }
  std::uint64_t droppedTotal() const;
};

enum class ServerLogLevel { Debug = 0, Info, Warning, Error };
using ServerLog = std::function<void(ServerLogLevel, std::string_view)>;

// A read-only view of one room, for tests and operators.
struct RoomSnapshot {
  std::string name;
  std::int32_t master = 0;
  int maxPlayers = 0;
  bool isOpen = true, isVisible = true;
  std::map<std::string, Value> props;
  struct Player {
    std::int32_t actor = 0;
    std::string nick;
    std::map<std::string, Value> props;
    bool held = false;  // his connection dropped; the seat waits for him
  };
  std::vector<Player> players;
  std::vector<std::int32_t> objects;  // cached instantiations, creation order
};

// What a server holds, for the directory of a service of several servers.
struct LobbySummary {
  std::string version;
  std::uint32_t players = 0;       // clients that said Hello with this version
  std::uint32_t rooms = 0;         // all rooms, hidden ones included
  std::vector<RoomEntry> visible;  // the rooms its lobby lists, as listed
  std::vector<std::string> hidden;  // the names of the others (joined by name only)
};
struct ServerSummary {
  std::uint32_t clients = 0;
  std::uint32_t load = 0;  // player places of its rooms (the sum of their maximum players)
  std::vector<LobbySummary> lobbies;
};

class Server {
 public:
  // `clock` gives seconds; it must not go backwards. The transport must outlive the server.
  Server(ServerTransport& transport, ServerConfig config, std::function<double()> clock);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void step();
  // Tells every client the service is going away and disconnects it.
  void shutdown();

  double now() const { return now_; }
  const ServerConfig& config() const { return config_; }
  const ServerStats& stats() const { return stats_; }
  std::size_t clientCount() const { return clients_.size(); }
  std::size_t roomCount() const;
  std::size_t lobbyCount() const { return lobbies_.size(); }
  // True while there is nothing to do until a packet arrives (no clients, nothing pending).
  bool idle() const { return clients_.empty() && pendingOutput_.empty(); }
  // When the earliest batch waiting for its window is due (seconds on the server's clock); a loop
  // that sleeps between steps wakes by then. Infinity when nothing waits.
  double nextSendDue() const;
  void setLog(ServerLog log) { log_ = std::move(log); }
  void setLogLevel(ServerLogLevel level) { logLevel_ = level; }

  std::optional<RoomSnapshot> room(std::string_view gameVersion, std::string_view name) const;

  // Serving as one server of several: rooms it does not hold are placed, listed and checked
  // through `placement` (which must outlive the server). Null serves alone.
  void setPlacement(Placement* placement) { placement_ = placement; }
  ServerSummary summary() const;
  // The other servers' rooms changed: every lobby gets a fresh list (at most once per interval).
  void remoteRoomsChanged();

 private:
  struct Client;
  struct Room;
  struct Lobby;
  struct Player {
    Client* client = nullptr;
    std::int32_t actor = 0;
    std::map<std::string, Value, std::less<>> props;
  };
  struct Object {
    std::int32_t owner = 0;
    std::uint64_t order = 0;
    Instantiated message;
  };

  struct Address;
  void handleEvent(TransportEvent& ev);
  bool admit(const std::string& address, std::string& why);
  void housekeeping();
  void checkSendQueues();
  void timeOut(Client& c);
  void freeLobbyIfEmpty(Lobby* lobby);
  std::int32_t allocateActor(Room& room);
  bool relayBudget(Client& c, std::size_t bytes);
  void handlePacket(Client& c, Channel channel, std::span<const std::uint8_t> data);
  void handle(Client& c, Channel channel, ClientMessage& m);
  void onHello(Client& c, Hello& m);
  // `placed`: the service sent the client here for this room (a checked ticket).
  void onJoinOrCreate(Client& c, JoinOrCreate& m, bool placed = false);
  void onJoinWithTicket(Client& c, JoinWithTicket& m);
  // Held seats (held_seat.h, docs/protocol.md "Held seats").
  bool mayHoldSeat(const Client& c) const;
  void holdSeat(Client& c);           // takes the client out of clients_; its seat stays in the room
  void onRejoin(Client& c, Rejoin& m);
  void releaseSeat(Client& ghost);    // the seat is given up: a normal leave for the room
  void expireSeats();
  void afterJoin(Client& c, Room& room);  // the new seat's token, and who in the room is held
  void dropSeatToken(Client& c);
  void sentReliable(Client& c, std::span<const std::uint8_t> packet);
  void onSetRoomProps(Client& c, SetRoomProps& m);
  void onSetPlayerProps(Client& c, SetPlayerProps& m);
  void onRpc(Client& c, RpcCall& m);
  void onKickPlayer(Client& c, KickPlayer& m);
  void onInstantiate(Client& c, Instantiate& m);
  void onDestroy(Client& c, Destroy& m);
  void onStream(Client& c, Channel channel, StreamUpdate& m);

  bool mayWriteRoom(const Room& room, const Player& sender, const Table& props) const;
  bool mayWritePlayer(const Room& room, const Player& sender, const Player& target, const Table& props) const;
  // `nick`, or it with a suffix, so that no other player of the room has a name that looks the same.
  std::string uniqueNickIn(const Room& room, const std::string& nick, const Client* self) const;

  void leaveRoom(Client& c, bool tellClient);
  void removeClient(PeerId peer, bool timedOut = false);
  void kick(Client& c, RefuseReason reason, std::string text, bool graceful = true);
  void drop(Client* c, DropReason reason, bool strike = false);

  Player* findPlayer(Room& room, std::int32_t actor);
  const Player* findPlayer(const Room& room, std::int32_t actor) const;
  Lobby& lobbyFor(const std::string& version);
  void markLobbyDirty(Lobby& lobby, bool list);
  void sendLobbyUpdate(Lobby& lobby, Client* only);

  // Output: messages are appended to per-recipient batches.
  void send(Client& c, const ServerMessage& m, Channel channel = Channel::Reliable);
  void sendFrame(Client& c, std::span<const std::uint8_t> frame, Channel channel);
  void broadcast(Room& room, const ServerMessage& m, const Client* except = nullptr,
                 Channel channel = Channel::Reliable);
  void flushClient(Client& c);
  void flushAll();
  void flushDue();
  void updateRates();
  void log(ServerLogLevel level, std::string_view text) const;

  ServerTransport& transport_;
  ServerConfig config_;
  std::function<double()> clock_;
  ServerLog log_;
  ServerLogLevel logLevel_ = ServerLogLevel::Info;
  double now_ = 0;
  double nextSend_ = 0;
  double nextHousekeeping_ = 0;
  std::uint32_t nextClientId_ = 1;
  std::uint64_t objectOrder_ = 0;
  std::unordered_map<PeerId, std::unique_ptr<Client>> clients_;
  std::map<std::string, std::unique_ptr<Lobby>, std::less<>> lobbies_;
  std::vector<Client*> pendingOutput_;
  std::vector<std::uint8_t> scratch_;
  ClientMessage decoded_;
  ServerStats stats_;
  ServerStats windowStart_;
  double windowStartTime_ = 0;
  int helloedClients_ = 0;
  std::unordered_map<std::string, std::unique_ptr<Address>> addresses_;
  double nextQueueCheck_ = 0;
  std::random_device entropy_;  // seat tokens
  std::unordered_map<std::string, Client*> seatTokens_;  // token → the client whose seat it takes back
  std::vector<std::unique_ptr<Client>> held_;            // seats of lost connections
  Placement* placement_ = nullptr;
};

}  // namespace sf::service
