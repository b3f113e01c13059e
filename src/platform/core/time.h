#pragma once
// Frame time of one device. The device feeds it; nothing here reads a clock.

namespace sf {

// Pure fixed-step driver: fed frame durations, it says how many fixed steps to run.
class FixedStepper {
 public:
  explicit FixedStepper(double step = 0.02, int maxStepsPerFrame = 8) : step_(step), maxSteps_(maxStepsPerFrame) {}
  // Adds a (scaled) frame duration and returns the number of fixed steps due. Steps beyond the
  // per-frame maximum are dropped, so a long stall cannot spiral.
  int advance(double dt);
  double step() const { return step_; }
  double accumulator() const { return accumulator_; }
  void reset() { accumulator_ = 0; }

 private:
  double step_;
  int maxSteps_;
  double accumulator_ = 0;
};

class Time {
 public:
  // Frame duration, scaled; during fixed-step callbacks it is the fixed step.
  float deltaTime() const { return inFixedStep_ ? static_cast<float>(fixedDeltaTime_) : static_cast<float>(deltaTime_); }
  float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
  float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
  // Scaled seconds since the device started (the fixed time during fixed steps).
  float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
  double timeAsDouble() const { return inFixedStep_ ? fixedTime_ : time_; }
  float unscaledTime() const { return static_cast<float>(unscaledTime_); }
  double unscaledTimeAsDouble() const { return unscaledTime_; }
  float fixedTime() const { return static_cast<float>(fixedTime_); }
  float timeScale() const { return static_cast<float>(timeScale_); }
  // Negative values are taken as 0.
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0.0 : static_cast<double>(s); }
  long long frameCount() const { return frameCount_; }
  float realtimeSinceStartup() const { return static_cast<float>(unscaledTime_); }
  // Frames longer than this are shortened (default 1/3 s).
  float maximumDeltaTime() const { return static_cast<float>(maximumDeltaTime_); }
  void setMaximumDeltaTime(float s) { maximumDeltaTime_ = static_cast<double>(s); }
  bool inFixedStep() const { return inFixedStep_; }

 private:
  friend class Device;
  double deltaTime_ = 0, unscaledDeltaTime_ = 0, fixedDeltaTime_ = 0.02;
  double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0;
  double timeScale_ = 1.0, maximumDeltaTime_ = 1.0 / 3.0;
  long long frameCount_ = 0;
  bool inFixedStep_ = false;
};

}  // namespace sf
