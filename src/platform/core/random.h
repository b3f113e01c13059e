#pragma once
// Seeded random numbers of one device, with the runtime's range rules.

#include <cstdint>

#include "platform/math/math.h"

namespace sf {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
  void setSeed(std::uint64_t seed);
  std::uint64_t seed() const { return seed_; }

  // Integer in [min, max): the upper bound is excluded; min when max <= min.
  int range(int min, int max);
  // Float in [min, max]: both bounds included.
  float range(float min, float max);
  // Float in [0, 1], both included.
  float value();
  Vec3 insideUnitSphere();
  Vec3 onUnitSphere();
  Vec2 insideUnitCircle();
  std::uint64_t nextU64();

 private:
  std::uint64_t seed_ = 1;
  std::uint64_t s_[4] = {};
};

}  // namespace sf
