#pragma once
// The headless harness: several devices stepped at a fixed frame time in one process,
// with scripted input and readable logs. Hooks run before each step (a test steps its
// room service there), so a whole scenario is exactly repeatable.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/device.h"

namespace sf {

class Harness {
 public:
  // frameTime: seconds per frame for every device. Set SITEFALL_ECHO_LOGS=1 to print device logs.
  explicit Harness(double frameTime = 1.0 / 60.0, std::uint64_t seed = 1);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // A device with its own fresh data folder (under a temporary root removed with the harness).
  // An unset seed is derived from the harness seed and the device index.
  Device& addDevice(DeviceConfig config = {});
  Device& device(size_t index) { return *devices_.at(index); }
  // Closes a device as quitting the game does; its data folder stays (a later device given the
  // same dataDir is the same install started again). Scripted input still due for it is dropped.
  void removeDevice(Device& d);
  size_t deviceCount() const { return devices_.size(); }
  const std::filesystem::path& tempRoot() const { return tempRoot_; }
  std::uint64_t seed() const { return seed_; }
  double frameTime() const { return frameTime_; }
  // Simulated seconds since the harness started.
  double now() const { return now_; }
  long long frames() const { return frames_; }

  // Runs before every step, with the simulated time of the step.
  void addStepHook(std::function<void(double now)> hook) { hooks_.push_back(std::move(hook)); }
  // Runs `action` just before the step `framesFromNow` frames ahead (0: before the next one).
  void at(int framesFromNow, std::function<void()> action);

  void step(int frames = 1);
  void stepSeconds(double seconds);
  // Steps until the predicate holds; false if maxFrames passed without it.
  bool stepUntil(const std::function<bool()>& predicate, int maxFrames);

  // Scripted input, spread over frames the way a player's would be.
  void tapKey(Device& d, Key key, int holdFrames = 1);
  // A click at a point in GUI coordinates (top-left origin), down this frame, up the next.
  void clickGui(Device& d, Vec2 topLeftPoint);
  // A touch at a point in screen coordinates (bottom-left origin) held for some frames.
  void touch(Device& d, int fingerId, Vec2 point, int holdFrames = 1);
  void typeText(Device& d, std::string text) { d.input().queueText(std::move(text)); }

 private:
  double frameTime_;
  std::uint64_t seed_;
  double now_ = 0;
  long long frames_ = 0;
  std::filesystem::path tempRoot_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::function<void(double)>> hooks_;
  struct Scheduled {
    long long frame;
    std::function<void()> action;
    const Device* device = nullptr;  // the device the action scripts, if any
  };
  std::vector<Scheduled> scheduled_;
  bool echo_ = false;
};

}  // namespace sf
