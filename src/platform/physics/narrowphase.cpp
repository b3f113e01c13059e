#include "platform/physics/narrowphase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sf::physics_detail {

namespace {

constexpr float kInsideTolerance = 1e-5f;

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Vec3 axisVec(int i) { return i == 0 ? Vec3::right() : (i == 1 ? Vec3::up() : Vec3::forward()); }

// Slab test in the box's frame. `skipInside`: an origin inside the box gives no hit.
std::optional<ShapeHit> rayBoxLocal(Vec3 o, Vec3 d, Vec3 h, float maxT) {
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  float nsign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -h[i] || o[i] > h[i]) return std::nullopt;
      continue;
    }
    const float inv = 1.0f / d[i];
    const float tMinus = (-h[i] - o[i]) * inv;
    const float tPlus = (h[i] - o[i]) * inv;
    const float nearT = std::min(tMinus, tPlus);
    const float farT = std::max(tMinus, tPlus);
    if (nearT > tNear) {
      tNear = nearT;
      axis = i;
      nsign = d[i] > 0 ? -1.0f : 1.0f;
    }
    tFar = std::min(tFar, farT);
  }
  if (axis < 0) return std::nullopt;  // parallel to every face and inside: never enters
  if (tNear > tFar || tFar <= 1e-6f) return std::nullopt;
  if (tNear < -kInsideTolerance) return std::nullopt;  // starts inside
  tNear = std::max(tNear, 0.0f);
  if (tNear > maxT) return std::nullopt;
  ShapeHit hit;
  hit.t = tNear;
  hit.normal = axisVec(axis) * nsign;
  hit.point = o + d * tNear;
  return hit;
}

std::optional<ShapeHit> raySphere(Vec3 c, float r, Vec3 o, Vec3 d, float maxT) {
  const Vec3 m = o - c;
  const float mm = Vec3::dot(m, m);
  if (mm < (r - kInsideTolerance) * (r - kInsideTolerance) && r > kInsideTolerance) return std::nullopt;
  const float b = Vec3::dot(m, d);
  const float cc = mm - r * r;
  if (cc > 0.0f && b >= 0.0f) return std::nullopt;
  const float disc = b * b - cc;
  if (disc < 0.0f) return std::nullopt;
  float t = -b - std::sqrt(disc);
  if (t < 0.0f) {
    // On the surface: entering only when heading inwards.
    if (b >= 0.0f) return std::nullopt;
    t = 0.0f;
  }
  if (t > maxT) return std::nullopt;
  ShapeHit hit;
  hit.t = t;
  hit.point = o + d * t;
  const Vec3 n = hit.point - c;
  hit.normal = n.sqrMagnitude() > 0 ? n.normalized() : -d;
  return hit;
}

std::optional<ShapeHit> rayCapsule(Vec3 pa, Vec3 pb, float r, Vec3 o, Vec3 d, float maxT) {
  const Vec3 ba = pb - pa;
  const float baba = Vec3::dot(ba, ba);
  if (baba < 1e-12f) return raySphere(pa, r, o, d, maxT);
  {
    const Vec3 q = closestOnSegment(pa, pb, o);
    const float dd = (o - q).sqrMagnitude();
    if (r > kInsideTolerance && dd < (r - kInsideTolerance) * (r - kInsideTolerance)) return std::nullopt;
  }
  std::optional<ShapeHit> best;
  auto consider = [&](const std::optional<ShapeHit>& h) {
    if (h && (!best || h->t < best->t)) best = h;
  };
  const Vec3 oa = o - pa;
  const float bard = Vec3::dot(ba, d);
  const float baoa = Vec3::dot(ba, oa);
  const float rdoa = Vec3::dot(d, oa);
  const float oaoa = Vec3::dot(oa, oa);
  const float qa = baba - bard * bard;
  if (qa > 1e-9f * baba) {
    const float qb = baba * rdoa - baoa * bard;
    const float qc = baba * oaoa - baoa * baoa - r * r * baba;
    const float h = qb * qb - qa * qc;
    if (h >= 0.0f) {
      float t = (-qb - std::sqrt(h)) / qa;
      const float tOut = (-qb + std::sqrt(h)) / qa;
      if (t < 0.0f && tOut > 1e-6f) t = 0.0f;  // on the side surface heading in
      const float y = baoa + t * bard;
      if (t >= 0.0f && t <= maxT && y > 0.0f && y < baba && tOut > 1e-6f) {
        ShapeHit hit;
        hit.t = t;
        hit.point = o + d * t;
        const Vec3 axisPoint = pa + ba * (y / baba);
        const Vec3 n = hit.point - axisPoint;
        hit.normal = n.sqrMagnitude() > 0 ? n.normalized() : -d;
        consider(hit);
      }
    }
  }
  consider(raySphere(pa, r, o, d, maxT));
  consider(raySphere(pb, r, o, d, maxT));
  return best;
}

