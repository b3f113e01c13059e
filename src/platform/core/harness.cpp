/*
 * Steps several devices in lockstep on one simulated clock and feeds them scripted input. In a
 * step, due actions run first, then the clock advances, hooks run with the new time, the devices
 * run their frames in the order they were added, and the frame count rises last. The input helpers
 * queue a press at once and schedule its release through at(), tagged with the device so that
 * removal can drop it.
 */
#include "platform/core/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace sf {

Harness::Harness(double frameTime, std::uint64_t seed) : frameTime_(frameTime), seed_(seed) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / "sitefall-harness-XXXXXX").string();
  // mkdtemp fills in the X's in place. If it fails, tempRoot_ stays empty and the destructor
  // removes nothing.
  if (char* made = mkdtemp(tmpl.data())) tempRoot_ = made;
  const char* echo = std::getenv("SITEFALL_ECHO_LOGS");
  echo_ = echo && echo[0] == '1';
}

Harness::~Harness() {
  // Devices are destroyed while their data folders still exist.
  devices_.clear();
  std::error_code ec;
  if (!tempRoot_.empty()) std::filesystem::remove_all(tempRoot_, ec);
}

Device& Harness::addDevice(DeviceConfig config) {
  const size_t index = devices_.size();
  if (config.name == "device") config.name = "device" + std::to_string(index);
  // A seed of 1 counts as unset. With harness seed 1, the device at index 0 gets 1000004 and the
  // next 1000005.
  if (config.seed == 1) config.seed = seed_ * 1000003ULL + index + 1;
  if (config.dataDir.empty()) {
    config.dataDir = tempRoot_ / config.name;
    std::error_code ec;
    std::filesystem::create_directories(config.dataDir, ec);
  }
  if (config.assetRoot.empty()) config.assetRoot = defaultAssetRoot();
  devices_.push_back(std::make_unique<Device>(std::move(config)));
  Device& d = *devices_.back();
  if (echo_) {
    const std::string prefix = "[" + d.name() + "] ";
    d.log().setEcho([prefix](const LogLine& l) {
      std::fprintf(stderr, "%s%s: %s\n", prefix.c_str(), logLevelName(l.level), l.text.c_str());
    });
  }
  return d;
}

void Harness::removeDevice(Device& d) {
  std::erase_if(scheduled_, [&](const Scheduled& s) { return s.device == &d; });
  std::erase_if(devices_, [&](const std::unique_ptr<Device>& p) { return p.get() == &d; });
}

void Harness::at(int framesFromNow, std::function<void()> action) {
  scheduled_.push_back({frames_ + (framesFromNow < 0 ? 0 : framesFromNow), std::move(action)});
}

void Harness::step(int frames) {
  for (int f = 0; f < frames; ++f) {
    // Indexed because an action may call at() and grow the list; one it schedules for 0 frames
    // ahead still runs in this pass.
    for (size_t i = 0; i < scheduled_.size();) {
      if (scheduled_[i].frame <= frames_) {
        auto action = std::move(scheduled_[i].action);
        // Removed before it is called, so the running function doesn't live in a list that it may
        // change.
        scheduled_.erase(scheduled_.begin() + static_cast<long>(i));
        if (action) action();
      } else {
        ++i;
      }
    }
    now_ += frameTime_;
    for (auto& h : hooks_) h(now_);
    for (auto& d : devices_) d->frame(frameTime_);
    ++frames_;
  }
}

void Harness::stepSeconds(double seconds) {
  // Rounds to the nearest frame: at 1/60 s per frame, 0.02 s is 1.2 frames and runs 1.
  const int frames = static_cast<int>(seconds / frameTime_ + 0.5);
  step(frames);
}

bool Harness::stepUntil(const std::function<bool()>& predicate, int maxFrames) {
  for (int f = 0; f < maxFrames; ++f) {
    if (predicate()) return true;
    step();
  }
  return predicate();
}

void Harness::tapKey(Device& d, Key key, int holdFrames) {
  d.input().queueKey(key, true);
  Device* dp = &d;
  // The release comes at least one frame after the press, so the two are never applied in the same
  // frame.
  at(holdFrames < 1 ? 1 : holdFrames, [dp, key] { dp->input().queueKey(key, false); });
  scheduled_.back().device = dp;
}

void Harness::clickGui(Device& d, Vec2 topLeftPoint) {
  // Flips y to the bottom-left origin: on a screen 720 high, y 100 becomes 620.
  const Vec2 p{topLeftPoint.x, static_cast<float>(d.screen().height()) - topLeftPoint.y};
  d.input().queueMouseMove(p);
  d.input().queueMouseButton(0, true, p);
  Device* dp = &d;
  at(1, [dp, p] { dp->input().queueMouseButton(0, false, p); });
  scheduled_.back().device = dp;
}

void Harness::touch(Device& d, int fingerId, Vec2 point, int holdFrames) {
  d.input().queueTouch(fingerId, TouchPhase::Began, point);
  Device* dp = &d;
  at(holdFrames < 1 ? 1 : holdFrames, [dp, fingerId, point] { dp->input().queueTouch(fingerId, TouchPhase::Ended, point); });
  scheduled_.back().device = dp;
}

}  // namespace sf
