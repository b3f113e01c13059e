/*
 * Turns protocol messages into framed bytes and back. One io() template per message names the
 * fields in wire order: with a Writer it appends them, with a Reader it fills them. encode() opens
 * a frame, writes the body straight into the caller's buffer and then patches the length.
 * FrameReader cuts received data into frames, which decodeClient() and decodeServer() match to a
 * message type by kind. Errors stick in the Writer or Reader, so an io() body can run on and be
 * checked at the end.
 */
#include "service/codec.h"

#include "service/stream_delta.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace sf::service {

// There is no default case, so a compiler that checks switches can point out a missing enumerator;
// a value outside the enum falls through to "unknown".
const char* joinErrorText(JoinError e) {
  switch (e) {
    case JoinError::RoomFull: return "room full";
    case JoinError::RoomClosed: return "room closed";
    case JoinError::InvalidName: return "invalid room name";
    case JoinError::InvalidOptions: return "invalid room options";
    case JoinError::TooManyRooms: return "too many rooms";
    case JoinError::AlreadyInRoom: return "already in a room";
    case JoinError::NotInLobby: return "not in the lobby";
    case JoinError::TooManyJoins: return "joining too often";
    case JoinError::RoomTooLarge: return "room too large to join";
    case JoinError::BadTicket: return "bad redirect ticket";
    case JoinError::NoSeat: return "no seat held";
  }
  return "unknown";
}

const char* decodeErrorName(DecodeError e) {
  switch (e) {
    case DecodeError::None: return "none";
    case DecodeError::Truncated: return "truncated";
    case DecodeError::Oversized: return "oversized";
    case DecodeError::UnknownKind: return "unknown_kind";
    case DecodeError::BadValue: return "bad_value";
    case DecodeError::TooLong: return "too_long";
    case DecodeError::TooMany: return "too_many";
    case DecodeError::DuplicateKey: return "duplicate_key";
    case DecodeError::TrailingBytes: return "trailing_bytes";
  }
  return "unknown";
}

namespace {

// One description per message drives both directions: Writer reads the fields, Reader fills them.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  // A compile-time constant, so that io() can drop the other direction's code with if constexpr.
  static constexpr bool reading = false;
  bool ok() const { return ok_; }
  // The reason is not kept: encodeAny() only reports that the message could not be written.
  void fail(DecodeError) { ok_ = false; }

