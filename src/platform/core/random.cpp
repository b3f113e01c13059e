/*
 * Produces a repeatable stream of numbers from one seed. setSeed fills the four state words, and
 * nextU64 advances them for all other draws, so one extra call anywhere shifts every later result.
 * The sphere and circle methods retry until a point fits and use a varying number of draws.
 */
#include "platform/core/random.h"

#include <cmath>

namespace sf {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::setSeed(std::uint64_t seed) {
  seed_ = seed;
  std::uint64_t x = seed;
  // Distinct splitmix outputs keep the state from being all zero, which nextU64 could never leave.
  for (auto& s : s_) s = splitmix(x);
}

std::uint64_t Random::nextU64() {
  // xoshiro256**: small, fast, and the same on every compiler.
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int min, int max) {
  if (max <= min) return min;
  // Subtracts in 64 bits because the span may not fit an int: -2000000000 to 2000000000 gives
  // 4000000000.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(nextU64() % span));
}

float Random::value() {
  // 24 random bits over 2^24 - 1 so both 0 and 1 can come out.
  return static_cast<float>(nextU64() >> 40) / 16777215.0f;
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

Vec3 Random::insideUnitSphere() {
  while (true) {
    Vec3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}

Vec3 Random::onUnitSphere() {
  while (true) {
    Vec3 v = insideUnitSphere();
    // Points almost at the centre are redrawn, as their length is too small to normalize reliably.
    if (v.sqrMagnitude() > 1e-6f) return v.normalized();
  }
}

Vec2 Random::insideUnitCircle() {
  while (true) {
    Vec2 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}

}  // namespace sf
