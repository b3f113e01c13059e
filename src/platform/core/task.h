#pragma once
// Timed sequences: C++20 coroutines run by the device's scheduler.
//
//   sf::Task Blink() {
//     while (true) {
//       co_await sf::wait::seconds(0.5f);   // scaled game time
//       co_await sf::wait::frame();         // resume next frame
//       co_await sf::wait::endOfFrame();    // resume at the end of this frame
//       co_await sf::wait::until([&] { return ready; });
//       co_await OtherSequence();           // run a nested sequence to its end
//     }
//   }
//   startCoroutine("Blink", Blink());
//
// A sequence runs at once up to its first wait. Waits other than endOfFrame are checked
// from the next frame on, after the per-frame updates. A sequence belongs to the behaviour
// that started it and ends with it; stopping it destroys the coroutine frame at its
// current wait (a sequence that stops itself runs on to its next wait, then ends).

#include <coroutine>
#include <functional>
#include <utility>

namespace sf {

namespace detail {
struct CoroutineEntry;
}

class Task {
 public:
  struct promise_type {
    detail::CoroutineEntry* entry = nullptr;        // the running root sequence
    std::coroutine_handle<> continuation = nullptr;  // the sequence awaiting this one

    Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, nullptr); }

  // Awaiting a Task runs it as a nested sequence of the awaiting one.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() noexcept {}
  };
  Awaiter operator co_await() && { return Awaiter{handle_}; }

 private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = nullptr;
  }
  Handle handle_ = nullptr;
};

namespace detail {
enum class WaitKind { None, Seconds, RealSeconds, Frame, EndOfFrame, Until };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double resumeAt = 0;               // Seconds / RealSeconds
  long long afterFrame = 0;          // Frame / Until / Seconds: not before a later frame
  std::function<bool()> predicate;   // Until
};

// Parks the current sequence with a wait; defined by the scheduler.
void suspendWith(std::coroutine_handle<Task::promise_type> h, WaitState wait);

struct WaitAwaiter {
  WaitState wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) { suspendWith(h, std::move(wait)); }
  void await_resume() noexcept {}
};
}  // namespace detail

namespace wait {
// Waits this many seconds of scaled game time (at least until the next frame).
inline detail::WaitAwaiter seconds(float s) {
  detail::WaitState w;
  w.kind = detail::WaitKind::Seconds;
  w.resumeAt = static_cast<double>(s);
  return {std::move(w)};
}
// Waits this many seconds of unscaled time.
inline detail::WaitAwaiter realSeconds(float s) {
  detail::WaitState w;
  w.kind = detail::WaitKind::RealSeconds;
  w.resumeAt = static_cast<double>(s);
  return {std::move(w)};
}
inline detail::WaitAwaiter frame() {
  detail::WaitState w;
  w.kind = detail::WaitKind::Frame;
  return {std::move(w)};
}
inline detail::WaitAwaiter endOfFrame() {
  detail::WaitState w;
  w.kind = detail::WaitKind::EndOfFrame;
  return {std::move(w)};
}
// Checked once per frame, from the next frame on.
inline detail::WaitAwaiter until(std::function<bool()> predicate) {
  detail::WaitState w;
  w.kind = detail::WaitKind::Until;
  w.predicate = std::move(predicate);
  return {std::move(w)};
}
inline detail::WaitAwaiter whileTrue(std::function<bool()> predicate) {
  return until([p = std::move(predicate)] { return !p(); });
}
}  // namespace wait

}  // namespace sf
