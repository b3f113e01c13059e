/*
 * Builds the primitive shapes as indexed triangle lists. buildPrimitive picks a builder, and the
 * builders append vertices and indices through addFace, revolve and cap, or write them directly
 * for the plane. The finished mesh then passes through orientTriangles, which trusts the normals
 * to decide the winding, so a new builder must get its normals right but may list corners in
 * either order. Name and bounds are filled in last, because assigning the builder's result
 * replaces the whole mesh.
 */
#include "platform/render/mesh.h"

#include <cmath>
#include <utility>

namespace sf {

const char* primitiveName(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::Box: return "Box";
    case PrimitiveType::Sphere: return "Sphere";
    case PrimitiveType::Capsule: return "Capsule";
    case PrimitiveType::Cylinder: return "Cylinder";
    case PrimitiveType::Plane: return "Plane";
    case PrimitiveType::Quad: return "Quad";
  }
  return "?";
}

// Starts from the first vertex rather than from zero, which would pull the origin into the box of
// a mesh lying away from it. An empty mesh gets a zero box. The revision is not touched here.
void Mesh::recomputeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = {};
    return;
  }
  boundsMin = boundsMax = vertices.front().position;
  for (const auto& v : vertices) {
    boundsMin = Vec3::min(boundsMin, v.position);
    boundsMax = Vec3::max(boundsMax, v.position);
  }
}

namespace {

constexpr float kPi = mathf::kPi;

// The index the next pushed vertex will get, so callers must read it before they push.
std::uint32_t idx(const Mesh& m) { return static_cast<std::uint32_t>(m.vertices.size()); }

// One flat face from four corners in counter-clockwise order seen from the front.
void addFace(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const std::uint32_t i = idx(m);
  m.vertices.push_back({a, n, {0, 0}});
  m.vertices.push_back({b, n, {1, 0}});
  m.vertices.push_back({c, n, {1, 1}});
  m.vertices.push_back({d, n, {0, 1}});
  // Splits the face along the diagonal from a to c; both triangles share those two vertices.
  m.indices.insert(m.indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
}

// Faces do not share corners, as each needs its own normal and uv, so the cube has 24 vertices
// instead of 8.
Mesh box() {
  Mesh m;
  const float h = 0.5f;
  // +x, -x, +y, -y, +z, -z
  addFace(m, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});
  addFace(m, {-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});
  addFace(m, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});
  addFace(m, {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});
  addFace(m, {h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
  addFace(m, {-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});
  return m;
}

Mesh plane() {
  Mesh m;
  const float h = 5.0f;
  const std::uint32_t i = 0;
  const Vec3 n{0, 1, 0};
  m.vertices.push_back({{-h, 0, -h}, n, {0, 0}});
  m.vertices.push_back({{-h, 0, h}, n, {0, 1}});
  m.vertices.push_back({{h, 0, h}, n, {1, 1}});
  m.vertices.push_back({{h, 0, -h}, n, {1, 0}});
  m.indices = {i, i + 1, i + 2, i, i + 2, i + 3};
  return m;
}

Mesh quad() {
  Mesh m;
  const float h = 0.5f;
  // These corners wind towards +z while the normal is -z, so this shape depends on orientTriangles
  // to flip both triangles.
  addFace(m, {-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}, {0, 0, -1});
  return m;
}

// A surface of revolution about y from a profile of (radius, y, normal-radial, normal-y) rings.
struct Ring {
  // The normal parts nr and ny need not have unit length, since revolve normalizes them. v is the
  // texture coordinate for the whole ring.
  float r, y, nr, ny, v;
};
void revolve(Mesh& m, const std::vector<Ring>& rings, int segments) {
  const std::uint32_t base = idx(m);
  for (const Ring& ring : rings) {
    // The inclusive bound repeats the first position at the end of each ring: u must be 0 on one
    // copy and 1 on the other, or the texture would run backwards across the last segment. With 16
    // segments a ring has 17 vertices.
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float c = std::cos(a), sn = std::sin(a);
      m.vertices.push_back({{ring.r * c, ring.y, ring.r * sn},
                            Vec3{ring.nr * c, ring.ny, ring.nr * sn}.normalized(),
                            {static_cast<float>(s) / static_cast<float>(segments), ring.v}});
    }
  }
  const std::uint32_t stride = static_cast<std::uint32_t>(segments + 1);
  // Writing the test as r + 1 keeps the unsigned count from wrapping when there are no rings.
  // Fewer than two rings give no triangles.
  for (std::uint32_t r = 0; r + 1 < rings.size(); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = base + r * stride + s, b = a + 1, c = a + stride, d = c + 1;
      // Rings go bottom to top; angle grows from +x towards +z, so (a, c, b) faces outwards.
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  }
}

// Adds its own rim vertices instead of reusing those of the side wall, because the flat cap normal
// must not blend with the radial ones. The centre goes in first, so rim vertex s sits at centre +
// 1 + s.
void cap(Mesh& m, float y, float radius, bool up, int segments) {
  const std::uint32_t centre = idx(m);
  const Vec3 n{0, up ? 1.0f : -1.0f, 0};
  m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    m.vertices.push_back({{radius * std::cos(a), y, radius * std::sin(a)}, n,
                          {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
  }
  for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
    const std::uint32_t a = centre + 1 + s, b = a + 1;
    // Going from +x towards +z, the order centre, a, b faces down, so the upper cap swaps the last
    // two.
    if (up) m.indices.insert(m.indices.end(), {centre, b, a});
    else m.indices.insert(m.indices.end(), {centre, a, b});
  }
}

Mesh cylinder() {
  Mesh m;
  const int seg = 16;
  revolve(m, {{0.5f, -1.0f, 1, 0, 0}, {0.5f, 1.0f, 1, 0, 1}}, seg);
  cap(m, 1.0f, 0.5f, true, seg);
  cap(m, -1.0f, 0.5f, false, seg);
  return m;
}

Mesh sphere() {
  Mesh m;
  const int seg = 20, rings = 12;
  std::vector<Ring> profile;
  for (int i = 0; i <= rings; ++i) {
    // Latitude from -90 to 90 degrees. Ring 6 of 12 is the equator, with radius 0.5 at y 0, and
    // the end rings shrink to the poles.
    const float t = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(rings);
    profile.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t),
                       static_cast<float>(i) / static_cast<float>(rings)});
  }
  revolve(m, profile, seg);
  return m;
}