  // The parameters are non-const references to match the Reader's, which lets one io() body call
  // either class.
  void u8(std::uint8_t& v) { out_.push_back(v); }
  void boolean(bool& v) { out_.push_back(v ? 1 : 0); }
  void u16(std::uint16_t& v) { put(v); }
  void u32(std::uint32_t& v) { put(v); }
  void i32(std::int32_t& v) { put(static_cast<std::uint32_t>(v)); }
  // Seven bits a byte, low first, the top bit set on every byte but the last.
  void varint(std::uint32_t& v) {
    std::uint32_t x = v;
    // 300 is written as AC 02: the low seven bits 2C with the top bit set, then 300 >> 7 = 2.
    while (x >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(x | 0x80));
      x >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(x));
  }
  void f32(float& v) {
    // Copying the bits keeps the float exact, NaN and negative zero included.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put(bits);
  }
  void f64(double& v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put(bits);
  }
  void str(std::string& s, std::size_t max, bool nonEmpty = false) {
    // A string that is too long fails the whole message instead of being cut. The limits passed in
    // must stay within 65535, or the u16 length would lose its high bits.
    if (s.size() > max || (nonEmpty && s.empty())) {
      ok_ = false;
      return;
    }
    auto n = static_cast<std::uint16_t>(s.size());
    put(n);
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Count prefix of a sequence; the caller then visits each element.
  bool count(std::size_t& n, std::size_t max) {
    if (n > max) {
      ok_ = false;
      return false;
    }
    auto c = static_cast<std::uint16_t>(n);
    put(c);
    return true;
  }
  template <class E>
  void enum8(E& e, std::uint8_t, std::uint8_t) {
    // The bounds are ignored when writing; the Reader alone enforces them.
    auto v = static_cast<std::uint8_t>(e);
    u8(v);
  }

 private:
  template <class T>
  void put(T v) {
    // Low byte first whatever the host's byte order: 0x1234 goes out as 34 12.
    for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
  bool ok_ = true;
};

class Reader {
 public:
  // Holds a view, so the bytes must outlive the Reader.
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  static constexpr bool reading = true;
  bool ok() const { return error_ == DecodeError::None; }
  DecodeError error() const { return error_; }
  void fail(DecodeError e) {
    // The first error wins, as whatever follows it is only a consequence.
    if (error_ == DecodeError::None) error_ = e;
  }
  bool atEnd() const { return pos_ == in_.size(); }

  // After an error the readers of fixed-size fields give zero and no longer advance, so callers
  // need not check after each one.
  void u8(std::uint8_t& v) { v = ok() && need(1) ? in_[pos_++] : 0; }
  void boolean(bool& v) {
    std::uint8_t b = 0;
    u8(b);
    // Only 0 and 1 are accepted, which leaves one encoding for each value.
    if (b > 1) fail(DecodeError::BadValue);
    v = b == 1;
  }
  void u16(std::uint16_t& v) { v = get<std::uint16_t>(); }
  void u32(std::uint32_t& v) { v = get<std::uint32_t>(); }
  void i32(std::int32_t& v) { v = static_cast<std::int32_t>(get<std::uint32_t>()); }
  // Canonical only: at most five bytes, no bits past 32, no trailing zero byte.
  void varint(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 5; ++i) {
      if (!ok() || !need(1)) return;
      const std::uint8_t b = in_[pos_++];
      // The fifth byte supplies bits 28 to 31, so just its low four bits may be set. This also
      // refuses a continuation bit there, which would ask for a sixth byte.
      if (i == 4 && b > 0x0f) return fail(DecodeError::BadValue);
      // A zero byte after the first adds nothing: 80 00 would be a second way to write 0.
      if (i > 0 && b == 0) return fail(DecodeError::BadValue);
      v |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) return;
    }
  }
  void f32(float& v) {
    auto bits = get<std::uint32_t>();
    std::memcpy(&v, &bits, 4);
  }
  void f64(double& v) {
    auto bits = get<std::uint64_t>();
    std::memcpy(&v, &bits, 8);
  }
  void str(std::string& s, std::size_t max, bool nonEmpty = false) {
    auto n = get<std::uint16_t>();
    if (!ok()) return;
    if (n > max || (nonEmpty && n == 0)) return fail(DecodeError::TooLong);
    // The announced length is checked against the bytes present before the string takes any
    // memory.
    if (!need(n)) return;
    s.assign(reinterpret_cast<const char*>(in_.data() + pos_), n);
    pos_ += n;
  }
  bool count(std::size_t& n, std::size_t max) {
    n = get<std::uint16_t>();
    if (!ok()) return false;
    // Callers resize their containers to n, so the limit must hold before they get it.
    if (n > max) {
      fail(DecodeError::TooMany);
      return false;
    }
    return true;
  }
  template <class E>
  void enum8(E& e, std::uint8_t lo, std::uint8_t hi) {
    std::uint8_t v = 0;
    u8(v);
    if (ok() && (v < lo || v > hi)) fail(DecodeError::BadValue);
    // Assigned even when out of range; decodeAs() then discards the message because of the
    // recorded error.
    e = static_cast<E>(v);
  }

 private:
  bool need(std::size_t n) {
    // pos_ never passes the size, so this subtraction cannot wrap, whereas pos_ + n might for a
    // huge n.
    if (in_.size() - pos_ < n) {
      fail(DecodeError::Truncated);
      return false;
    }
    return true;
  }
  template <class T>
  T get() {
    if (!ok() || !need(sizeof(T))) return 0;
    T v = 0;
    // Rebuilds the value low byte first, the mirror of Writer::put().
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(in_[pos_ + i]) << (8 * i)));
    pos_ += sizeof(T);
    return v;
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  DecodeError error_ = DecodeError::None;
};

template <class S>
void io(S& s, Vec3f& v) {
  // The order of these calls is the wire format; swapping two of them breaks peers that use the
  // old order.
  s.f32(v.x);
  s.f32(v.y);
  s.f32(v.z);
}
template <class S>
void io(S& s, Quatf& q) {
  s.f32(q.x);
  s.f32(q.y);
  s.f32(q.z);
  s.f32(q.w);
}

// Interleaves the signs so that small negatives stay short as varints: 0, -1, 1, -2 become 0, 1,
// 2, 3. The shift by 31 gives all ones for a negative number and zero otherwise.
std::uint32_t zigzag(std::int32_t x) {
  return (static_cast<std::uint32_t>(x) << 1) ^ static_cast<std::uint32_t>(x >> 31);
}
// The low bit tells the sign: 3 gives 1 with all bits flipped, which is -2.
std::int32_t unzigzag(std::uint32_t u) { return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1))); }
template <class S>
void sint(S& s, std::int32_t& x) {
  std::uint32_t u = S::reading ? 0 : zigzag(x);
  s.varint(u);
  if constexpr (S::reading) x = unzigzag(u);
}
// A stream coordinate: its quantised units (docs/protocol.md, "State streams").
template <class S>
void coordinate(S& s, float& x) {
  // The sender's rounding is part of the value: both ends work with whole units, so the float read
  // back may differ slightly from the one given.
  std::int32_t q = S::reading ? 0 : quantiseCoordinate(x);
  sint(s, q);
  if constexpr (S::reading) {
    // The reader checks both ends of the range, since a varint can carry any 32-bit number.
    if (q > kStreamCoordinateMaxUnits || q < -kStreamCoordinateMaxUnits) s.fail(DecodeError::BadValue);
    x = coordinateOf(q);
  }
}

