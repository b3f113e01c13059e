#pragma once
// The room service's wire protocol: value types, message kinds and limits.
// docs/protocol.md is the prose form of this header; bump kProtocolVersion on any change
// that an older peer would misread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sf::service {

inline constexpr std::uint16_t kProtocolVersion = 6;

// Size limits. Every decoder enforces them before it allocates.
inline constexpr std::size_t kMaxClientMessageBytes = 4096;    // one message from a client
inline constexpr std::size_t kMaxServerMessageBytes = 65535;   // one message from the server
inline constexpr std::size_t kMaxPacketBytes = 262144;         // one transport packet
inline constexpr std::size_t kUnreliableBatchBytes = 1200;     // stays below one datagram
inline constexpr std::size_t kMaxStringBytes = 512;
inline constexpr std::size_t kMaxKeyBytes = 32;
inline constexpr std::size_t kMaxNameBytes = 64;   // room names, template names, call names, versions
inline constexpr std::size_t kMaxNickBytes = 48;
inline constexpr std::size_t kMaxTableEntries = 64;
inline constexpr std::size_t kMaxIntArrayLength = 256;
inline constexpr std::size_t kMaxArgs = 16;         // values of one remote call or stream update
inline constexpr std::size_t kMaxLobbyKeys = 16;
inline constexpr std::size_t kMaxListedRooms = 500;
inline constexpr std::size_t kMaxListedPlayers = 64;
inline constexpr int kMinRoomPlayers = 2;
inline constexpr int kMaxRoomPlayers = 14;

// Network identity numbers: 1..999 belong to the room (scene objects such as the match
// controller, 100, and the planted bomb, 166); an instantiated object gets
// actor * kViewIdsPerActor + n with n in 1..999.
inline constexpr std::int32_t kViewIdsPerActor = 1000;
inline constexpr std::int32_t kMaxSceneViewId = kViewIdsPerActor - 1;
inline constexpr std::int32_t kMaxActorNumber = 2000000;
inline constexpr bool isSceneViewId(std::int32_t id) { return id >= 1 && id <= kMaxSceneViewId; }
inline constexpr std::int32_t viewOwnerActor(std::int32_t id) { return id / kViewIdsPerActor; }

// Plain value structs: the service needs nothing from the client's math module.
struct Vec3f {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3f&) const = default;
};
struct Quatf {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quatf&) const = default;
};
struct PlayerRef {
  std::int32_t actor = 0;
  bool operator==(const PlayerRef&) const = default;
};

// Tag order is the wire order of ValueType.
using Value = std::variant<std::monostate, std::int32_t, float, std::string, bool, std::vector<std::int32_t>, Vec3f,
                           Quatf, PlayerRef>;
enum class ValueType : std::uint8_t { None = 0, Int, Float, String, Bool, IntArray, Vec3, Quat, Player, Count };

// A property table on the wire: keys are unique; order is the writer's.
using Table = std::vector<std::pair<std::string, Value>>;

enum class RpcTarget : std::uint8_t { All = 0, Others = 1 };

// Transport channels: everything is reliable and ordered except the state streams.
enum class Channel : std::uint8_t { Reliable = 0, Unreliable = 1 };

enum class RefuseReason : std::uint8_t {
  ProtocolMismatch = 1,
  BadHello = 2,
  ServerFull = 3,
  Flooding = 4,
  Malformed = 5,
  ShuttingDown = 6,
  HelloTimeout = 7,
  AddressLimit = 8,  // too many connections, or too many new ones, from one address (or it is cooling down)
  Overloaded = 9,    // the peer did not drain what was sent to it
};

enum class JoinError : std::uint8_t {
  RoomFull = 1,
  RoomClosed = 2,
  InvalidName = 3,
  InvalidOptions = 4,
  TooManyRooms = 5,
  AlreadyInRoom = 6,
  NotInLobby = 7,
  TooManyJoins = 8,   // joining and leaving faster than the churn budget
  RoomTooLarge = 9,   // the room's state would not fit one reply
  BadTicket = 10,     // a redirect ticket this server did not issue for this room, or one past its time
  NoSeat = 11,        // Rejoin: no seat is held for this token in this room (wrong, used or expired)
};
const char* joinErrorText(JoinError e);

