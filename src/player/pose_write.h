#pragma once
// Writes of a pose a script repeats every frame (a remote copy's position and aim, a label's
// place, the look) with values that often do not change. Any write marks the transform and everything
// below it for recomputing and counts as a move for the systems that mirror poses (physics),
// so a write is left out when the last one through the same record set the same value on the
// same transform and the transform has not changed since (its world version says so).

#include <bit>
#include <cstdint>

#include "platform/core/transform.h"
#include "platform/math/math.h"

namespace sitefall {

struct PoseWrite {
  const sf::Transform* target = nullptr;
  sf::Vec4 value;  // the argument of the last write (bits compared, so -0 and NaN are new values)
  std::uint64_t version = 0;

  // True when writing `v` to `t` would repeat the last write.
  bool repeats(const sf::Transform& t, sf::Vec4 v) const {
    return target == &t && same(value, v) && t.worldVersion() == version;
  }
  void wrote(const sf::Transform& t, sf::Vec4 v) {
    target = &t;
    value = v;
    version = t.worldVersion();
  }
  void forget() { target = nullptr; }

  static bool same(sf::Vec4 a, sf::Vec4 b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z) &&
           std::bit_cast<std::uint32_t>(a.w) == std::bit_cast<std::uint32_t>(b.w);
  }
};

// Transform::setPosition(p), left out when it repeats the last write through `w`.
inline void setPositionOnChange(sf::Transform& t, sf::Vec3 p, PoseWrite& w) {
  const sf::Vec4 v{p.x, p.y, p.z, 0};
  if (w.repeats(t, v)) return;
  t.setPosition(p);
  w.wrote(t, v);
}

// Transform::setRotation(q), left out when it repeats the last write through `w`.
inline void setRotationOnChange(sf::Transform& t, sf::Quat q, PoseWrite& w) {
  const sf::Vec4 v{q.x, q.y, q.z, q.w};
  if (w.repeats(t, v)) return;
  t.setRotation(q);
  w.wrote(t, v);
}

// Transform::lookAt(target), left out when it repeats the last write through `w` (the turn
// depends only on the target and the transform's own pose, which the version covers).
inline void lookAtOnChange(sf::Transform& t, sf::Vec3 target, PoseWrite& w) {
  const sf::Vec4 v{target.x, target.y, target.z, 0};
  if (w.repeats(t, v)) return;
  t.lookAt(target);
  w.wrote(t, v);
}

// Local writes need no record: the local value itself says whether the write would change it.
inline bool sameBits(sf::Quat a, sf::Quat b) { return PoseWrite::same({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}); }

// Transform::setLocalRotation(q), left out when the local rotation is already what it would store.
inline void setLocalRotationOnChange(sf::Transform& t, sf::Quat q) {
  if (sameBits(t.localRotation(), q.normalized())) return;
  t.setLocalRotation(q);
}

// Transform::setLocalEulerAngles(e), left out when the local rotation is already what it would store.
inline void setLocalEulerAnglesOnChange(sf::Transform& t, sf::Vec3 e) {
  if (sameBits(t.localRotation(), sf::Quat::euler(e))) return;
  t.setLocalEulerAngles(e);
}

}  // namespace sitefall