// `stream`: the compact forms of a state-stream value (ints as varints, vectors quantised).
template <class S>
void io(S& s, Value& v, bool stream = false) {
  // The variant's index is the tag on the wire, so the alternatives of Value must keep the same
  // order as ValueType. When reading, the old index is simply overwritten.
  std::uint8_t tag = static_cast<std::uint8_t>(v.index());
  s.u8(tag);
  // A failed read leaves the tag at 0; going on would treat a missing tag as a real value.
  if (!s.ok()) return;
  switch (static_cast<ValueType>(tag)) {
    case ValueType::None:
      if constexpr (S::reading) v = std::monostate{};
      return;
    case ValueType::Int: {
      std::int32_t x = S::reading ? 0 : std::get<std::int32_t>(v);
      // In a stream -3 takes one byte (zigzag 5) instead of four.
      if (stream) sint(s, x);
      else s.i32(x);
      if constexpr (S::reading) v = x;
      return;
    }
    case ValueType::Float: {
      float x = S::reading ? 0.0f : std::get<float>(v);
      s.f32(x);
      if constexpr (S::reading) v = x;
      return;
    }
    case ValueType::String: {
      if constexpr (S::reading) {
        std::string x;
        s.str(x, kMaxStringBytes);
        v = std::move(x);
      } else {
        s.str(std::get<std::string>(v), kMaxStringBytes);
      }
      return;
    }
    case ValueType::Bool: {
      bool x = S::reading ? false : std::get<bool>(v);
      s.boolean(x);
      if constexpr (S::reading) v = x;
      return;
    }
    case ValueType::IntArray: {
      if constexpr (S::reading) {
        std::size_t n = 0;
        // count() limits n before the vector is allocated, and a truncated array then reads as
        // zeros until the caller sees the error.
        if (!s.count(n, kMaxIntArrayLength)) return;
        std::vector<std::int32_t> a(n);
        for (auto& x : a) s.i32(x);
        v = std::move(a);
      } else {
        auto& a = std::get<std::vector<std::int32_t>>(v);
        std::size_t n = a.size();
        if (!s.count(n, kMaxIntArrayLength)) return;
        for (auto& x : a) s.i32(x);
      }
      return;
    }
    case ValueType::Vec3: {
      Vec3f x = S::reading ? Vec3f{} : std::get<Vec3f>(v);
      // Only streams trade precision for size here; elsewhere the three floats travel bit for bit.
      if (stream) {
        coordinate(s, x.x);
        coordinate(s, x.y);
        coordinate(s, x.z);
      } else {
        io(s, x);
      }
      if constexpr (S::reading) v = x;
      return;
    }
    case ValueType::Quat: {
      Quatf x = S::reading ? Quatf{} : std::get<Quatf>(v);
      // A rotation travels as four full floats in streams too.
      io(s, x);
      if constexpr (S::reading) v = x;
      return;
    }
    case ValueType::Player: {
      PlayerRef x = S::reading ? PlayerRef{} : std::get<PlayerRef>(v);
      s.i32(x.actor);
      if constexpr (S::reading) v = x;
      return;
    }
    // Count is no real type; it and unknown tags end in BadValue below.
    case ValueType::Count: break;
  }
  s.fail(DecodeError::BadValue);
}

template <class S>
void values(S& s, std::vector<Value>& vs, std::size_t max) {
  std::size_t n = vs.size();
  if (!s.count(n, max)) return;
  // Grown only after count() has accepted n. The check in the loop stops at the first bad element.
  if constexpr (S::reading) vs.resize(n);
  for (auto& v : vs) {
    io(s, v);
    if (!s.ok()) return;
  }
}