Vec3 clampToBox(Vec3 p, Vec3 h) {
  return {std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
}

}  // namespace

Vec3 closestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
  const Vec3 ab = b - a;
  const float len2 = Vec3::dot(ab, ab);
  if (len2 < 1e-12f) return a;
  const float t = std::clamp(Vec3::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

void computeBounds(WorldShape& s) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const Vec3 ex = absv(s.rotation * Vec3(s.halfExtents.x, 0, 0));
      const Vec3 ey = absv(s.rotation * Vec3(0, s.halfExtents.y, 0));
      const Vec3 ez = absv(s.rotation * Vec3(0, 0, s.halfExtents.z));
      const Vec3 e = ex + ey + ez;
      s.aabb = {s.center - e, s.center + e};
      break;
    }
    case ShapeKind::Sphere: {
      const Vec3 e{s.radius, s.radius, s.radius};
      s.aabb = {s.center - e, s.center + e};
      break;
    }
    case ShapeKind::Capsule: {
      const Vec3 e{s.radius, s.radius, s.radius};
      s.aabb = {Vec3::min(s.a, s.b) - e, Vec3::max(s.a, s.b) + e};
      break;
    }
  }
}

std::optional<ShapeHit> rayShape(const WorldShape& s, Vec3 origin, Vec3 dir, float maxT) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const Quat inv = Quat::inverse(s.rotation);
      auto hit = rayBoxLocal(inv * (origin - s.center), inv * dir, s.halfExtents, maxT);
      if (!hit) return std::nullopt;
      hit->normal = s.rotation * hit->normal;
      hit->point = origin + dir * hit->t;
      return hit;
    }
    case ShapeKind::Sphere:
      return raySphere(s.center, s.radius, origin, dir, maxT);
    case ShapeKind::Capsule:
      return rayCapsule(s.a, s.b, s.radius, origin, dir, maxT);
  }
  return std::nullopt;
}

std::optional<ShapeHit> sphereCastShape(const WorldShape& s, Vec3 origin, float r, Vec3 dir, float maxT) {
  if (distanceToShape(s, origin) < r - kInsideTolerance) return std::nullopt;  // overlapping at the start
  std::optional<ShapeHit> hit;
  switch (s.kind) {
    case ShapeKind::Sphere:
      hit = raySphere(s.center, s.radius + r, origin, dir, maxT);
      break;
    case ShapeKind::Capsule:
      hit = rayCapsule(s.a, s.b, s.radius + r, origin, dir, maxT);
      break;
    case ShapeKind::Box: {
      // The box grown by r is the union of three slabs grown along one axis each and
      // twelve edge capsules (whose end spheres are the rounded corners).
      const Quat inv = Quat::inverse(s.rotation);
      const Vec3 o = inv * (origin - s.center);
      const Vec3 d = inv * dir;
      const Vec3 h = s.halfExtents;
      std::optional<ShapeHit> best;
      auto consider = [&](const std::optional<ShapeHit>& c) {
        if (c && (!best || c->t < best->t)) best = c;
      };
      for (int i = 0; i < 3; ++i) {
        Vec3 grown = h;
        grown[i] += r;
        consider(rayBoxLocal(o, d, grown, maxT));
      }
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        for (int sj = -1; sj <= 1; sj += 2)
          for (int sk = -1; sk <= 1; sk += 2) {
            Vec3 a, b;
            a[i] = -h[i];
            b[i] = h[i];
            a[j] = b[j] = static_cast<float>(sj) * h[j];
            a[k] = b[k] = static_cast<float>(sk) * h[k];
            consider(rayCapsule(a, b, r, o, d, maxT));
          }
      }
      if (best) {
        best->normal = s.rotation * best->normal;
        best->point = origin + dir * best->t;
      }
      hit = best;
      break;
    }
  }
  if (hit) hit->point = origin + dir * hit->t - hit->normal * r;  // the contact, not the sphere centre
  return hit;
}

float distanceToShape(const WorldShape& s, Vec3 p) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const Vec3 local = Quat::inverse(s.rotation) * (p - s.center);
      return (local - clampToBox(local, s.halfExtents)).magnitude();
    }
    case ShapeKind::Sphere:
      return std::max(0.0f, (p - s.center).magnitude() - s.radius);
    case ShapeKind::Capsule:
      return std::max(0.0f, (p - closestOnSegment(s.a, s.b, p)).magnitude() - s.radius);
  }
  return 0;
}

bool sphereOverlapsShape(const WorldShape& s, Vec3 center, float r) { return distanceToShape(s, center) <= r; }

}  // namespace sf::physics_detail
