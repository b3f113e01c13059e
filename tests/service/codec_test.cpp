/*
 * Tests the wire codec from both ends: messages are encoded to framed bytes, FrameReader splits
 * those into frames, and decodeClient or decodeServer turns a frame body back into a message.
 * Sample messages feed a shared round trip that also damages each body, while hand-made bytes
 * reach the errors that a correct encoder cannot produce. A frame is a kind byte, a 16-bit body
 * length with the low byte first, then the body.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "service/codec.h"

namespace sf::service {
namespace {

// Holds one entry for each of nine value types, from integer to the empty value, so a message
// carrying this table exercises all their encodings. NaN is left out because roundTrip compares
// with ==, which NaN fails even against itself.
Table sampleTable() {
  return {{"i", std::int32_t{-7}},
          {"f", 2.5f},
          {"s", std::string(" Ann ")},
          {"b", true},
          {"a", std::vector<std::int32_t>{0, 1, -2}},
          {"v", Vec3f{1, 2, 3}},
          {"q", Quatf{0, 0, 0.7f, 0.7f}},
          {"p", PlayerRef{3}},
          {"n", std::monostate{}}};
}

// A new client message needs a sample here to get the round trip and truncation checks. Fields are
// set away from plain defaults where possible, since a field the codec forgot would otherwise
// still compare equal.
std::vector<ClientMessage> clientSamples() {
  RoomOptionsWire o;
  o.maxPlayers = 14;
  o.isVisible = false;
  o.initialProps = sampleTable();
  o.lobbyKeys = {"MapName", "GameMode"};
  return {Hello{kProtocolVersion, "v2.7.7", " Ann "},
          SetNick{" Bob "},
          JoinOrCreate{"Room12345", o},
          LeaveRoom{},
          SetRoomProps{sampleTable()},
          SetPlayerProps{2, {{"Team", std::int32_t{2}}}},
          RpcCall{100, RpcTarget::Others, "SendChatRemote", {std::string("x"), std::string("hi"), std::int32_t{1}, false}},
          Instantiate{2001, "Player", {1, 2, 3}, {0, 1, 0, 0}, 0},
          Destroy{2001},
          StreamUpdate{2001, 42, 12.25, {Vec3f{1, 2, 3}, Vec3f{4, 5, 6}, std::int32_t{3}, true, std::int32_t{0}}},
          Ping{9, 1.5},
          SetRoomFlags{false, true},
          JoinWithTicket{"1900000030.0123456789abcdef.00112233445566778899aabbccddeeff", JoinOrCreate{"Room12345", o}}};
}

// JoinFailed appears twice with different codes, so that BadTicket is carried across as well as
// RoomFull.
std::vector<ServerMessage> serverSamples() {
  Joined j;
  j.room = "R";
  j.actor = 2;
  j.master = 1;
  j.maxPlayers = 8;
  j.created = true;
  j.roomProps = sampleTable();
  j.players = {{1, " A ", {{"Team", std::int32_t{1}}}}, {2, " B ", {}}};
  return {Welcome{kProtocolVersion, 7, 3.25},
          Refused{RefuseReason::Flooding, "slow down"},
          LobbyStats{120, 4},
          RoomList{{{"R", 3, 8, true, {{"MapName", std::string("Dust")}}}, {"S", 14, 14, false, {}}}},
          j,
          JoinFailed{JoinError::RoomFull, "room full"},
          CreateFailed{JoinError::InvalidOptions, "bad"},
          LeftRoom{},
          PlayerEntered{{3, " C ", {}}},
          PlayerLeft{3},
          MasterChanged{2},
          RoomPropsChanged{1, sampleTable()},
          PlayerPropsChanged{2, 1, {{"PlayerHP", std::int32_t{100}}}},
          NickChanged{2, " Bee "},
          RpcEvent{2, 100, "KillPlayer", {std::int32_t{2}}},
          Instantiated{2001, 2, "Player", {1, 2, 3}, {0, 0, 0, 1}, 0},
          Destroyed{2001},
          StreamEvent{2, 2001, 42, 12.25, {Vec3f{1, 2, 3}}},
          Pong{9, 1.5, 100.125, 4},
          RoomFlagsChanged{false, false},
          Redirect{"203.0.113.5", 5056, "Room12345", "1900000030.0123456789abcdef.00112233445566778899aabbccddeeff"},
          JoinFailed{JoinError::BadTicket, "bad redirect ticket"}};
}

// The failing ASSERT lines return from this function only, so the calling loop goes on to its next
// sample. The client samples are read with the larger-purpose server limit too; the client limit
// has its own checks below.
template <class Msg, class Decode>
void roundTrip(const Msg& m, Decode decode) {
  std::vector<std::uint8_t> buf;
  ASSERT_TRUE(encode(m, buf));
  FrameReader fr(buf, kMaxServerMessageBytes);
  Frame f;
  ASSERT_TRUE(fr.next(f));
  Msg back;
  ASSERT_EQ(decode(f, back), DecodeError::None) << kindName(f.kind);
  EXPECT_TRUE(back == m) << kindName(f.kind);
  // At the end of the buffer next() also returns false, so error() is what tells a finished packet
  // from a broken one.
  EXPECT_FALSE(fr.next(f));
  EXPECT_EQ(fr.error(), DecodeError::None);
  // Every cut of the body is rejected cleanly, never read past.
  for (std::size_t n = 0; n < f.body.size(); ++n) {
    // A body with no bytes, such as one without fields, skips this loop and is covered by the
    // extra byte check alone.
    std::vector<std::uint8_t> cut(f.body.begin(), f.body.begin() + static_cast<std::ptrdiff_t>(n));
    Frame g{f.kind, cut};
    Msg out;
    EXPECT_NE(decode(g, out), DecodeError::None) << kindName(f.kind) << " cut at " << n;
  }
  // And one byte too many is trailing garbage.
  std::vector<std::uint8_t> longer(f.body.begin(), f.body.end());
  longer.push_back(0);
  Frame g{f.kind, longer};
  Msg out;
  EXPECT_EQ(decode(g, out), DecodeError::TrailingBytes) << kindName(f.kind);
}

TEST(Codec, EveryMessageRoundTripsAndRejectsEveryTruncation) {
  for (const auto& m : clientSamples()) roundTrip(m, decodeClient);
  for (const auto& m : serverSamples()) roundTrip(m, decodeServer);
}

TEST(Codec, DirectionsDoNotMix) {
  std::vector<std::uint8_t> buf;
  ASSERT_TRUE(encode(ServerMessage{Welcome{}}, buf));
  FrameReader fr(buf, kMaxServerMessageBytes);
  Frame f;
  ASSERT_TRUE(fr.next(f));
  ClientMessage m;
  // The frame itself is sound and FrameReader passes it; the refusal comes from the decoder, which
  // accepts only the kinds of its own direction.
  EXPECT_EQ(decodeClient(f, m), DecodeError::UnknownKind);
}

TEST(Codec, PacketOfSeveralFramesAndBrokenHeaders) {
  std::vector<std::uint8_t> buf;
  ASSERT_TRUE(encode(ClientMessage{Ping{1, 0}}, buf));
  // encode appends to the buffer, which is how several messages come to share one packet.
  ASSERT_TRUE(encode(ClientMessage{LeaveRoom{}}, buf));
  {
    FrameReader fr(buf, kMaxClientMessageBytes);
    Frame f;
    int n = 0;
    while (fr.next(f)) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fr.error(), DecodeError::None);
  }
  struct Case {
    std::vector<std::uint8_t> bytes;
    DecodeError expected;
  } cases[] = {
      {{7}, DecodeError::Truncated},
      {{7, 10, 0, 1, 2}, DecodeError::Truncated},
      {{7, 0xFF, 0xFF}, DecodeError::Oversized},  // 65535 > the client limit
  };
  // In the second case the header promises 10 bytes and 2 follow. The third has no body at all yet
  // must report Oversized, so the length is held against the limit before the reader looks for the
  // bytes.
  for (auto& c : cases) {
    FrameReader fr(c.bytes, kMaxClientMessageBytes);
    Frame f;
    EXPECT_FALSE(fr.next(f));
    EXPECT_EQ(fr.error(), c.expected);
  }
}

// Hand-made bodies that break one rule each.
TEST(Codec, RejectsOutOfRangeFields) {
  // Counts and string lengths are 16 bits, low byte first, so {65, 0} announces 65 entries.
  // Several bodies stop right after such a number: TooMany or TooLong is expected there instead of
  // Truncated, which requires the limit to be checked before any content is read. TooLong also
  // stands for an empty name or key.
  auto body = [](std::initializer_list<std::uint8_t> b) { return std::vector<std::uint8_t>(b); };
  struct Case {
    const char* what;
    Kind kind;
    std::vector<std::uint8_t> body;
    DecodeError expected;
  } cases[] = {
      {"bool other than 0/1", Kind::SetRoomFlags, body({2, 0}), DecodeError::BadValue},
      {"rpc target out of range", Kind::RpcCall, body({100, 0, 0, 0, 5, 1, 0, 'x', 0, 0}), DecodeError::BadValue},
      {"empty call name", Kind::RpcCall, body({100, 0, 0, 0, 0, 0, 0, 0, 0}), DecodeError::TooLong},
      {"unknown value tag", Kind::SetRoomProps, body({1, 0, 1, 0, 'k', 99}), DecodeError::BadValue},
      {"empty key", Kind::SetRoomProps, body({1, 0, 0, 0, 0}), DecodeError::TooLong},
      {"duplicate key", Kind::SetRoomProps, body({2, 0, 1, 0, 'k', 0, 1, 0, 'k', 0}), DecodeError::DuplicateKey},
      {"too many entries", Kind::SetRoomProps, body({65, 0}), DecodeError::TooMany},
      {"string too long", Kind::SetNick, body({49, 0}), DecodeError::TooLong},
      {"int array too long", Kind::SetRoomProps, body({1, 0, 1, 0, 'k', 5, 0x01, 0x01}), DecodeError::TooMany},
      {"too many rpc args", Kind::RpcCall, body({100, 0, 0, 0, 0, 1, 0, 'x', 17, 0}), DecodeError::TooMany},
      {"unknown kind", static_cast<Kind>(63), body({}), DecodeError::UnknownKind},
  };
  for (auto& c : cases) {
    // In the duplicate key body, {2, 0} is the count, {1, 0, 'k'} the key and 0 a value tag
    // without payload; the same key then follows again.
    Frame f{static_cast<std::uint8_t>(c.kind), c.body};
    ClientMessage m;
    EXPECT_EQ(decodeClient(f, m), c.expected) << c.what;
  }
}

TEST(Codec, EncoderRefusesWhatTheDecoderWouldReject) {
  std::vector<std::uint8_t> buf;
  EXPECT_FALSE(encode(ClientMessage{SetNick{std::string(kMaxNickBytes + 1, 'x')}}, buf));
  EXPECT_FALSE(encode(ClientMessage{SetRoomProps{{{std::string(kMaxKeyBytes + 1, 'k'), std::int32_t{1}}}}}, buf));
  EXPECT_FALSE(encode(ClientMessage{SetRoomProps{{{"s", std::string(kMaxStringBytes + 1, 's')}}}}, buf));
  EXPECT_FALSE(encode(ClientMessage{RpcCall{1, RpcTarget::All, "x", std::vector<Value>(kMaxArgs + 1)}}, buf));
  // A message that fits every field but not the client message limit.
  SetRoomProps big;
  // Ten strings of 500 bytes make over 5000 bytes, while each one is within the string limit.
  for (int i = 0; i < 10; ++i) big.props.emplace_back("k" + std::to_string(i), std::string(500, 'x'));
  EXPECT_FALSE(encode(ClientMessage{big}, buf));
  // Since encode appends, a refused message has to take back whatever it had already written, or
  // the next one would follow a broken frame.
  EXPECT_TRUE(buf.empty());
  // NaN and infinities travel bit for bit.
  float nan = std::nanf("");
  ASSERT_TRUE(encode(ClientMessage{SetRoomProps{{{"f", nan}, {"g", INFINITY}}}}, buf));
  FrameReader fr(buf, kMaxClientMessageBytes);
  Frame f;
  ASSERT_TRUE(fr.next(f));
  ClientMessage m;
  ASSERT_EQ(decodeClient(f, m), DecodeError::None);
  auto& t = std::get<SetRoomProps>(m).props;
  // Tested by isnan because NaN never equals itself. Indexing by position relies on the table
  // keeping the order in which its entries were sent.
  EXPECT_TRUE(std::isnan(std::get<float>(t[0].second)));
  EXPECT_TRUE(std::isinf(std::get<float>(t[1].second)));
}

}  // namespace
}  // namespace sf::service