// A state-stream update: view (varint; in an event, zigzag of its offset from sender × 1000, so a
// player's own objects take a byte), the low 16 bits of the sequence, the
// baseline, the send time in whole milliseconds (u32), a u8 count and the compact values.
template <class S>
void streamBody(S& s, const std::int32_t* sender, std::int32_t& view, std::uint32_t& seq, std::uint8_t& baseline,
                double& sendTime, std::vector<Value>& vs) {
  // Offsets wrap modulo 2^32, so every pair of identities has exactly one encoding.
  const std::uint32_t origin = sender ? static_cast<std::uint32_t>(*sender) * static_cast<std::uint32_t>(kViewIdsPerActor) : 0;
  // With sender 3, view 3007 has offset 7, sent as zigzag 14 in one byte. Without a sender the
  // origin is 0 and the view goes as it is. When reading, the value computed here is replaced by
  // the varint, and the steps below undo the offset.
  std::uint32_t id = static_cast<std::uint32_t>(view) - origin;
  if (sender) id = zigzag(static_cast<std::int32_t>(id));
  s.varint(id);
  if (sender) id = static_cast<std::uint32_t>(unzigzag(id));
  id += origin;
  // The upper half of the sequence does not travel: 65537 arrives as 1, so after decoding seq
  // holds 0 to 65535 and not the sender's full number.
  std::uint16_t low = static_cast<std::uint16_t>(seq);
  s.u16(low);
  s.u8(baseline);
  std::uint32_t ms = 0;
  if constexpr (!S::reading) {
    // 12.3456 s becomes 12346 ms. The tests below are written with a negation so that NaN gives 0
    // as well, and the upper bound keeps llround() within 64 bits.
    const double t = sendTime * 1000.0;
    // Modulo 2^32 ms (49.7 days): a reader unwraps it against its own estimate of the shared
    // clock (unwrapStreamTime), so a service that runs longer than that keeps working.
    ms = !(t > 0) || !(t < 9.0e18) ? 0u : static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(t)));
  }
  s.u32(ms);
  std::uint8_t n = static_cast<std::uint8_t>(vs.size());
  if constexpr (!S::reading) {
    // Checked on the real size before the count byte goes out, because the cast to eight bits
    // above would hide a larger one.
    if (vs.size() > kMaxArgs) return s.fail(DecodeError::TooMany);
  }
  s.u8(n);
  if constexpr (S::reading) {
    // The header fields are copied out once they have all been read, so a truncated header does
    // not size the values.
    if (!s.ok()) return;
    if (n > kMaxArgs) return s.fail(DecodeError::TooMany);
    view = static_cast<std::int32_t>(id);
    seq = low;
    sendTime = ms / 1000.0;
    vs.resize(n);
  }
  // Baseline 0 marks a keyframe: each value is written in turn, with a none still taking its tag
  // byte.
  if (baseline == 0) {
    for (auto& v : vs) {
      io(s, v, true);
      if (!s.ok()) return;
    }
    return;
  }
  // A delta: a varint mask of the values that travel; the others are none (as in the keyframe).
  std::uint32_t mask = 0;
  if constexpr (!S::reading) {
    // The values none, 5, none, true set bits 1 and 3, so the mask is 10 and two values follow.
    for (std::size_t i = 0; i < vs.size(); ++i)
      if (!std::holds_alternative<std::monostate>(vs[i])) mask |= 1u << i;
  }
  s.varint(mask);
  if constexpr (S::reading) {
    if (!s.ok()) return;
    // A bit at or above the count points to no value: with 4 values, mask 16 is refused.
    if (mask >> vs.size()) return s.fail(DecodeError::BadValue);
  }
  for (std::size_t i = 0; i < vs.size(); ++i) {
    // The shift binds tighter than &, so this tests bit i. When decoding, a skipped slot keeps the
    // none it got from resize().
    if (!(mask >> i & 1u)) continue;
    io(s, vs[i], true);
    if (!s.ok()) return;
    if constexpr (S::reading) {
      // A none is already expressed by a clear bit, so a marked one would be a second encoding of
      // the same update.
      if (std::holds_alternative<std::monostate>(vs[i])) return s.fail(DecodeError::BadValue);
    }
  }
}

template <class S>
void table(S& s, Table& t) {
  std::size_t n = t.size();
  if (!s.count(n, kMaxTableEntries)) return;
  if constexpr (S::reading) t.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    s.str(t[i].first, kMaxKeyBytes, true);
    io(s, t[i].second);
    if (!s.ok()) return;
    // Compares with each earlier key, which is quadratic but bounded by kMaxTableEntries. It runs
    // in both directions, so a table with a repeated key cannot be encoded either.
    for (std::size_t j = 0; j < i; ++j)
      if (t[j].first == t[i].first) return s.fail(DecodeError::DuplicateKey);
  }
}