// ---- client to server ----
struct Hello {
  std::uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
  std::string nick;
  bool operator==(const Hello&) const = default;
};
struct SetNick {
  std::string nick;
  bool operator==(const SetNick&) const = default;
};
struct RoomOptionsWire {
  bool isOpen = true;
  bool isVisible = true;
  bool cleanupOnLeave = true;
  std::uint8_t maxPlayers = 8;
  Table initialProps;
  std::vector<std::string> lobbyKeys;
  bool operator==(const RoomOptionsWire&) const = default;
};
struct JoinOrCreate {
  std::string room;
  RoomOptionsWire options;
  bool operator==(const JoinOrCreate&) const = default;
};
struct LeaveRoom {
  bool operator==(const LeaveRoom&) const = default;
};
struct SetRoomProps {
  Table props;
  bool operator==(const SetRoomProps&) const = default;
};
struct SetPlayerProps {
  std::int32_t actor = 0;
  Table props;
  bool operator==(const SetPlayerProps&) const = default;
};
struct RpcCall {
  std::int32_t view = 0;
  RpcTarget target = RpcTarget::All;
  std::string name;
  std::vector<Value> args;
  bool operator==(const RpcCall&) const = default;
};
struct Instantiate {
  std::int32_t view = 0;
  std::string templateName;
  Vec3f position;
  Quatf rotation;
  std::uint8_t group = 0;
  bool operator==(const Instantiate&) const = default;
};
struct Destroy {
  std::int32_t view = 0;
  bool operator==(const Destroy&) const = default;
};
// A state-stream update: only the low 16 bits of `seq` and whole milliseconds of `sendTime`
// travel, vectors are quantised, and `baseline` > 0 makes it a delta against the keyframe that
// many updates back (service/stream_delta.h).
struct StreamUpdate {
  std::int32_t view = 0;
  std::uint32_t seq = 0;
  double sendTime = 0;  // sender's shared clock, seconds
  std::vector<Value> values;
  std::uint8_t baseline = 0;
  bool operator==(const StreamUpdate&) const = default;
};
struct Ping {
  std::uint32_t seq = 0;
  double clientTime = 0;
  bool operator==(const Ping&) const = default;
};
struct SetRoomFlags {
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const SetRoomFlags&) const = default;
};
// Master only: the player leaves the room and may not come back into it.
struct KickPlayer {
  std::int32_t actor = 0;
  bool operator==(const KickPlayer&) const = default;
};

// Joins the room another server of the service sent this client to (after a Redirect): the
// ticket proves the placement, so the room is created or joined here without being placed again.
struct JoinWithTicket {
  std::string ticket;
  JoinOrCreate join;
  bool operator==(const JoinWithTicket&) const = default;
};

// Takes back the seat a lost connection left in a room: the token of the last SeatToken (or
// Rejoined) for that room, and how many reliable frames the client received on the connection it
// lost, so that the server sends again what did not arrive.
struct Rejoin {
  std::string room;
  std::string token;
  std::uint32_t received = 0;
  bool operator==(const Rejoin&) const = default;
};
inline constexpr std::size_t kSeatTokenBytes = 32;  // 128 random bits in hexadecimal

// ---- server to client ----
struct Welcome {
  std::uint16_t protocol = kProtocolVersion;
  std::uint32_t clientId = 0;
  double serverTime = 0;
  bool operator==(const Welcome&) const = default;
};
struct Refused {
  RefuseReason reason = RefuseReason::BadHello;
  std::string text;
  bool operator==(const Refused&) const = default;
};
struct LobbyStats {
  std::uint32_t playersOnline = 0;
  std::uint32_t rooms = 0;
  bool operator==(const LobbyStats&) const = default;
};
struct RoomEntry {
  std::string name;
  std::uint8_t playerCount = 0;
  std::uint8_t maxPlayers = 0;
  bool isOpen = true;
  Table props;
  bool operator==(const RoomEntry&) const = default;
};
struct RoomList {
  std::vector<RoomEntry> rooms;
  bool operator==(const RoomList&) const = default;
};
struct PlayerEntry {
  std::int32_t actor = 0;
  std::string nick;
  Table props;
  bool operator==(const PlayerEntry&) const = default;
};
struct Joined {
  std::string room;
  std::int32_t actor = 0;
  std::int32_t master = 0;
  std::uint8_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool created = false;
  Table roomProps;
  std::vector<PlayerEntry> players;  // join order, the joiner last
  bool operator==(const Joined&) const = default;
};
struct JoinFailed {
  JoinError code = JoinError::RoomFull;
  std::string text;
  bool operator==(const JoinFailed&) const = default;
};
struct CreateFailed {
  JoinError code = JoinError::InvalidOptions;
  std::string text;
  bool operator==(const CreateFailed&) const = default;
};
struct LeftRoom {
  bool operator==(const LeftRoom&) const = default;
};
struct PlayerEntered {
  PlayerEntry player;
  bool operator==(const PlayerEntered&) const = default;
};
struct PlayerLeft {
  std::int32_t actor = 0;
  bool operator==(const PlayerLeft&) const = default;
};
struct MasterChanged {
  std::int32_t actor = 0;
  bool operator==(const MasterChanged&) const = default;
};
struct RoomPropsChanged {
  std::int32_t sender = 0;
  Table changed;
  bool operator==(const RoomPropsChanged&) const = default;
};
struct PlayerPropsChanged {
  std::int32_t actor = 0;
  std::int32_t sender = 0;
  Table changed;
  bool operator==(const PlayerPropsChanged&) const = default;
};
struct NickChanged {
  std::int32_t actor = 0;
  std::string nick;
  bool operator==(const NickChanged&) const = default;
};
struct RpcEvent {
  std::int32_t sender = 0;
  std::int32_t view = 0;
  std::string name;
  std::vector<Value> args;
  bool operator==(const RpcEvent&) const = default;
};
struct Instantiated {
  std::int32_t view = 0;
  std::int32_t owner = 0;
  std::string templateName;
  Vec3f position;
  Quatf rotation;
  std::uint8_t group = 0;
  bool operator==(const Instantiated&) const = default;
};
struct Destroyed {
  std::int32_t view = 0;
  bool operator==(const Destroyed&) const = default;
};
struct StreamEvent {
  std::int32_t sender = 0;
  std::int32_t view = 0;
  std::uint32_t seq = 0;
  double sendTime = 0;
  std::vector<Value> values;
  std::uint8_t baseline = 0;
  bool operator==(const StreamEvent&) const = default;
};
struct Pong {
  std::uint32_t seq = 0;
  double clientTime = 0;
  double serverTime = 0;
  // Pings the service has received on this connection, this one included: with the sequence
  // numbers it splits the loss of a round trip into its two directions.
  std::uint32_t received = 0;
  bool operator==(const Pong&) const = default;
};
struct RoomFlagsChanged {
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const RoomFlagsChanged&) const = default;
};
// The sender went past one of its budgets; what it sends is not relayed for `seconds`.
enum class ThrottleKind : std::uint8_t { Messages = 1, Bytes = 2 };
struct Throttled {
  ThrottleKind what = ThrottleKind::Bytes;
  float seconds = 0;
  bool operator==(const Throttled&) const = default;
};

