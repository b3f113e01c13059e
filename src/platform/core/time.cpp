#include "platform/core/time.h"

#include <cmath>

namespace sf {

int FixedStepper::advance(double dt) {
  if (!(dt > 0)) return 0;
  accumulator_ += dt;
  // A tolerance keeps 0.02 + 0.02 + 0.02 ... from missing a step to rounding.
  const double eps = 1e-9;
  int steps = static_cast<int>(std::floor((accumulator_ + eps) / step_));
  accumulator_ -= steps * step_;
  if (accumulator_ < 0) accumulator_ = 0;
  if (steps > maxSteps_) steps = maxSteps_;
  return steps;
}

}  // namespace sf