// Like values(), but the caller's function visits each element, so its limits can differ by
// message.
template <class S, class T, class F>
void seq(S& s, std::vector<T>& items, std::size_t max, F&& each) {
  std::size_t n = items.size();
  if (!s.count(n, max)) return;
  if constexpr (S::reading) items.resize(n);
  for (auto& it : items) {
    each(it);
    if (!s.ok()) return;
  }
}

// ---- client messages ----
template <class S> void io(S& s, Hello& m) { s.u16(m.protocol); s.str(m.gameVersion, kMaxNameBytes, true); s.str(m.nick, kMaxNickBytes); }
template <class S> void io(S& s, SetNick& m) { s.str(m.nick, kMaxNickBytes); }
template <class S> void io(S& s, JoinOrCreate& m) {
  // The room name may be empty here, unlike the lobby keys below.
  s.str(m.room, kMaxNameBytes);
  auto& o = m.options;
  s.boolean(o.isOpen);
  s.boolean(o.isVisible);
  s.boolean(o.cleanupOnLeave);
  s.u8(o.maxPlayers);
  table(s, o.initialProps);
  seq(s, o.lobbyKeys, kMaxLobbyKeys, [&](std::string& k) { s.str(k, kMaxKeyBytes, true); });
}
// An empty body: a single byte in it is reported as TrailingBytes.
template <class S> void io(S&, LeaveRoom&) {}
template <class S> void io(S& s, SetRoomProps& m) { table(s, m.props); }
template <class S> void io(S& s, SetPlayerProps& m) { s.i32(m.actor); table(s, m.props); }
template <class S> void io(S& s, RpcCall& m) {
  s.i32(m.view);
  // The bounds are the lowest and highest accepted target; a new one past 1 needs them raised, or
  // readers answer BadValue.
  s.enum8(m.target, 0, 1);
  s.str(m.name, kMaxNameBytes, true);
  values(s, m.args, kMaxArgs);
}
template <class S> void io(S& s, Instantiate& m) {
  s.i32(m.view);
  s.str(m.templateName, kMaxNameBytes, true);
  io(s, m.position);
  io(s, m.rotation);
  s.u8(m.group);
}
template <class S> void io(S& s, Destroy& m) { s.i32(m.view); }
// No sender is passed, so the view goes as a plain varint without zigzag; a negative one would
// take five bytes.
template <class S> void io(S& s, StreamUpdate& m) { streamBody(s, nullptr, m.view, m.seq, m.baseline, m.sendTime, m.values); }
template <class S> void io(S& s, Ping& m) { s.u32(m.seq); s.f64(m.clientTime); }
template <class S> void io(S& s, SetRoomFlags& m) { s.boolean(m.isOpen); s.boolean(m.isVisible); }
template <class S> void io(S& s, KickPlayer& m) { s.i32(m.actor); }
// The ticket comes first, followed by the complete form of JoinOrCreate, so a change to that
// message changes this one too.
template <class S> void io(S& s, JoinWithTicket& m) { s.str(m.ticket, kMaxTicketBytes, true); io(s, m.join); }
template <class S> void io(S& s, Rejoin& m) { s.str(m.room, kMaxNameBytes); s.str(m.token, kSeatTokenBytes); s.u32(m.received); }

