/*
 * Paces a server: each turn waits for input or a deadline, holds back until the least interval
 * since the last step has passed, then steps. run() repeats turns until a flag is set, looking at
 * it only between turns, so a stop can take one wait to be noticed. drain() steps without that
 * pacing.
 */
#include "service/service_loop.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace sf::service {

ServiceLoop::ServiceLoop(Server& server, ServerTransport& transport, const LoopTiming& timing)
    : server_(server),
      transport_(transport),
      waitMs_(std::max(0, timing.waitMs)),
      idleWaitMs_(timing.idleWaitMs < 0 ? std::max(0, timing.waitMs) : timing.idleWaitMs),
      stepInterval_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(std::max(0.0, timing.stepInterval)))) {}

int ServiceLoop::waitMs() const {
  if (server_.idle()) return idleWaitMs_;
  // A batch waiting for its window (batchWindow) is due at nextSendDue.
  const double untilSend = (server_.nextSendDue() - server_.now()) * 1000;
  if (untilSend >= waitMs_) return waitMs_;
  // Rounded up so the loop does not spin on zero waits just before a batch is due: 1.2 ms left
  // waits 2 ms, while an overdue batch gives 0.
  return std::max(0, static_cast<int>(std::ceil(untilSend)));
}

void ServiceLoop::turn() {
  const int wait = waitMs();
  fds_.clear();
  if (descriptors_) descriptors_(fds_);
  if (fds_.empty()) {
    transport_.wait(wait);
  } else {
    // The caller's descriptors too: wait on the transport's alongside them.
    if (int fd = transport_.pollDescriptor(); fd >= 0) fds_.push_back({fd, POLLIN, 0});
    ::poll(fds_.data(), fds_.size(), wait);
  }
  const auto due = lastStep_ + stepInterval_;
  if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
  // Taken before the step, so the time the step itself uses counts towards the interval.
  lastStep_ = std::chrono::steady_clock::now();
  server_.step();
}

void ServiceLoop::run(const std::atomic<bool>& stop, const std::function<void()>& afterStep) {
  while (!stop.load(std::memory_order_relaxed)) {
    turn();
    if (afterStep) afterStep();
  }
}

void ServiceLoop::drain(int turns, double seconds) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  // The first `turns` rounds run even with no clients. With (20, 0) the deadline has passed by
  // then, so the waits add up to about 100 ms at most.
  for (int i = 0; i < turns || (server_.clientCount() > 0 && std::chrono::steady_clock::now() < until); ++i) {
    transport_.wait(5);
    server_.step();
  }
}

}  // namespace sf::service
