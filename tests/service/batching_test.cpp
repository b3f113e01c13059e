// The batch window: what a recipient gets within it shares one send, and nothing waits longer.

#include <gtest/gtest.h>

#include "harness.h"
#include "service/service_loop.h"

namespace sf::service::test {
namespace {

constexpr double kWindow = 0.003;
constexpr double kStep = 0.0005;

ServerConfig windowed() {
  ServerConfig c;
  c.batchWindow = kWindow;
  return c;
}

// Three players of one room, each owning its player object, the keep-alive pings off (a pong
// sends what waits), everything received so far forgotten.
struct Room3 {
  World w{1, {}, windowed()};
  TestClient& a = w.roomClient(" A ");
  TestClient& b = w.roomClient(" B ");
  TestClient& c = w.roomClient(" C ");
  Room3() {
    a.send(Instantiate{1001, "Player", {}, {}, 0});
    b.send(Instantiate{2001, "Player", {}, {}, 0});
    w.run(0.1);
    for (TestClient* t : {&a, &b, &c}) {
      t->autoPing = false;
      t->clear();
    }
  }
  static StreamUpdate update(std::int32_t view, std::uint32_t seq) {
    return StreamUpdate{view, seq, 0.0, {Vec3f{1, 2, 3}}};
  }
};

// Steps until `t` has received something (at most a second); the time it arrived.
double stepUntilReceived(Room3& r, TestClient& t) {
  for (int i = 0; i < 2000 && t.inbox.empty(); ++i) r.w.step(kStep);
  return r.w.net.now();
}

TEST(ServerBatchWindow, WhatARecipientGetsWithinTheWindowArrivesTogetherAndNoLater) {
  Room3 r;
  r.a.send(Room3::update(1001, 1), Channel::Unreliable);
  r.w.step(kStep);  // the server has A's update from here on: C's and B's batches open
  const double first = r.w.net.now();
  r.w.step(kStep);
  r.w.step(kStep);
  // B's update and call come a millisecond later and ride with A's update to C.
  r.b.send(Room3::update(2001, 1), Channel::Unreliable);
  r.b.send(RpcCall{2001, RpcTarget::Others, "Tick", {}});
  const double atC = stepUntilReceived(r, r.c);
  EXPECT_GE(atC - first, kWindow - 1e-9);
  EXPECT_LE(atC - first, kWindow + kStep + 1e-9);
  EXPECT_EQ(r.c.count<StreamEvent>(), 2u);
  EXPECT_EQ(r.c.count<RpcEvent>(), 1u);
  EXPECT_EQ(r.b.count<StreamEvent>(), 1u);  // A's update, in a batch that opened with C's
  // A's batch opened with B's messages, a millisecond later, and closes a window after them.
  EXPECT_EQ(r.a.inbox.size(), 0u);
  const double atA = stepUntilReceived(r, r.a);
  EXPECT_NEAR(atA - atC, 0.001, kStep + 1e-9);
  EXPECT_EQ(r.a.count<StreamEvent>(), 1u);
  EXPECT_EQ(r.a.count<RpcEvent>(), 1u);
}

// The service loop's wait: the idle wait with nobody connected, the longest wait with nothing
// due, and no further than the open batch's window end (hosts step when it is due).
TEST(ServerBatchWindow, TheServiceLoopWakesWhenABatchIsDue) {
  const LoopTiming timing{10, 250, 0};
  World idle{1, {}, windowed()};
  EXPECT_EQ(ServiceLoop(idle.server, *idle.transport, timing).waitMs(), 250);
  Room3 r;
  ServiceLoop loop(r.w.server, *r.w.transport, timing);
  EXPECT_EQ(loop.waitMs(), 10);
  r.a.send(Room3::update(1001, 1), Channel::Unreliable);
  r.w.step(kStep);  // C's and B's batches open, due a window from now
  EXPECT_GE(loop.waitMs(), 2);
  EXPECT_LE(loop.waitMs(), 4);  // the window, rounded up to whole milliseconds
  EXPECT_EQ(ServiceLoop(r.w.server, *r.w.transport, {-1, -1, 0}).waitMs(), 0);
}

TEST(ServerBatchWindow, APongLeavesAtTheEndOfItsStepWithWhatWaits) {
  Room3 r;
  r.a.send(Room3::update(1001, 1), Channel::Unreliable);
  r.w.step(kStep);
  r.c.send(Ping{7, 1.0}, Channel::Unreliable);
  r.w.step(kStep);
  // Well inside the window: a round trip held in a batch would read as a longer ping.
  ASSERT_EQ(r.c.count<Pong>(), 1u);
  EXPECT_EQ(r.c.last<Pong>()->seq, 7u);
  EXPECT_EQ(r.c.count<StreamEvent>(), 1u);  // what was waiting for C went with it
  EXPECT_EQ(r.b.count<StreamEvent>(), 0u);  // B's batch still waits
}

}  // namespace
}  // namespace sf::service::test