// ---- server messages ----
template <class S> void io(S& s, Welcome& m) { s.u16(m.protocol); s.u32(m.clientId); s.f64(m.serverTime); }
template <class S> void io(S& s, Refused& m) { s.enum8(m.reason, 1, 9); s.str(m.text, kMaxStringBytes); }
template <class S> void io(S& s, LobbyStats& m) { s.u32(m.playersOnline); s.u32(m.rooms); }
template <class S> void io(S& s, PlayerEntry& p) { s.i32(p.actor); s.str(p.nick, kMaxNickBytes); table(s, p.props); }
template <class S> void io(S& s, RoomList& m) {
  seq(s, m.rooms, kMaxListedRooms, [&](RoomEntry& r) {
    s.str(r.name, kMaxNameBytes);
    s.u8(r.playerCount);
    s.u8(r.maxPlayers);
    s.boolean(r.isOpen);
    table(s, r.props);
  });
}
template <class S> void io(S& s, Joined& m) {
  s.str(m.room, kMaxNameBytes);
  s.i32(m.actor);
  s.i32(m.master);
  s.u8(m.maxPlayers);
  s.boolean(m.isOpen);
  s.boolean(m.isVisible);
  s.boolean(m.created);
  table(s, m.roomProps);
  seq(s, m.players, kMaxListedPlayers, [&](PlayerEntry& p) { io(s, p); });
}
// A code past 11 is refused by the Reader though the Writer sends it. A new code needs the bound
// raised here and in CreateFailed.
template <class S> void io(S& s, JoinFailed& m) { s.enum8(m.code, 1, 11); s.str(m.text, kMaxStringBytes); }
template <class S> void io(S& s, CreateFailed& m) { s.enum8(m.code, 1, 11); s.str(m.text, kMaxStringBytes); }
template <class S> void io(S&, LeftRoom&) {}
template <class S> void io(S& s, PlayerEntered& m) { io(s, m.player); }
template <class S> void io(S& s, PlayerLeft& m) { s.i32(m.actor); }
template <class S> void io(S& s, MasterChanged& m) { s.i32(m.actor); }
template <class S> void io(S& s, RoomPropsChanged& m) { s.i32(m.sender); table(s, m.changed); }
template <class S> void io(S& s, PlayerPropsChanged& m) { s.i32(m.actor); s.i32(m.sender); table(s, m.changed); }
template <class S> void io(S& s, NickChanged& m) { s.i32(m.actor); s.str(m.nick, kMaxNickBytes); }
template <class S> void io(S& s, RpcEvent& m) { s.i32(m.sender); s.i32(m.view); s.str(m.name, kMaxNameBytes, true); values(s, m.args, kMaxArgs); }
template <class S> void io(S& s, Instantiated& m) {
  s.i32(m.view);
  s.i32(m.owner);
  s.str(m.templateName, kMaxNameBytes, true);
  io(s, m.position);
  io(s, m.rotation);
  s.u8(m.group);
}
template <class S> void io(S& s, Destroyed& m) { s.i32(m.view); }
template <class S> void io(S& s, StreamEvent& m) {
  std::uint32_t sender = static_cast<std::uint32_t>(m.sender);
  s.varint(sender);
  // Must be set before streamBody(), which computes the view from it. peekStreamEvent() reads the
  // same leading fields by hand and has to follow changes to this order.
  if constexpr (S::reading) m.sender = static_cast<std::int32_t>(sender);
  streamBody(s, &m.sender, m.view, m.seq, m.baseline, m.sendTime, m.values);
}
template <class S> void io(S& s, Pong& m) {
  s.u32(m.seq); s.f64(m.clientTime); s.f64(m.serverTime); s.u32(m.received);
}
template <class S> void io(S& s, RoomFlagsChanged& m) { s.boolean(m.isOpen); s.boolean(m.isVisible); }
template <class S> void io(S& s, Throttled& m) { s.enum8(m.what, 1, 2); s.f32(m.seconds); }
template <class S> void io(S& s, Redirect& m) {
  s.str(m.host, kMaxNameBytes);
  s.u16(m.port);
  s.str(m.room, kMaxNameBytes);
  s.str(m.ticket, kMaxTicketBytes, true);
}
template <class S> void io(S& s, SeatToken& m) { s.str(m.token, kSeatTokenBytes); }
template <class S> void io(S& s, Rejoined& m) {
  s.str(m.room, kMaxNameBytes);
  s.i32(m.actor);
  s.u32(m.received);
  s.str(m.token, kSeatTokenBytes);
}
template <class S> void io(S& s, PlayerHeld& m) { s.i32(m.actor); s.boolean(m.held); }

// Has no general body, so a message type missing from the list below does not build.
template <class T> constexpr Kind kindOfType();
// Uses one name for both the type and the enumerator, so the two must be spelled alike.
#define SF_KIND(T) template <> constexpr Kind kindOfType<T>() { return Kind::T; }
SF_KIND(Hello) SF_KIND(SetNick) SF_KIND(JoinOrCreate) SF_KIND(LeaveRoom) SF_KIND(SetRoomProps) SF_KIND(SetPlayerProps)
SF_KIND(RpcCall) SF_KIND(Instantiate) SF_KIND(Destroy) SF_KIND(StreamUpdate) SF_KIND(Ping) SF_KIND(SetRoomFlags) SF_KIND(KickPlayer)
SF_KIND(JoinWithTicket) SF_KIND(Redirect)
SF_KIND(Rejoin) SF_KIND(SeatToken) SF_KIND(Rejoined) SF_KIND(PlayerHeld)
SF_KIND(Welcome) SF_KIND(Refused) SF_KIND(LobbyStats) SF_KIND(RoomList) SF_KIND(Joined) SF_KIND(JoinFailed)
SF_KIND(CreateFailed) SF_KIND(LeftRoom) SF_KIND(PlayerEntered) SF_KIND(PlayerLeft) SF_KIND(MasterChanged)
SF_KIND(RoomPropsChanged) SF_KIND(PlayerPropsChanged) SF_KIND(NickChanged) SF_KIND(RpcEvent) SF_KIND(Instantiated)
SF_KIND(Destroyed) SF_KIND(StreamEvent) SF_KIND(Pong) SF_KIND(RoomFlagsChanged) SF_KIND(Throttled)
#undef SF_KIND

