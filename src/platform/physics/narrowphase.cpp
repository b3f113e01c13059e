/*
 * Works out where a ray or a swept sphere first enters a box, sphere or capsule, how far a point
 * lies from one, and whether two such shapes overlap. A sphere cast is reduced to a ray against
 * the shape grown by the sphere's radius, so the ray helpers serve both. Shape-against-shape tests
 * take a separate path in double precision, on cores with a radius, and first compare the stored
 * bounds; computeBounds must therefore have run since the shape last changed. Nothing is kept
 * between calls, and directions must be unit length because t is returned as a distance.
 */
#include "platform/physics/narrowphase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sf::physics_detail {

namespace {

// Depth by which an origin may lie inside a surface and still count as being on it, so that
// rounding does not reject a cast that starts at a surface.
constexpr float kInsideTolerance = 1e-5f;

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Vec3 axisVec(int i) { return i == 0 ? Vec3::right() : (i == 1 ? Vec3::up() : Vec3::forward()); }

// Slab test in the box's frame. `skipInside`: an origin inside the box gives no hit.
std::optional<ShapeHit> rayBoxLocal(Vec3 o, Vec3 d, Vec3 h, float maxT) {
  // The ray is inside the box only between the last slab entry (tNear) and the first slab exit
  // (tFar). With h = (1,1,1), o = (-3,0,0) and d = (1,0,0), the x slab gives 2 and 4 and the other
  // two are skipped, so the hit is at t = 2 with normal -x.
  float tNear = -std::numeric_limits<float>::infinity();
  float tFar = std::numeric_limits<float>::infinity();
  int axis = -1;
  float nsign = 0;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: dividing by d[i] would blow up, and the ray can only hit if
    // it already runs between them.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -h[i] || o[i] > h[i]) return std::nullopt;
      continue;
    }
    const float inv = 1.0f / d[i];
    const float tMinus = (-h[i] - o[i]) * inv;
    const float tPlus = (h[i] - o[i]) * inv;
    const float nearT = std::min(tMinus, tPlus);
    const float farT = std::max(tMinus, tPlus);
    // The face hit belongs to the slab entered last, and its normal opposes the ray on that axis.
    // On a tie the earlier axis keeps the hit.
    if (nearT > tNear) {
      tNear = nearT;
      axis = i;
      nsign = d[i] > 0 ? -1.0f : 1.0f;
    }
    tFar = std::min(tFar, farT);
  }
  if (axis < 0) return std::nullopt;  // parallel to every face and inside: never enters
  if (tNear > tFar || tFar <= 1e-6f) return std::nullopt;
  // An entry only slightly behind the origin passes this line as a start on the surface and is
  // then raised to 0.
  if (tNear < -kInsideTolerance) return std::nullopt;  // starts inside
  tNear = std::max(tNear, 0.0f);
  if (tNear > maxT) return std::nullopt;
  ShapeHit hit;
  hit.t = tNear;
  hit.normal = axisVec(axis) * nsign;
  hit.point = o + d * tNear;
  return hit;
}

// Solves |m + d*t| = r for the smaller root; d being unit makes the leading coefficient 1. With r
// = 1 and the centre 5 ahead, b = -5, cc = 24 and disc = 1, so t = 5 - 1 = 4.
std::optional<ShapeHit> raySphere(Vec3 c, float r, Vec3 o, Vec3 d, float maxT) {
  const Vec3 m = o - c;
  const float mm = Vec3::dot(m, m);
  // The second condition matters for tiny radii: r - kInsideTolerance would be negative, and its
  // square would make a point-like sphere seem to contain origins close to it.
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
  // With a zero radius the hit point can coincide with the centre, which leaves no direction to
  // normalise.
  hit.normal = n.sqrMagnitude() > 0 ? n.normalized() : -d;
  return hit;
}

