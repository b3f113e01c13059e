#pragma once
// Triangle meshes and the primitive shapes every model is built from. Data only: renderers
// upload and cache what they draw, so this header needs no graphics library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace sf {

// Unit shapes, centred on the origin, in the conventions models are built with:
// Box       1 x 1 x 1 cube.
// Sphere    diameter 1.
// Capsule   height 2 along y, radius 0.5 (hemispheres included in the height).
// Cylinder  height 2 along y, radius 0.5, capped.
// Plane     10 x 10 in x/z, facing +y.
// Quad      1 x 1 in x/y, facing -z (towards a camera that looks down +z at it).
enum class PrimitiveType : std::uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Quad };
const char* primitiveName(PrimitiveType t);

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

struct Mesh {
  std::string name;
  std::vector<MeshVertex> vertices;
  // Triangles wound so that cross(b - a, c - a) points out of the surface.
  std::vector<std::uint32_t> indices;
  Vec3 boundsMin, boundsMax;
  // Bumped when the data changes, so renderers re-upload.
  unsigned revision = 1;

  void recomputeBounds();
};
using MeshRef = std::shared_ptr<const Mesh>;

// A fresh copy of a primitive shape (renderers cache them per type).
Mesh buildPrimitive(PrimitiveType type);

}  // namespace sf