Mesh capsule() {
  Mesh m;
  const int seg = 16, half = 6;
  std::vector<Ring> profile;
  const float r = 0.5f;
  // Both hemispheres include their equator ring, at y -0.5 and 0.5. revolve joins those two
  // neighbouring rings, and that band is the straight wall.
  for (int i = 0; i <= half; ++i) {  // bottom hemisphere, centre y = -0.5
    const float t = -kPi / 2 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(half);
    profile.push_back({r * std::cos(t), -0.5f + r * std::sin(t), std::cos(t), std::sin(t), 0});
  }
  for (int i = 0; i <= half; ++i) {  // top hemisphere, centre y = 0.5
    const float t = (kPi / 2) * static_cast<float>(i) / static_cast<float>(half);
    profile.push_back({r * std::cos(t), 0.5f + r * std::sin(t), std::cos(t), std::sin(t), 1});
  }
  // Replaces the v values pushed above with the height mapped from -1..1 to 0..1, so the texture
  // runs evenly along the axis. The lower equator at y -0.5 gets 0.25.
  for (auto& ring : profile) ring.v = (ring.y + 1.0f) / 2.0f;
  revolve(m, profile, seg);
  return m;
}

// Winds every triangle so that cross(b - a, c - a) points along its vertices' normals: the
// builders above only get the normals right, and one fix-up is easier to trust than each face.
void orientTriangles(Mesh& m) {
  for (std::size_t k = 0; k + 2 < m.indices.size(); k += 3) {
    const MeshVertex& a = m.vertices[m.indices[k]];
    const MeshVertex& b = m.vertices[m.indices[k + 1]];
    const MeshVertex& c = m.vertices[m.indices[k + 2]];
    const Vec3 n = Vec3::cross(b.position - a.position, c.position - a.position);
    // Swapping two indices reverses a triangle. For the quad the cross product is (0, 0, 1) and
    // the normals add up to (0, 0, -3), so the dot product is -3 and it is flipped. A triangle
    // without area gives 0 and stays as it is.
    if (Vec3::dot(n, a.normal + b.normal + c.normal) < 0) std::swap(m.indices[k + 1], m.indices[k + 2]);
  }
}

}  // namespace

// A type outside the enum yields an empty mesh named "?" with zero bounds.
Mesh buildPrimitive(PrimitiveType type) {
  Mesh m;
  switch (type) {
    case PrimitiveType::Box: m = box(); break;
    case PrimitiveType::Sphere: m = sphere(); break;
    case PrimitiveType::Capsule: m = capsule(); break;
    case PrimitiveType::Cylinder: m = cylinder(); break;
    case PrimitiveType::Plane: m = plane(); break;
    case PrimitiveType::Quad: m = quad(); break;
  }
  orientTriangles(m);
  m.name = primitiveName(type);
  m.recomputeBounds();
  return m;
}

}  // namespace sf