// Tests the side as an infinite cylinder cut to the segment, then both end spheres, and keeps the
// earliest hit.
std::optional<ShapeHit> rayCapsule(Vec3 pa, Vec3 pb, float r, Vec3 o, Vec3 d, float maxT) {
  const Vec3 ba = pb - pa;
  const float baba = Vec3::dot(ba, ba);
  if (baba < 1e-12f) return raySphere(pa, r, o, d, maxT);
  {
    // The capsule as a whole must be checked for a start inside. From the middle of the cylinder,
    // a ray towards one end would otherwise enter that end's sphere and report a surface that is
    // buried in the capsule.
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
  // Quadratic for the cylinder, multiplied through by baba to avoid a division. qa falls to zero
  // as the ray turns parallel to the axis; then only the end spheres can be entered.
  const float qa = baba - bard * bard;
  if (qa > 1e-9f * baba) {
    const float qb = baba * rdoa - baoa * bard;
    const float qc = baba * oaoa - baoa * baoa - r * r * baba;
    const float h = qb * qb - qa * qc;
    if (h >= 0.0f) {
      float t = (-qb - std::sqrt(h)) / qa;
      const float tOut = (-qb + std::sqrt(h)) / qa;
      if (t < 0.0f && tOut > 1e-6f) t = 0.0f;  // on the side surface heading in
      // Position along the axis scaled by baba: for a segment of length 2 (baba = 4), a hit 1.5
      // from pa gives y = 3 and the fraction y / baba = 0.75. An origin inside the infinite
      // cylinder but past an end also got t = 0 above; its y is out of range, which leaves that
      // hit to the end spheres.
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

// Nearest point of the box to p, in the box's frame; p itself when inside. h must not be negative,
// since std::clamp needs ordered limits.
Vec3 clampToBox(Vec3 p, Vec3 h) {
  return {std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
}

}  // namespace

Vec3 closestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
  const Vec3 ab = b - a;
  const float len2 = Vec3::dot(ab, ab);
  // Both ends coincide, as for a capsule no longer than its diameter; dividing by len2 would give
  // NaN.
  if (len2 < 1e-12f) return a;
  const float t = std::clamp(Vec3::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

void computeBounds(WorldShape& s) {
  switch (s.kind) {
    case ShapeKind::Box: {
      // Each rotated half axis adds its absolute components to the bounds. A unit half-extent cube
      // turned 45 degrees about y reaches 0.707 + 0.707 = 1.414 along x and z.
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
      // The ray is turned into the box's frame instead of the box into the world. Rotation keeps
      // lengths, so t needs no conversion; only the normal has to be turned back.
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
  // This must be judged on the real shape. For a box, an origin inside one of the grown pieces
  // below could still enter another one and yield a false hit.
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
        // Growing a single axis moves just that pair of faces out by r, which covers contacts on
        // the flat part of those faces.
        grown[i] += r;
        consider(rayBoxLocal(o, d, grown, maxT));
      }
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        for (int sj = -1; sj <= 1; sj += 2)
          for (int sk = -1; sk <= 1; sk += 2) {
            Vec3 a, b;
            // The edge along axis i, at one of the four sign pairs of the other two axes: 3 axes
            // times 4 corners make the twelve.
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
      // Measures to the sharp-cornered box, without the rounding by boxMargin that shapesOverlap
      // applies, so the two can differ slightly near edges and corners.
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

// ---------------------------------------------------------------- overlap
//
// Bullet's contact tests report a pair when the distance between the two shapes, margins
// included, is at most zero. Spheres and capsules have their radius as margin, so they are
// exact. A box keeps its margin inside: its core is the box shrunk by the margin, and the
// shape Bullet tests is that core grown by a ball of the margin's radius (flat faces where the
// box's are, rounded edges and corners). Every shape is therefore a core (a point, a segment
// or a box) grown by a radius, and two shapes overlap when their cores are no further apart
// than the sum of the radii. Distances are worked out in double precision.

namespace {

struct DVec {
  double x = 0, y = 0, z = 0;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};
DVec dv(Vec3 v) { return {v.x, v.y, v.z}; }
DVec operator+(DVec a, DVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
DVec operator-(DVec a, DVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DVec operator*(DVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(DVec a, DVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Squared distance from p to the box, summing the overshoot on each axis: p = (3,0,2) and h =
// (1,1,1) give 4 + 0 + 1 = 5.
double pointBoxSq(DVec p, DVec h) {
  double d = 0;
  for (int i = 0; i < 3; ++i) {
    const double over = std::fabs(p[i]) - h[i];
    if (over > 0) d += over * over;
  }
  return d;
}

// Finds the nearest parameters s and t on the two segments, each held to 0..1. Zero-length
// segments are handled as points first, since a and e are divisors below.
double segSegSq(DVec p1, DVec q1, DVec p2, DVec q2) {
  const DVec d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  double s = 0, t = 0;
  if (a <= 0 && e <= 0) return dot(r, r);
  if (a <= 0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = dot(d1, r);
    if (e <= 0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = dot(d1, d2);
      const double denom = a * e - b * b;
      // Parallel segments make denom zero. Any s then serves as a start, because the corrections
      // of t below move s again when needed.
      s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      // The best t lies beyond an end of the second segment, so t is pinned there and s is worked
      // out afresh for that end point; keeping the old s would overstate the distance.
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  const DVec g = (p1 + d1 * s) - (p2 + d2 * t);
  return dot(g, g);
}

// The squared distance from a point moving along the segment to the box is convex and
// quadratic between the parameters where the point crosses a face plane: the least of each
// piece's minimum is the answer.
double segBoxSq(DVec p0, DVec p1, DVec h) {
  const DVec d = p1 - p0;
  // Room for both ends and at most two face crossings on each of three axes.
  std::array<double, 8> ts{};
  int n = 0;
  ts[n++] = 0;
  ts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (const double bound : {-h[i], h[i]}) {
      const double t = (bound - p0[i]) / d[i];
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  std::sort(ts.begin(), ts.begin() + n);
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k + 1 < n; ++k) {
    const double ta = ts[k], tb = ts[k + 1];
    // No face plane is crossed within a piece, so its midpoint tells on which side of each slab
    // the whole piece lies.
    const double tm = 0.5 * (ta + tb);
    double qa = 0, qb = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = p0[i] + d[i] * tm;
      double off;
      if (x > h[i])
        off = p0[i] - h[i];
      else if (x < -h[i])
        off = p0[i] + h[i];
      else
        continue;
      qa += d[i] * d[i];
      qb += 2 * d[i] * off;
    }
    // Minimum of the piece's parabola, held to the piece. With h = (1,1,1), p0 = (0,3,0) and p1 =
    // (2,2,0), x crosses at 0.5; the second piece has qa = 5 and qb = -8, so t = 0.8 and the
    // squared distance is 0.36 + 1.44 = 1.8. When qa is 0 the distance is constant along the piece
    // and either end will do.
    const double t = qa > 0 ? std::clamp(-qb / (2 * qa), ta, tb) : ta;
    best = std::min(best, pointBoxSq(p0 + d * t, h));
    if (best == 0) return 0;
  }
  return best;
}

// `box` tells which fields hold: p0 and p1 (equal for a sphere) when false, center, axis and half
// when true. All are in world space.
struct Core {
  bool box = false;
  DVec p0, p1;         // point or segment
  DVec center;         // box
  std::array<DVec, 3> axis{};
  DVec half;
  double radius = 0;
};

Core coreOf(const WorldShape& s) {
  Core c;
  switch (s.kind) {
    case ShapeKind::Sphere:
      c.p0 = c.p1 = dv(s.center);
      c.radius = s.radius;
      break;
    case ShapeKind::Capsule:
      c.p0 = dv(s.a);
      c.p1 = dv(s.b);
      c.radius = s.radius;
      break;
    case ShapeKind::Box: {
      // The margin taken off the half extents returns as the radius, so the flat faces stay put:
      // half extents of 1 become a core of 0.99 with radius 0.01.
      const float m = boxMargin(s.halfExtents);
      c.box = true;
      c.center = dv(s.center);
      c.axis = {dv(s.rotation * Vec3::right()), dv(s.rotation * Vec3::up()), dv(s.rotation * Vec3::forward())};
      c.half = {static_cast<double>(s.halfExtents.x - m), static_cast<double>(s.halfExtents.y - m),
                static_cast<double>(s.halfExtents.z - m)};
      c.radius = m;
      break;
    }
  }
  return c;
}

// The axes are orthonormal, so three dot products undo the box's rotation.
DVec toLocal(const Core& box, DVec p) {
  const DVec r = p - box.center;
  return {dot(r, box.axis[0]), dot(r, box.axis[1]), dot(r, box.axis[2])};
}

// Separating axis test of two boxes with A's half extents grown by `grow`. `slack` widens
// the projections so that a rounding error never separates boxes that meet.
bool boxesSeparated(const Core& a, const Core& b, double grow, double slack) {
  double r[3][3], ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Expresses B's axes in A's frame, which lets every projection below be written with A's
      // axes as coordinates.
      r[i][j] = dot(a.axis[i], b.axis[j]);
      ar[i][j] = std::fabs(r[i][j]) + slack;
    }
  const DVec d = b.center - a.center;
  const DVec t{dot(d, a.axis[0]), dot(d, a.axis[1]), dot(d, a.axis[2])};
  const DVec ea{a.half.x + grow, a.half.y + grow, a.half.z + grow};
  const DVec& eb = b.half;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i]) > ea[i] + eb[0] * ar[i][0] + eb[1] * ar[i][1] + eb[2] * ar[i][2]) return true;
  for (int j = 0; j < 3; ++j)
    if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
        ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j] + eb[j])
      return true;
  // Axes perpendicular to one edge of each box. For parallel edges such an axis shrinks to almost
  // nothing, and it is the slack inside ar that keeps rounding noise from passing as a gap.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const double ra = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
      const double rb = eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return true;
    }
  }
  return false;
}

// Between two disjoint boxes some closest pair of points has one point on an edge.
double boxBoxSq(const Core& a, const Core& b) {
  double best = std::numeric_limits<double>::infinity();
  // The edge may belong to either box, so the twelve edges of each are measured against the other.
  for (int pass = 0; pass < 2; ++pass) {
    const Core& from = pass == 0 ? a : b;
    const Core& onto = pass == 0 ? b : a;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      for (int sj = -1; sj <= 1; sj += 2)
        for (int sk = -1; sk <= 1; sk += 2) {
          const DVec mid = from.center + from.axis[j] * (sj * from.half[j]) + from.axis[k] * (sk * from.half[k]);
          const DVec e = from.axis[i] * from.half[i];
          best = std::min(best, segBoxSq(toLocal(onto, mid - e), toLocal(onto, mid + e), onto.half));
        }
    }
  }
  return best;
}

}  // namespace

// The cap of a quarter of the smallest half extent keeps a thin box's core from vanishing: a
// smallest half extent of 0.02 gives a margin of 0.005.
float boxMargin(Vec3 h) { return std::min(0.01f, 0.25f * std::min({h.x, h.y, h.z})); }

float segmentSegmentDistanceSq(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1) {
  return static_cast<float>(segSegSq(dv(p0), dv(p1), dv(q0), dv(q1)));
}

float segmentBoxDistanceSq(Vec3 p0, Vec3 p1, Vec3 h) { return static_cast<float>(segBoxSq(dv(p0), dv(p1), dv(h))); }

bool shapesOverlap(const WorldShape& sa, const WorldShape& sb) {
  if (!sa.aabb.intersects(sb.aabb)) return false;
  const Core a = coreOf(sa), b = coreOf(sb);
  const double reach = a.radius + b.radius;
  // Squares are compared throughout, and <= makes touching count.
  const double reachSq = reach * reach;
  if (!a.box && !b.box) return segSegSq(a.p0, a.p1, b.p0, b.p1) <= reachSq;
  if (a.box != b.box) {
    const Core& box = a.box ? a : b;
    const Core& seg = a.box ? b : a;
    return segBoxSq(toLocal(box, seg.p0), toLocal(box, seg.p1), box.half) <= reachSq;
  }
  if (!boxesSeparated(a, b, 0.0, 1e-9)) return true;  // the cores meet
  // A grown by the whole reach contains every point within reach of its core, so a gap here is
  // final. No gap proves nothing near rounded corners, and only those pairs go on to the edge
  // distances.
  if (boxesSeparated(a, b, reach, 1e-9)) return false;
  return boxBoxSq(a, b) <= reachSq;
}

}  // namespace sf::physics_detail
