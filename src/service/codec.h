#pragma once
// Encoding and decoding of protocol messages.
//
// A transport packet carries one or more frames: kind (u8), body length (u16, little endian),
// body. Every decoder checks each length and count against the limits of protocol.h before
// it reads or allocates, and rejects trailing bytes, unknown kinds, out-of-range enums, bools
// other than 0/1 and duplicate table keys. Decoding never throws and never reads past the input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

enum class DecodeError : std::uint8_t {
  None = 0,
  Truncated,      // the input ends inside a field or frame
  Oversized,      // a frame body above the direction's message limit
  UnknownKind,    // not a kind of this direction
  BadValue,       // an enum, bool or value tag out of range
  TooLong,        // a string above its limit, or an empty key or name
  TooMany,        // a count above its limit
  DuplicateKey,   // a table names a key twice
  TrailingBytes,  // a frame body longer than its message
};
const char* decodeErrorName(DecodeError e);

struct Frame {
  std::uint8_t kind = 0;
  std::span<const std::uint8_t> body;
};

// Splits a packet into frames. next() returns false at the end or on a broken frame header
// (then error() says why and the rest of the packet is unusable).
class FrameReader {
 public:
  FrameReader(std::span<const std::uint8_t> packet, std::size_t maxBody) : data_(packet), maxBody_(maxBody) {}
  bool next(Frame& frame);
  DecodeError error() const { return error_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t maxBody_;
  DecodeError error_ = DecodeError::None;
};

// Appends one framed message to `out`. Returns false (and leaves `out` as it was) when a field
// breaks a limit, so nothing the receiver would reject is ever sent.
bool encode(const ClientMessage& message, std::vector<std::uint8_t>& out);
bool encode(const ServerMessage& message, std::vector<std::uint8_t>& out);

DecodeError decodeClient(const Frame& frame, ClientMessage& out);
DecodeError decodeServer(const Frame& frame, ServerMessage& out);

// Kind of a message, for counting and logging.
Kind kindOf(const ClientMessage& m);
Kind kindOf(const ServerMessage& m);
const char* kindName(Kind k);
const char* kindName(std::uint8_t k);

// Appends the frame header of a message whose body is written by hand (used by the relay path,
// which copies one encoded body to many recipients). Returns the offset of the length field.
std::size_t beginFrame(std::vector<std::uint8_t>& out, Kind kind);
// Fills in the length; false (and the frame removed) when the body is above `maxBody`.
bool endFrame(std::vector<std::uint8_t>& out, std::size_t lengthOffset, std::size_t maxBody);

// The fields of a StreamEvent body before its values, read without decoding them (the load
// generator's hot path); false on a body too short or malformed for them.
struct StreamEventHead {
  std::int32_t sender = 0;
  std::int32_t view = 0;
  std::uint32_t seq = 0;  // low 16 bits
  std::uint8_t baseline = 0;
  double sendTime = 0;
};
bool peekStreamEvent(std::span<const std::uint8_t> body, StreamEventHead& out);

// Wire validity of one value on its own (string length, array length), as the decoder sees it.
bool valueFitsLimits(const Value& v);

}  // namespace sf::service