template <class Variant>
bool encodeAny(const Variant& message, std::vector<std::uint8_t>& out, std::size_t maxBody) {
  // Remembered so that a failure removes just this message and keeps frames already in the buffer.
  const std::size_t start = out.size();
  bool ok = std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        std::size_t at = beginFrame(out, kindOfType<T>());
        Writer w(out);
        io(w, const_cast<T&>(m));  // the writer only reads
        if (!w.ok()) return false;
        return endFrame(out, at, maxBody);
      },
      message);
  // A Writer failure leaves a half-written frame behind; endFrame() has already cut its own. Going
  // back to start covers both.
  if (!ok) out.resize(start);
  return ok;
}

// Walks the variant's alternatives at compile time until one has this kind. A kind that belongs
// only to the other direction is therefore UnknownKind.
template <class Variant, std::size_t I = 0>
DecodeError decodeAs(std::uint8_t kind, std::span<const std::uint8_t> body, Variant& out) {
  if constexpr (I == std::variant_size_v<Variant>) {
    return DecodeError::UnknownKind;
  } else {
    using T = std::variant_alternative_t<I, Variant>;
    if (static_cast<std::uint8_t>(kindOfType<T>()) != kind) return decodeAs<Variant, I + 1>(kind, body, out);
    T m{};
    Reader r(body);
    io(r, m);
    // Asked before atEnd(), as an early error also leaves bytes unread and would otherwise show up
    // as TrailingBytes.
    if (!r.ok()) return r.error();
    if (!r.atEnd()) return DecodeError::TrailingBytes;
    // out changes on success only; after an error it still holds what the caller had in it.
    out = std::move(m);
    return DecodeError::None;
  }
}

}  // namespace

bool FrameReader::next(Frame& frame) {
  // False means either the clean end of the data or an error, so the caller must look at the error
  // to tell them apart. Once an error is set, no further frame is returned.
  if (error_ != DecodeError::None || pos_ == data_.size()) return false;
  if (data_.size() - pos_ < 3) {
    error_ = DecodeError::Truncated;
    return false;
  }
  frame.kind = data_[pos_];
  // The bytes 05 02 00 AA BB are kind 5, length 2 and a two-byte body; the next frame would start
  // 5 bytes on.
  std::size_t len = static_cast<std::size_t>(data_[pos_ + 1]) | (static_cast<std::size_t>(data_[pos_ + 2]) << 8);
  if (len > maxBody_) {
    error_ = DecodeError::Oversized;
    return false;
  }
  // Cannot wrap, because three bytes were found present above.
  if (data_.size() - pos_ - 3 < len) {
    error_ = DecodeError::Truncated;
    return false;
  }
  // A view into the received data, not a copy: the frame is usable only as long as those bytes
  // are.
  frame.body = data_.subspan(pos_ + 3, len);
  pos_ += 3 + len;
  return true;
}

// Returns the offset of the two length bytes, which endFrame() fills in. An offset stays good when
// the vector grows and moves; a pointer would not.
std::size_t beginFrame(std::vector<std::uint8_t>& out, Kind kind) {
  out.push_back(static_cast<std::uint8_t>(kind));
  std::size_t at = out.size();
  out.push_back(0);
  out.push_back(0);
  return at;
}

bool endFrame(std::vector<std::uint8_t>& out, std::size_t lengthOffset, std::size_t maxBody) {
  // Takes off the length bytes themselves: offset 1 and size 8 leave a body of 5.
  std::size_t len = out.size() - lengthOffset - 2;
  // The second test holds whatever the caller's limit, since the length field has 16 bits.
  if (len > maxBody || len > 0xFFFF) {
    // The kind byte sits just before the length, so one less removes the whole frame.
    out.resize(lengthOffset - 1);
    return false;
  }
  out[lengthOffset] = static_cast<std::uint8_t>(len & 0xFF);
  out[lengthOffset + 1] = static_cast<std::uint8_t>(len >> 8);
  return true;
}

bool encode(const ClientMessage& message, std::vector<std::uint8_t>& out) {
  return encodeAny(message, out, kMaxClientMessageBytes);
}
bool encode(const ServerMessage& message, std::vector<std::uint8_t>& out) {
  return encodeAny(message, out, kMaxServerMessageBytes);
}