// The room lives on (or is placed on) another server of the service: connect to host:port (an
// empty host is the host this connection went to), say Hello, and send JoinWithTicket with the
// ticket and the same join.
struct Redirect {
  std::string host;
  std::uint16_t port = 0;
  std::string room;
  std::string ticket;
  bool operator==(const Redirect&) const = default;
};
inline constexpr std::size_t kMaxTicketBytes = 128;

// Sent after Joined: the secret that takes this seat back after a lost connection (Rejoin).
struct SeatToken {
  std::string token;
  bool operator==(const SeatToken&) const = default;
};
// The answer to a Rejoin: the client has its seat back as `actor`. `received` is how many reliable
// frames the server received on the lost connection (the client sends again what came after).
// The server then sends again what the client did not receive, then what the room did meanwhile.
struct Rejoined {
  std::string room;
  std::int32_t actor = 0;
  std::uint32_t received = 0;
  std::string token;  // the next seat token; the one just used is spent
  bool operator==(const Rejoined&) const = default;
};
// A player's connection dropped and his seat is held for him (held), or he is back (not held).
struct PlayerHeld {
  std::int32_t actor = 0;
  bool held = false;
  bool operator==(const PlayerHeld&) const = default;
};

// Wire kinds: 1..63 are sent by clients, 64..127 by the server.
enum class Kind : std::uint8_t {
  Hello = 1,
  SetNick = 2,
  JoinOrCreate = 3,
  LeaveRoom = 4,
  SetRoomProps = 5,
  SetPlayerProps = 6,
  RpcCall = 7,
  Instantiate = 8,
  Destroy = 9,
  StreamUpdate = 10,
  Ping = 11,
  SetRoomFlags = 12,
  KickPlayer = 13,
  Rejoin = 14,
  JoinWithTicket = 30,

  Welcome = 64,
  Refused = 65,
  LobbyStats = 66,
  RoomList = 67,
  Joined = 68,
  JoinFailed = 69,
  CreateFailed = 70,
  LeftRoom = 71,
  PlayerEntered = 72,
  PlayerLeft = 73,
  MasterChanged = 74,
  RoomPropsChanged = 75,
  PlayerPropsChanged = 76,
  NickChanged = 77,
  RpcEvent = 78,
  Instantiated = 79,
  Destroyed = 80,
  StreamEvent = 81,
  Pong = 82,
  RoomFlagsChanged = 83,
  Throttled = 84,
  SeatToken = 85,
  Rejoined = 86,
  PlayerHeld = 87,
  Redirect = 120,
};

using ClientMessage = std::variant<Hello, SetNick, JoinOrCreate, LeaveRoom, SetRoomProps, SetPlayerProps, RpcCall,
                                   Instantiate, Destroy, StreamUpdate, Ping, SetRoomFlags, KickPlayer, JoinWithTicket,
                                   Rejoin>;
using ServerMessage =
    std::variant<Welcome, Refused, LobbyStats, RoomList, Joined, JoinFailed, CreateFailed, LeftRoom, PlayerEntered,
                 PlayerLeft, MasterChanged, RoomPropsChanged, PlayerPropsChanged, NickChanged, RpcEvent, Instantiated,
                 Destroyed, StreamEvent, Pong, RoomFlagsChanged, Throttled, Redirect, SeatToken, Rejoined,
                 PlayerHeld>;

}  // namespace sf::service
