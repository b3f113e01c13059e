/*
 * Links nested timed sequences so the device can resume the innermost one. Awaiting a child makes
 * it the entry's leaf and jumps into it; when it ends, control and the leaf return to its parent.
 */
#include <cstdio>
#include <exception>

#include "platform/core/coroutine_entry.h"
#include "platform/core/device.h"

namespace sf {

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    if (p.entry) p.entry->leaf = Handle::from_address(p.continuation.address());
    return p.continuation;
  }
  // Without a parent this was the root: control goes back to whoever resumed it, and the device
  // frees the frame later.
  if (p.entry) p.entry->finished = true;
  return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
  std::fputs("sitefall: exception escaped a timed sequence\n", stderr);
  std::terminate();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
  auto& cp = child.promise();
  cp.entry = parent.promise().entry;
  cp.continuation = parent;
  if (cp.entry) cp.entry->leaf = child;
  return child;
}

namespace detail {
void suspendWith(std::coroutine_handle<Task::promise_type> h, WaitState wait) {
  CoroutineEntry* e = h.promise().entry;
  if (!e) return;  // a sequence never started by a device: it simply stays suspended
  e->leaf = h;
  e->device->parkCoroutine(*e, std::move(wait));
}
}  // namespace detail

}  // namespace sf
