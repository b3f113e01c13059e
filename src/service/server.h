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

#include "service/codec.h"
#include "service/protocol.h"
#include "service/transport.h"

namespace sf::service {

struct ServerConfig {
  int maxClients = 4000;
  int maxRooms = 10000;
  double helloTimeout = 10.0;      // seconds a connection may stay without a Hello
  double roomListInterval = 1.0;   // least seconds between two lobby updates
  double messagesPerSecond = 400;  // per client, sustained
  double messageBurst = 800;       // per client; a client this far past its budget is cut off
  int malformedLimit = 32;         // malformed packets or messages before a client is cut off
  double sendInterval = 0.0;       // seconds between send ticks; 0 sends at the end of every step
  std::size_t maxObjectsPerRoom = 1024;
  std::size_t reliableBatchBytes = 32768;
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
  Count
};
const char* dropReasonName(DropReason r);

struct ServerStats {
  std::uint64_t messagesIn = 0, messagesOut = 0;
  std::uint64_t bytesIn = 0, bytesOut = 0;    // packet payloads
  std::uint64_t packetsIn = 0, packetsOut = 0;
  std::uint64_t connects = 0, disconnects = 0, kicked = 0;
  std::uint64_t removedByMaster = 0;  // players the master client removed from its room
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
  };
  std::vector<Player> players;
  std::vector<std::int32_t> objects;  // cached instantiations, creation order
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
  void setLog(ServerLog log) { log_ = std::move(log); }
  void setLogLevel(ServerLogLevel level) { logLevel_ = level; }

  std::optional<RoomSnapshot> room(std::string_view gameVersion, std::string_view name) const;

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

  void handleEvent(TransportEvent& ev);
  void handlePacket(Client& c, Channel channel, std::span<const std::uint8_t> data);
  void handle(Client& c, Channel channel, ClientMessage& m);
  void onHello(Client& c, Hello& m);
  void onJoinOrCreate(Client& c, JoinOrCreate& m);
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
  void removeClient(PeerId peer);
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
};

}  // namespace sf::service