DecodeError decodeClient(const Frame& frame, ClientMessage& out) {
  // Checked here too, since a frame may come from a reader set to another limit.
  if (frame.body.size() > kMaxClientMessageBytes) return DecodeError::Oversized;
  return decodeAs(frame.kind, frame.body, out);
}
DecodeError decodeServer(const Frame& frame, ServerMessage& out) {
  if (frame.body.size() > kMaxServerMessageBytes) return DecodeError::Oversized;
  return decodeAs(frame.kind, frame.body, out);
}

Kind kindOf(const ClientMessage& m) {
  return std::visit([](const auto& x) { return kindOfType<std::decay_t<decltype(x)>>(); }, m);
}
Kind kindOf(const ServerMessage& m) {
  return std::visit([](const auto& x) { return kindOfType<std::decay_t<decltype(x)>>(); }, m);
}

const char* kindName(Kind k) { return kindName(static_cast<std::uint8_t>(k)); }
// Takes the raw byte so that a kind from the wire can be named even if it is not in the enum.
const char* kindName(std::uint8_t k) {
  switch (static_cast<Kind>(k)) {
    case Kind::Hello: return "hello";
    case Kind::SetNick: return "set_nick";
    case Kind::JoinOrCreate: return "join_or_create";
    case Kind::LeaveRoom: return "leave_room";
    case Kind::SetRoomProps: return "set_room_props";
    case Kind::SetPlayerProps: return "set_player_props";
    case Kind::RpcCall: return "rpc";
    case Kind::Instantiate: return "instantiate";
    case Kind::Destroy: return "destroy";
    case Kind::StreamUpdate: return "stream";
    case Kind::Ping: return "ping";
    case Kind::SetRoomFlags: return "set_room_flags";
    case Kind::KickPlayer: return "kick_player";
    case Kind::JoinWithTicket: return "join_with_ticket";
    case Kind::Rejoin: return "rejoin";
    case Kind::Welcome: return "welcome";
    case Kind::Refused: return "refused";
    case Kind::LobbyStats: return "lobby_stats";
    case Kind::RoomList: return "room_list";
    case Kind::Joined: return "joined";
    case Kind::JoinFailed: return "join_failed";
    case Kind::CreateFailed: return "create_failed";
    case Kind::LeftRoom: return "left_room";
    case Kind::PlayerEntered: return "player_entered";
    case Kind::PlayerLeft: return "player_left";
    case Kind::MasterChanged: return "master_changed";
    case Kind::RoomPropsChanged: return "room_props_changed";
    case Kind::PlayerPropsChanged: return "player_props_changed";
    case Kind::NickChanged: return "nick_changed";
    case Kind::RpcEvent: return "rpc_event";
    case Kind::Instantiated: return "instantiated";
    case Kind::Destroyed: return "destroyed";
    case Kind::StreamEvent: return "stream_event";
    case Kind::Pong: return "pong";
    case Kind::RoomFlagsChanged: return "room_flags_changed";
    case Kind::Throttled: return "throttled";
    case Kind::Redirect: return "redirect";
    case Kind::SeatToken: return "seat_token";
    case Kind::Rejoined: return "rejoined";
    case Kind::PlayerHeld: return "player_held";
  }
  return "unknown";
}

// Reads just the head of a stream event, without building its values. The order must match io()
// for StreamEvent and streamBody(). The count and the values after it are neither read nor
// checked.
bool peekStreamEvent(std::span<const std::uint8_t> body, StreamEventHead& out) {
  Reader r(body);
  std::uint32_t sender = 0, view = 0, ms = 0;
  std::uint16_t seq = 0;
  r.varint(sender);
  r.varint(view);
  // Undoes the offset as streamBody() does: sender 3 and a wire value of 14 give 7 + 3000 = 3007.
  view = static_cast<std::uint32_t>(unzigzag(view)) + sender * static_cast<std::uint32_t>(kViewIdsPerActor);
  r.u16(seq);
  r.u8(out.baseline);
  r.u32(ms);
  // One check is enough, because the first error sticks. On false, out.baseline may already have
  // changed while the other fields have not.
  if (!r.ok()) return false;
  out.sender = static_cast<std::int32_t>(sender);
  out.view = static_cast<std::int32_t>(view);
  out.seq = seq;
  out.sendTime = ms / 1000.0;
  return true;
}

// Applies the limits that io() enforces for strings and int arrays, so a value can be tested
// before it is put in a message. The other types have a fixed size and always fit.
bool valueFitsLimits(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return s->size() <= kMaxStringBytes;
  if (auto* a = std::get_if<std::vector<std::int32_t>>(&v)) return a->size() <= kMaxIntArrayLength;
  return true;
}

}  // namespace sf::service
