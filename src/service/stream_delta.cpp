/*
 * Turns a stream's updates into keyframes and deltas, and back. Both sides work in whole units, so
 * adding a difference to the keyframe restores the sender's quantised vector exactly, with no
 * drift. The writer falls back to a keyframe whenever a delta cannot express the update; the
 * reader refuses a delta unless it holds the very keyframe it was made against.
 */
#include "service/stream_delta.h"

#include <cmath>

namespace sf::service {

std::int32_t quantiseCoordinate(float x) {
  // Tested first: NaN fails both range checks below, and converting it to an integer is undefined.
  if (std::isnan(x)) return 0;
  // For example 1.3 becomes 166.4, rounds to 166 and reads back as 1.296875.
  const float units = std::round(x * kStreamCoordinateScale);
  if (units >= static_cast<float>(kStreamCoordinateMaxUnits)) return kStreamCoordinateMaxUnits;
  if (units <= -static_cast<float>(kStreamCoordinateMaxUnits)) return -kStreamCoordinateMaxUnits;
  return static_cast<std::int32_t>(units);
}

float coordinateOf(std::int32_t units) { return static_cast<float>(units) / kStreamCoordinateScale; }

Vec3f quantised(Vec3f v) {
  return {coordinateOf(quantiseCoordinate(v.x)), coordinateOf(quantiseCoordinate(v.y)),
          coordinateOf(quantiseCoordinate(v.z))};
}

namespace {

// A vector's difference in units from the keyframe's, or nothing when it is too far to travel.
std::optional<Vec3f> difference(const Vec3f& now, const Vec3f& key) {
  const std::int32_t d[3] = {quantiseCoordinate(now.x) - quantiseCoordinate(key.x),
                             quantiseCoordinate(now.y) - quantiseCoordinate(key.y),
                             quantiseCoordinate(now.z) - quantiseCoordinate(key.z)};
  // Two in-range coordinates can differ by twice the limit. Such a difference would be clamped
  // when quantised again, and the reader would rebuild the wrong place.
  for (std::int32_t x : d)
    if (x > kStreamCoordinateMaxUnits || x < -kStreamCoordinateMaxUnits) return std::nullopt;
  return Vec3f{coordinateOf(d[0]), coordinateOf(d[1]), coordinateOf(d[2])};
}

// The reverse of difference(): key units 166 and a difference of 10 give 176, or 1.375. A sum
// outside the range is refused rather than clamped.
std::optional<Vec3f> sum(const Vec3f& key, const Vec3f& d) {
  const std::int32_t s[3] = {quantiseCoordinate(key.x) + quantiseCoordinate(d.x),
                             quantiseCoordinate(key.y) + quantiseCoordinate(d.y),
                             quantiseCoordinate(key.z) + quantiseCoordinate(d.z)};
  for (std::int32_t x : s)
    if (x > kStreamCoordinateMaxUnits || x < -kStreamCoordinateMaxUnits) return std::nullopt;
  return Vec3f{coordinateOf(s[0]), coordinateOf(s[1]), coordinateOf(s[2])};
}

void quantiseAll(std::vector<Value>& values) {
  for (auto& v : values)
    if (auto* p = std::get_if<Vec3f>(&v)) *p = quantised(*p);
}

}  // namespace

std::uint8_t StreamDeltaWriter::encode(std::uint32_t seq, std::vector<Value>& values) {
  // Done before comparing, so movement too small to change a unit counts as unchanged, and the
  // stored keyframe matches what readers hold.
  quantiseAll(values);
  // With a keyframe at 8, updates 9 to 11 may be deltas and 12 is a keyframe again. The
  // subtraction is unsigned, so a seq below the keyframe's wraps to a huge number and also forces
  // one.
  bool keyframe = !key_ || seq - key_->seq >= kStreamKeyframeInterval || key_->values.size() != values.size();
  std::vector<Value> delta;
  if (!keyframe) {
    delta.reserve(values.size());
    for (std::size_t i = 0; i < values.size() && !keyframe; ++i) {
      const Value& now = values[i];
      const Value& key = key_->values[i];
      // A none of its own could not be told from "as in the keyframe".
      if (now.index() != key.index() || std::holds_alternative<std::monostate>(now)) {
        keyframe = true;
      } else if (now == key) {
        delta.emplace_back(std::monostate{});
      } else if (auto* v = std::get_if<Vec3f>(&now)) {
        auto d = difference(*v, std::get<Vec3f>(key));
        if (d) delta.emplace_back(*d);
        else keyframe = true;
      } else {
        delta.push_back(now);
      }
    }
  }
  if (keyframe) {
    key_ = Key{seq, values};
    return 0;
  }
  const auto baseline = static_cast<std::uint8_t>(seq - key_->seq);
  // Replaced only once the whole delta is built; a fallback halfway through still has the full
  // values to store and send.
  values = std::move(delta);
  return baseline;
}

bool StreamDeltaReader::decode(std::int32_t sender, std::uint32_t seq, std::uint8_t baseline,
                               std::vector<Value>& values) {
  if (key_ && key_->sender != sender) key_.reset();  // a scene view's new master streams afresh
  if (baseline == 0) {
    // Keep the newest keyframe: a late, older one must not replace it.
    if (!key_ || streamSeqNewer(seq, key_->seq)) key_ = Key{sender, static_cast<std::uint16_t>(seq), values};
    // A late keyframe is still usable itself, being whole, even when it is not kept as the
    // baseline.
    return true;
  }
  // The cast keeps the match modulo 2^16: seq 1 with baseline 2 looks for keyframe 65535. An exact
  // match is needed, as a delta added to another keyframe would give wrong values.
  if (!key_ || key_->seq != static_cast<std::uint16_t>(seq - baseline) || key_->values.size() != values.size())
    return false;
  // Built apart, so a delta refused midway leaves `values` as it arrived.
  std::vector<Value> whole;
  whole.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& d = values[i];
    const Value& key = key_->values[i];
    if (std::holds_alternative<std::monostate>(d)) {
      whole.push_back(key);
    } else if (d.index() != key.index()) {
      return false;
    } else if (auto* v = std::get_if<Vec3f>(&d)) {
      auto s = sum(std::get<Vec3f>(key), *v);
      if (!s) return false;
      whole.emplace_back(*s);
    } else {
      whole.push_back(d);
    }
  }
  values = std::move(whole);
  return true;
}

}  // namespace sf::service
