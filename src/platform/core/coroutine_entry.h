#pragma once
// Internal bookkeeping of the device's scheduler for one running timed sequence.

#include <memory>
#include <string>

#include "platform/core/object.h"
#include "platform/core/task.h"

namespace sf {
class Behaviour;
class Device;

namespace detail {

struct CoroutineEntry {
  unsigned long long id = 0;
  Device* device = nullptr;
  Behaviour* owner = nullptr;
  std::shared_ptr<Life> ownerLife;
  std::string name;
  Task::Handle root = nullptr;
  Task::Handle leaf = nullptr;  // innermost running nested sequence
  WaitState wait;
  bool running = false;
  bool stopped = false;
  bool finished = false;
};

struct Scheduled {
  Behaviour* owner = nullptr;
  std::shared_ptr<Life> ownerLife;
  std::string name;
  double at = 0;
  double interval = -1;  // below 0: once
  std::function<void()> op;
  bool cancelled = false;
};

}  // namespace detail
}  // namespace sf
