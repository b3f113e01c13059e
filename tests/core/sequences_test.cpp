/*
 * Checks when coroutines resume and what ends them. A sequence runs at once up to its first wait,
 * and the device then resumes it from its frames; marks record the frame count at each point, so
 * one list shows both order and timing. Sequences end by finishing, by being stopped, or with
 * their object's deactivation or destruction. Scheduled invokes are tracked apart from sequences
 * and have their own cancel call.
 */
#include <gtest/gtest.h>

#include "platform/core/harness.h"

using namespace sf;

namespace {
// Records "<label>@<frame>" as its sequences pass their waits.
struct Seq : Behaviour {
  std::vector<std::string> marks;
  bool flag = false;
  void mark(const std::string& m) { marks.push_back(m + "@" + std::to_string(device().time().frameCount())); }

  Task waitSeconds(float s) {
    mark("begin");
    co_await wait::seconds(s);
    mark("after");
  }
  Task waitFrames() {
    mark("f0");
    co_await wait::frame();
    mark("f1");
    co_await wait::frame();
    mark("f2");
  }
  Task waitEnd() {
    co_await wait::endOfFrame();
    mark("end");
    co_await wait::endOfFrame();
    mark("end2");
  }
  Task waitFlag() {
    co_await wait::until([this] { return flag; });
    mark("flag");
  }
  Task inner() {
    mark("inner");
    co_await wait::frame();
    mark("inner-done");
  }
  Task outer() {
    co_await inner();
    mark("outer-done");
  }
  // Taken by value so that the label lives in the coroutine's own frame; a reference to the
  // temporary made from "A" would dangle after the first wait.
  Task forever(std::string label) {
    while (true) {
      co_await wait::frame();
      mark(label);
    }
  }
  Task stopsItself() {
    mark("a");
    stopAllCoroutines();
    mark("b");  // runs on to its next wait
    co_await wait::frame();
    mark("never");
  }
};
}  // namespace

TEST(Sequences, EachKindOfWait) {
  Harness h(0.1);
  Device& d = h.addDevice();
  auto& s = d.createObject("s").addComponent<Seq>();
  h.step();  // frame 1
  // Starts at 0.1 s, so it is due at 0.35 s. Frame 3 reaches only 0.3 s, and it resumes in frame
  // 4, at 0.4 s.
  s.startCoroutine(s.waitSeconds(0.25f));
  s.startCoroutine(s.waitFrames());
  s.startCoroutine(s.waitEnd());
  s.startCoroutine(s.waitFlag());
  s.startCoroutine(s.outer());
  h.step(2);  // frames 2, 3
  // Set between frames 3 and 4, so the predicate first holds in frame 4.
  s.flag = true;
  h.step(3);  // frames 4..6
  // Frame 2 also shows nesting: outer continues in the same frame in which inner ends, with no
  // extra frame in between.
  EXPECT_EQ(s.marks, (std::vector<std::string>{"begin@1", "f0@1", "inner@1", "f1@2", "inner-done@2", "outer-done@2",
                                               "end@2", "f2@3", "end2@3", "after@4", "flag@4"}));
  EXPECT_EQ(d.runningCoroutineCount(), 0u);
}

TEST(Sequences, StopByNameStopAllAndScheduledOperations) {
  Harness h(0.1);
  Device& d = h.addDevice();
  auto& s = d.createObject("s").addComponent<Seq>();
  int pings = 0, once = 0;
  s.startCoroutine("A", s.forever("A"));
  s.startCoroutine("B", s.forever("B"));
  s.invokeRepeating("RefreshPing", 0.35f, 0.35f, [&] { ++pings; });
  // Due at 0.15 s, so it fires in the second frame, at 0.2 s, and does not repeat.
  s.invoke("Once", 0.15f, [&] { ++once; });
  h.step();
  s.stopCoroutine("A");
  EXPECT_FALSE(s.isCoroutineRunning("A"));
  EXPECT_TRUE(s.isCoroutineRunning("B"));
  h.step();
  s.stopAllCoroutines();
  h.step(10);  // 1.2 s in all
  EXPECT_EQ(s.marks, (std::vector<std::string>{"A@1", "B@1", "B@2"}));
  // Stopping every sequence leaves the scheduled operations running.
  EXPECT_EQ(once, 1);
  EXPECT_EQ(pings, 3);  // at 0.35, 0.70, 1.05
  EXPECT_TRUE(s.isInvoking("RefreshPing"));
  s.cancelInvoke("RefreshPing");
  h.step(10);
  EXPECT_EQ(pings, 3);
  EXPECT_FALSE(s.isInvoking());
}

TEST(Sequences, StoppingFromInsideRunsToTheNextWait) {
  Harness h(0.1);
  Device& d = h.addDevice();
  auto& s = d.createObject("s").addComponent<Seq>();
  s.startCoroutine(s.stopsItself());
  h.step(3);
  EXPECT_EQ(s.marks, (std::vector<std::string>{"a@0", "b@0"}));
  EXPECT_EQ(d.runningCoroutineCount(), 0u);
}

TEST(Sequences, EndWithTheirObject) {
  Harness h(0.1);
  Device& d = h.addDevice();
  GameObject& o = d.createObject("s");
  auto& s = o.addComponent<Seq>();
  s.startCoroutine(s.forever("x"));
  h.step();
  o.setActive(false);  // deactivation stops sequences
  // Reactivation does not revive the stopped sequence, so "x" keeps its single mark.
  o.setActive(true);
  h.step();
  EXPECT_EQ(s.marks, (std::vector<std::string>{"x@1"}));
  s.startCoroutine(s.forever("y"));
  int calls = 0;
  s.invokeRepeating("Tick", 0, 0.1f, [&] { ++calls; });
  d.destroy(&o);
  h.step(3);
  EXPECT_EQ(d.runningCoroutineCount(), 0u);
  // The object lives until the end of the first of these frames, so a tick with no delay may run
  // once, but not again.
  EXPECT_LE(calls, 1);
}

TEST(Sequences, NestedWaitUntilOwnsItsPredicate) {
  Harness h(0.1);
  Device& d = h.addDevice();
  struct Nest : Behaviour {
    // Shared, so that each predicate can hold its own reference to the flag instead of relying on
    // the component to keep it alive.
    std::shared_ptr<bool> ready = std::make_shared<bool>(false);
    int done = 0;
    Task inner(std::shared_ptr<bool> flag) {
      co_await wait::until([flag] { return *flag; });
      co_await wait::frame();
    }
    Task outer() {
      co_await inner(ready);
      co_await wait::until([keep = ready] { return *keep; });
      ++done;
    }
  };
  auto& n = d.createObject("n").addComponent<Nest>();
  n.startCoroutine("outer", n.outer());
  n.startCoroutine("stopped", n.outer());
  h.step(2);
  n.stopCoroutine("stopped");  // destroyed while its nested sequence waits
  *n.ready = true;
  h.step(4);
  // Two sequences were started, but only "outer" reaches the increment; "stopped" was destroyed
  // before the flag was set.
  EXPECT_EQ(n.done, 1);
  n.startCoroutine("left", n.outer());
  *n.ready = false;
  // The flag is false again, so "left" is held at one of its until waits and is still suspended
  // when the object is destroyed.
  h.step();
  d.destroy(&n.gameObject());  // destroyed with a wait pending
  h.step(2);
  EXPECT_EQ(d.runningCoroutineCount(), 0u);
}
