#pragma once
// The state stream on the wire: quantised values, and updates sent as deltas against a keyframe.
//
// Quantisation (done by the codec for the values of StreamUpdate and StreamEvent alone): a 3D
// vector travels as three zigzag varints of round(coordinate × 128), so each coordinate reads
// back within 1/256 m (3.9 mm) of what was written, anywhere within ±kStreamCoordinateRange m of
// the origin (a coordinate beyond that is clamped to it, NaN reads as 0). A direction given as a
// point 100 m ahead (the player's aim point) then reads back within 0.004°. Ints travel as zigzag
// varints; floats, quaternions and the rest as in other messages.
//
// Deltas: the sender makes every kStreamKeyframeInterval-th update of a view a keyframe (all its
// values, `baseline` 0) and sends the updates between as deltas against the last keyframe
// (`baseline` = how many updates back it is): a value equal to the keyframe's travels as none, a
// vector as its difference from the keyframe's, anything else whole. The relay cannot keep a
// baseline per recipient, and the stream is unreliable, so no delta depends on another delta: a
// reader that lost a keyframe drops the deltas against it (at most kStreamKeyframeInterval − 1
// updates, 150 ms at 20 Hz, which the 0.37 s interpolation delay rides over) and is whole again
// at the next keyframe; a joiner is whole from its first keyframe. Any update whose shape (count
// or types of values) differs from the keyframe's, or whose vector moved too far to be a
// difference, is sent as a keyframe.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "service/protocol.h"

namespace sf::service {

inline constexpr float kStreamCoordinateScale = 128.0f;                   // units per metre
inline constexpr std::int32_t kStreamCoordinateMaxUnits = (1 << 24) - 1;  // exact in a float
inline constexpr float kStreamCoordinateRange = static_cast<float>(kStreamCoordinateMaxUnits) / kStreamCoordinateScale;
inline constexpr std::uint8_t kStreamKeyframeInterval = 4;

// The quantised units of a coordinate (clamped, NaN as 0), and back.
std::int32_t quantiseCoordinate(float x);
float coordinateOf(std::int32_t units);
// The vector a reader sees for `v`.
Vec3f quantised(Vec3f v);

// Sequence numbers travel as 16 bits: true when `a` is newer than `b` (modulo 2^16).
inline bool streamSeqNewer(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) > 0;
}

// Send times travel as whole milliseconds modulo 2^32: the time congruent to `wireSeconds` that
// lies nearest `now` (the reader's estimate of the shared clock), never below 0.
inline double unwrapStreamTime(double wireSeconds, double now) {
  constexpr double kWrap = 4294967.296;  // 2^32 ms in seconds
  if (!(now > wireSeconds + kWrap / 2)) return wireSeconds;
  return wireSeconds + kWrap * std::floor((now - wireSeconds) / kWrap + 0.5);
}

// One sending view's side: turns an update's values into what travels.
class StreamDeltaWriter {
 public:
  // Rewrites `values` (the update numbered `seq`) as a keyframe or a delta; returns its baseline.
  std::uint8_t encode(std::uint32_t seq, std::vector<Value>& values);
  void reset() { key_.reset(); }

 private:
  struct Key {
    std::uint32_t seq = 0;
    std::vector<Value> values;  // as the readers decoded them
  };
  std::optional<Key> key_;
};

// One receiving view's side: rebuilds the whole values of an update.
class StreamDeltaReader {
 public:
  // Rebuilds `values` in place; false when the update must be dropped: its keyframe never
  // arrived (lost, or sent before this reader joined), or the delta does not fit it.
  bool decode(std::int32_t sender, std::uint32_t seq, std::uint8_t baseline, std::vector<Value>& values);
  void reset() { key_.reset(); }

 private:
  struct Key {
    std::int32_t sender = 0;
    std::uint16_t seq = 0;
    std::vector<Value> values;
  };
  std::optional<Key> key_;
};

}  // namespace sf::service
