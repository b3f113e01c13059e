/*
 * Turns a node's record into a compact byte string and back. Endpoints are written before lobbies
 * and rooms, which refer to them by position in that list instead of repeating the id. The decoder
 * reads the same fields in the same order through a cursor whose error flag stays set, and it
 * refuses the whole record on a mismatch, so a change of layout has to be made on both sides.
 */
#include "service/cluster/directory.h"

#include <map>

#include "service/codec.h"

namespace sf::service {

namespace {

constexpr std::string_view kMagic = "SFN1";
constexpr std::size_t kRoomsPerFrame = 100;  // one frame stays far below the message limit
constexpr std::size_t kMaxEndpoints = 1024;
constexpr std::size_t kMaxGroups = 1 << 16;

struct Out {
  std::string s;
  void u8(std::uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
  // Low byte first: 0x1234 is written as 34 12.
  void u16(std::uint32_t v) { u8(v); u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void str(const std::string& v) {
    u8(static_cast<std::uint32_t>(v.size()));
    s.append(v, 0, std::min<std::size_t>(v.size(), 255));
  }
};

struct In {
  std::string_view s;
  std::size_t pos = 0;
  bool ok = true;
  // Once a read fails, ok stays false and later reads give 0 or an empty string, so callers may
  // read several fields before checking. The subtraction cannot wrap, as pos never passes the end.
  bool need(std::size_t n) {
    if (!ok || s.size() - pos < n) ok = false;
    return ok;
  }
  std::uint32_t u8() { return need(1) ? static_cast<std::uint8_t>(s[pos++]) : 0; }
  // The low byte needs its own statement, because the operands of | have no fixed order of
  // evaluation.
  std::uint32_t u16() { std::uint32_t a = u8(); return a | (u8() << 8); }
  std::uint32_t u32() { std::uint32_t a = u16(); return a | (u16() << 16); }
  std::string str() {
    std::size_t n = u8();
    if (!need(n)) return {};
    std::string v(s.substr(pos, n));
    pos += n;
    return v;
  }
};

}  // namespace

std::string encodeNodeRecord(const NodeRecord& r) {
  Out o;
  o.s.append(kMagic);
  o.str(r.node);
  std::map<std::string, std::size_t> index;
  o.u16(static_cast<std::uint32_t>(r.endpoints.size()));
  for (const auto& e : r.endpoints) {
    // The right side is evaluated before the new key is inserted, so the first endpoint gets 0 and
    // the second 1.
    index[e.id] = index.size();
    o.str(e.id);
    o.str(e.host);
    o.u16(e.port);
    o.u32(e.clients);
    o.u32(e.load);
  }
  auto at = [&](const std::string& id) {
    auto it = index.find(id);
    // An id that is not in the list becomes 0xFFFF, which lies beyond the 1024 endpoints the
    // decoder accepts, so such a record is refused there.
    return static_cast<std::uint32_t>(it == index.end() ? 0xFFFF : it->second);
  };
  o.u32(static_cast<std::uint32_t>(r.lobbies.size()));
  for (const auto& l : r.lobbies) {
    o.str(l.version);
    o.u16(at(l.endpoint));
    o.u32(l.players);
    o.u32(l.rooms);
  }
  // Rooms travel as room lists of the protocol, grouped by lobby and endpoint, so their decoding
  // is the protocol's own, limits and all.
  struct Group {
    std::string version, endpoint;
    bool visible;
    RoomList list;
  };
  std::vector<Group> groups;
  for (const auto& room : r.rooms) {
    // Only neighbouring rooms are grouped; a change of version, endpoint or visibility opens a new
    // group. 250 rooms of one kind in a row make groups of 100, 100 and 50.
    if (groups.empty() || groups.back().version != room.version || groups.back().endpoint != room.endpoint ||
        groups.back().visible != room.visible || groups.back().list.rooms.size() >= kRoomsPerFrame)
      groups.push_back({room.version, room.endpoint, room.visible, {}});
    groups.back().list.rooms.push_back(room.entry);
  }
  o.u32(static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) {
    std::vector<std::uint8_t> frame;
    encode(ServerMessage{g.list}, frame);
    o.str(g.version);
    o.u16(at(g.endpoint));
    o.u8(g.visible ? 1 : 0);
    o.u32(static_cast<std::uint32_t>(frame.size()));
    o.s.append(reinterpret_cast<const char*>(frame.data()), frame.size());
  }
  return o.s;
}

std::optional<NodeRecord> decodeNodeRecord(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  In in{bytes, kMagic.size()};
  NodeRecord r;
  r.node = in.str();
  const std::size_t endpoints = in.u16();
  if (endpoints > kMaxEndpoints) return std::nullopt;
  // The count comes from the input, so the loop also ends at the first failed read instead of
  // filling the record with empty entries.
  for (std::size_t i = 0; i < endpoints && in.ok; ++i) {
    EndpointRecord e;
    e.id = in.str();
    e.host = in.str();
    e.port = static_cast<std::uint16_t>(in.u16());
    e.clients = in.u32();
    e.load = in.u32();
    r.endpoints.push_back(std::move(e));
  }
  // A position outside the list sets the same flag as a short read, so both kinds of error end the
  // loops.
  auto endpoint = [&](std::uint32_t i) -> const std::string* {
    if (i >= r.endpoints.size()) {
      in.ok = false;
      return nullptr;
    }
    return &r.endpoints[i].id;
  };
  const std::size_t lobbies = in.u32();
  if (lobbies > kMaxGroups) return std::nullopt;
  for (std::size_t i = 0; i < lobbies && in.ok; ++i) {
    LobbyRecord l;
    l.version = in.str();
    const std::string* e = endpoint(in.u16());
    l.players = in.u32();
    l.rooms = in.u32();
    if (e) l.endpoint = *e;
    r.lobbies.push_back(std::move(l));
  }
  const std::size_t groups = in.u32();
  if (groups > kMaxGroups) return std::nullopt;
  for (std::size_t g = 0; g < groups && in.ok; ++g) {
    std::string version = in.str();
    const std::string* e = endpoint(in.u16());
    const std::uint32_t visible = in.u8();
    const std::size_t n = in.u32();
    if (visible > 1) return std::nullopt;
    // The length must be checked before the span is formed, or it could reach past the end of the
    // input.
    if (!in.need(n) || !e) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + in.pos);
    in.pos += n;
    FrameReader frames(std::span(data, n), kMaxServerMessageBytes);
    Frame f;
    ServerMessage m;
    // Each group must hold exactly one frame: a second one after it makes the record malformed.
    if (!frames.next(f) || decodeServer(f, m) != DecodeError::None || frames.next(f)) return std::nullopt;
    auto* list = std::get_if<RoomList>(&m);
    if (!list) return std::nullopt;
    for (auto& entry : list->rooms) r.rooms.push_back({version, *e, std::move(entry), visible == 1});
  }
  // Catches a read that failed in the last fields, and bytes left over after the last group.
  if (!in.ok || in.pos != bytes.size()) return std::nullopt;
  return r;
}

}  // namespace sf::service
