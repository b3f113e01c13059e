// The state stream on the wire: quantised values within their error bound, keyframes and deltas
// that stay whole under loss, and hostile bodies rejected.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "service/codec.h"
#include "service/stream_delta.h"

namespace sf::service {
namespace {

constexpr float kBound = 1.0f / 256.0f;  // half a unit: 3.9 mm

std::vector<std::uint8_t> framed(const ServerMessage& m) {
  std::vector<std::uint8_t> buf;
  EXPECT_TRUE(encode(m, buf));
  return buf;
}

// Encodes, decodes and re-encodes an event; the decoded event and the bytes it takes.
StreamEvent overTheWire(const StreamEvent& e, std::size_t* bytes = nullptr) {
  const auto buf = framed(e);
  if (bytes) *bytes = buf.size();
  FrameReader fr(buf, kMaxServerMessageBytes);
  Frame f;
  EXPECT_TRUE(fr.next(f));
  ServerMessage back;
  EXPECT_EQ(decodeServer(f, back), DecodeError::None);
  EXPECT_EQ(framed(back), buf) << "decoding is canonical";
  return std::get<StreamEvent>(back);
}

DecodeError decodeBody(Kind kind, const std::vector<std::uint8_t>& body) {
  Frame f{static_cast<std::uint8_t>(kind), body};
  ServerMessage m;
  return decodeServer(f, m);
}

TEST(StreamWire, CoordinatesComeBackWithinTheBoundAndOutOfRangeInputIsClamped) {
  const float far = kStreamCoordinateRange;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in, expected;
  } cases[] = {
      {0.0f, 0.0f},         {-0.0f, 0.0f},          {0.001f, 0.0f},           {0.006f, 1.0f / 128},
      {-0.005f, -1.0f / 128}, {1.5f, 1.5f},         {123.456f, 123.456f},     {-987.654f, -987.654f},
      {4095.99f, 4095.99f}, {far, far},             {-far, -far},             {far + 1000.0f, far},
      {-1e9f, -far},        {inf, far},             {-inf, -far},             {std::nanf(""), 0.0f},
  };
  for (const auto& c : cases) {
    const StreamEvent e = overTheWire(StreamEvent{3, 3001, 7, 1.0, {Vec3f{c.in, -c.in, c.in}}});
    const Vec3f v = std::get<Vec3f>(e.values[0]);
    SCOPED_TRACE(testing::Message() << "in " << c.in);
    EXPECT_NEAR(v.x, c.expected, kBound);
    EXPECT_NEAR(v.y, std::isnan(c.in) ? 0.0f : -c.expected, kBound);
    EXPECT_EQ(v.x, coordinateOf(quantiseCoordinate(c.in)));  // what a reader sees is what the writer predicted
  }
  // The aim point 100 m ahead of the eye: a direction within 0.004 degrees.
  for (float deg = 0; deg < 360; deg += 7.3f) {
    const float r = deg * 3.14159265f / 180.0f;
    const Vec3f eye{812.25f, 3.5f, -640.75f};
    const Vec3f aim{eye.x + 100 * std::cos(r) * 0.8f, eye.y + 100 * 0.6f, eye.z + 100 * std::sin(r) * 0.8f};
    const Vec3f got = std::get<Vec3f>(overTheWire(StreamEvent{3, 3001, 7, 1.0, {aim}}).values[0]);
    // The angle between what was sent and what came, seen from the eye (in double: atan2 of
    // the cross and dot products, which stays exact for tiny angles).
    const double a[3] = {double(aim.x) - eye.x, double(aim.y) - eye.y, double(aim.z) - eye.z};
    const double b[3] = {double(got.x) - eye.x, double(got.y) - eye.y, double(got.z) - eye.z};
    const double cross = std::hypot(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    EXPECT_LT(std::atan2(cross, dot) * 180.0 / 3.141592653589793, 0.004) << deg;
  }
}

TEST(StreamWire, HeaderFieldsAndIntsTravelWhole) {
  struct Case {
    std::int32_t sender, view, value;
    std::uint32_t seq;
    double time, expectedTime;
  } cases[] = {
      {1, 1001, 0, 1, 0.0, 0.0},
      {14, 14999, -1, 65535, 12.3456, 12.346},
      {3, 100, std::numeric_limits<std::int32_t>::max(), 65536 + 5, 4294967.295, 4294967.295},  // a scene view; seq keeps 16 bits
      {2000000, 2000000001, std::numeric_limits<std::int32_t>::min(), 40000, -5.0, 0.0},
      {-7, -1, 64, 9, 4294967.296 + 12.5, 12.5},  // past 2^32 ms the time wraps; readers unwrap it
      {-7, -2, 64, 9, 1e300, 0.0},                // beyond any clock: 0, like a negative time
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 63, 2, std::nan(""), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view);
    StreamEvent in{c.sender, c.view, c.seq, c.time, {c.value, true, 2.5f, std::monostate{}}};
    const StreamEvent e = overTheWire(in);
    EXPECT_EQ(e.sender, c.sender);
    EXPECT_EQ(e.view, c.view);
    EXPECT_EQ(e.seq, c.seq & 0xffffu);
    EXPECT_EQ(e.baseline, 0);
    EXPECT_NEAR(e.sendTime, c.expectedTime, 0.0005);
    in.seq &= 0xffffu;
    in.sendTime = e.sendTime;
    EXPECT_EQ(e.values, in.values);
  }
}

TEST(StreamWire, SendTimesUnwrapToTheReadersClock) {
  constexpr double kWrap = 4294967.296;
  struct Case {
    double wire, now, expected;
  } cases[] = {
      {12.5, 13.0, 12.5},                         // a young service: as it came
      {12.5, 0.0, 12.5},                          // a reader whose clock lags
      {12.5, kWrap + 13.0, kWrap + 12.5},         // 50 days up: one wrap
      {kWrap - 0.5, kWrap + 0.2, kWrap - 0.5},    // sent just before the wrap, read just after
      {0.1, 3 * kWrap - 0.2, 3 * kWrap + 0.1},    // sent just after the third wrap, read just before it
  };
  for (const auto& c : cases) EXPECT_NEAR(unwrapStreamTime(c.wire, c.now), c.expected, 1e-6) << c.wire << " at " << c.now;
}

TEST(StreamWire, SequenceNumbersCompareAcrossTheWrap) {
  struct Case {
    std::uint32_t a, b;
    bool newer;
  } cases[] = {{2, 1, true}, {1, 2, false}, {5, 5, false}, {0, 65535, true}, {65535, 0, false}, {100, 65500, true},
               {32767, 0, true}, {32768, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(streamSeqNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

// A player's values at update i: running, turning, firing now and then, switching weapon once.
std::vector<Value> playerAt(int i) {
  const float t = static_cast<float>(i) * 0.05f;
  const Vec3f pos{250.0f + 6.0f * t, 1.08f, -300.0f + 2.0f * std::sin(t)};
  const Vec3f aim{pos.x + 100 * std::cos(t * 1.6f), pos.y + 1.6f, pos.z + 100 * std::sin(t * 1.6f)};
  return {pos, aim, std::int32_t{i < 30 ? 2 : 5}, (i % 9) < 3, std::int32_t{i % 23 == 0 ? 3 : 0}};
}

std::vector<Value> quantisedAll(std::vector<Value> vs) {
  for (auto& v : vs)
    if (auto* p = std::get_if<Vec3f>(&v)) *p = quantised(*p);
  return vs;
}

// Sends updates 1..n through writer, codec and reader, losing those `lost` names; returns which
// arrived whole, checking each against the quantised original.
std::vector<int> relay(int n, const std::function<bool(int)>& lost, std::size_t* deltaBytes = nullptr) {
  StreamDeltaWriter out;
  StreamDeltaReader in;
  std::vector<int> applied;
  for (int i = 1; i <= n; ++i) {
    std::vector<Value> values = playerAt(i);
    const std::uint8_t baseline = out.encode(static_cast<std::uint32_t>(i), values);
    EXPECT_EQ(baseline, (i - 1) % kStreamKeyframeInterval);
    if (lost(i)) continue;
    std::size_t bytes = 0;
    StreamEvent e = overTheWire(StreamEvent{4, 4001, static_cast<std::uint32_t>(i), i * 0.05, values, baseline}, &bytes);
    if (baseline && deltaBytes) *deltaBytes = std::max(*deltaBytes, bytes);
    if (!in.decode(e.sender, e.seq, e.baseline, e.values)) continue;
    EXPECT_EQ(e.values, quantisedAll(playerAt(i))) << "update " << i;
    applied.push_back(i);
  }
  return applied;
}

TEST(StreamDelta, DeltasRebuildTheWholeStateAndALostKeyframeCostsOnlyItsDeltas) {
  // Nothing lost: every update whole; a delta of a running, turning player is small.
  std::size_t deltaBytes = 0;
  EXPECT_EQ(relay(40, [](int) { return false; }, &deltaBytes).size(), 40u);
  EXPECT_LE(deltaBytes, 32u);  // framed; the same update took 63 bytes whole before deltas
  // Keyframe 5 lost: 6, 7, 8 cannot be rebuilt and are dropped; 9 (a keyframe) is whole again.
  EXPECT_EQ(relay(12, [](int i) { return i == 5; }), (std::vector<int>{1, 2, 3, 4, 9, 10, 11, 12}));
  // Deltas lost alone cost nothing else.
  EXPECT_EQ(relay(8, [](int i) { return i == 2 || i == 7; }), (std::vector<int>{1, 3, 4, 5, 6, 8}));
  // A reader that joins late is whole from the first keyframe it gets.
  EXPECT_EQ(relay(10, [](int i) { return i < 4; }), (std::vector<int>{5, 6, 7, 8, 9, 10}));
}

TEST(StreamDelta, ShapeChangesAndFarMovesGoAsKeyframes) {
  StreamDeltaWriter out;
  auto send = [&](std::uint32_t seq, std::vector<Value> v) { return out.encode(seq, v); };
  EXPECT_EQ(send(1, {Vec3f{1, 2, 3}, std::int32_t{1}}), 0);
  EXPECT_EQ(send(2, {Vec3f{1, 2, 4}, std::int32_t{1}}), 1);
  EXPECT_EQ(send(3, {Vec3f{1, 2, 4}}), 0);                         // fewer values
  EXPECT_EQ(send(4, {std::int32_t{1}}), 0);                        // another type
  EXPECT_EQ(send(5, {std::monostate{}}), 0);                       // a none of its own
  EXPECT_EQ(send(6, {Vec3f{-kStreamCoordinateRange, 0, 0}}), 0);
  EXPECT_EQ(send(7, {Vec3f{kStreamCoordinateRange, 0, 0}}), 0);    // further than a difference goes
  EXPECT_EQ(send(8, {Vec3f{kStreamCoordinateRange, 1, 0}}), 1);
}

TEST(StreamDelta, ReaderKeepsTheNewestKeyframeOfTheCurrentSender) {
  StreamDeltaReader in;
  std::vector<Value> key{Vec3f{10, 0, 0}, std::int32_t{1}};
  ASSERT_TRUE(in.decode(1, 9, 0, key));
  std::vector<Value> old{Vec3f{0, 0, 0}, std::int32_t{0}};
  ASSERT_TRUE(in.decode(1, 5, 0, old));  // late and older: applied by nobody, kept by nobody
  std::vector<Value> d{Vec3f{0.5f, 0, 0}, std::monostate{}};
  ASSERT_TRUE(in.decode(1, 10, 1, d));
  EXPECT_EQ(d, (std::vector<Value>{Vec3f{10.5f, 0, 0}, std::int32_t{1}}));
  // A scene view's new master streams afresh: the old master's keyframe is not its baseline.
  std::vector<Value> other{Vec3f{0.5f, 0, 0}, std::monostate{}};
  EXPECT_FALSE(in.decode(2, 10, 1, other));
}

TEST(StreamDelta, HostileDeltasAreDroppedNotApplied) {
  struct Case {
    const char* what;
    std::vector<Value> delta;
    std::uint32_t seq;
    std::uint8_t baseline;
  } cases[] = {
      {"baseline not held", {std::monostate{}, std::monostate{}}, 12, 2},
      {"another count", {std::monostate{}}, 10, 1},
      {"another type", {std::int32_t{4}, std::monostate{}}, 10, 1},
      {"sum out of range", {Vec3f{kStreamCoordinateRange, 0, 0}, std::monostate{}}, 10, 1},
  };
  for (auto& c : cases) {
    StreamDeltaReader in;
    std::vector<Value> key{Vec3f{10, 0, 0}, std::int32_t{1}};
    ASSERT_TRUE(in.decode(1, 9, 0, key));
    std::vector<Value> d = c.delta;
    EXPECT_FALSE(in.decode(1, c.seq, c.baseline, d)) << c.what;
  }
}

TEST(StreamWire, TruncatedAndHostileBodiesAreRejected) {
  // Every cut of a keyframe and of a delta is rejected, never read past.
  for (std::uint8_t baseline : {0, 2}) {
    StreamEvent e{5, 5001, 300, 2.0, {Vec3f{1, 2, 3}, std::monostate{}, std::int32_t{-300}, true}, baseline};
    if (baseline) e.values[0] = Vec3f{0.5f, 0, 0}, e.values[1] = std::monostate{}, e.values[3] = std::monostate{};
    const auto buf = framed(e);
    const std::vector<std::uint8_t> body(buf.begin() + 3, buf.end());
    for (std::size_t n = 0; n < body.size(); ++n)
      EXPECT_EQ(decodeBody(Kind::StreamEvent, {body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)}),
                DecodeError::Truncated)
          << "cut at " << n;
  }
  auto body = [](std::initializer_list<std::uint8_t> b) { return std::vector<std::uint8_t>(b); };
  // sender 1, view offset 1 (zigzag 2), seq 1, then baseline, time 0, count, values.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
  } cases[] = {
      {"varint with a zero last byte", body({0x81, 0x00, 2, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"varint past 32 bits", body({0xff, 0xff, 0xff, 0xff, 0x1f, 2, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"varint of six bytes", body({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 2, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"too many values", body({1, 2, 1, 0, 0, 0, 0, 0, 0, 17})},
      {"coordinate past the range", body({1, 2, 1, 0, 0, 0, 0, 0, 0, 1, 6, 0x80, 0x80, 0x80, 0x10, 0, 0})},
      {"unknown value tag", body({1, 2, 1, 0, 0, 0, 0, 0, 0, 1, 99})},
      {"delta mask past the count", body({1, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0b10})},
      {"delta carrying a none", body({1, 2, 1, 0, 1, 0, 0, 0, 0, 1, 0b1, 0})},
      {"bool other than 0/1", body({1, 2, 1, 0, 0, 0, 0, 0, 0, 1, 4, 2})},
  };
  for (auto& c : cases) EXPECT_NE(decodeBody(Kind::StreamEvent, c.body), DecodeError::None) << c.what;
  // The load generator's reader of the head refuses what the decoder refuses there.
  StreamEventHead h;
  EXPECT_FALSE(peekStreamEvent(body({0x81, 0x00, 2, 1, 0}), h));
  EXPECT_FALSE(peekStreamEvent(body({1, 2, 1}), h));
  ASSERT_TRUE(peekStreamEvent(body({3, 4, 0x10, 0x27, 2, 0xe8, 0x03, 0, 0, 0}), h));
  EXPECT_EQ(h.sender, 3);
  EXPECT_EQ(h.view, 3002);
  EXPECT_EQ(h.seq, 10000u);
  EXPECT_EQ(h.baseline, 2);
  EXPECT_EQ(h.sendTime, 1.0);
}

}  // namespace
}  // namespace sf::service
