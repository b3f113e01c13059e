#pragma once
// GLSL sources of the OpenGL renderer. Bodies are written in the common subset of GLSL 3.30 core
// and GLSL ES 3.00 (explicit attribute locations, no uniform bindings, no texture LOD tricks),
// so a phone or browser build only changes the version line.

#include <string>

namespace sf::gl {

enum class Shader {
  Mesh,     // lit (or unlit) meshes: patterns, textures, sun with shadows, point and spot lights, fog
  Depth,    // shadow-map depth
  Sky,      // sky gradient behind everything
  Effect,   // billboards, sprites and particles
  Post,     // the 3D view into the composite: blur, white-out
  Blend,    // motion-blur history accumulation
  Overlay,  // screen-space draw lists
};

// Complete source with the version line for the dialect; `defines` go right after it.
std::string shaderSource(Shader s, bool vertex, bool gles, const std::string& defines = {});
const char* shaderName(Shader s);

// Most point or spot lights that reach one mesh (the size of the mesh shader's light arrays).
// Each one costs every pixel of the meshes it reaches, which a software renderer feels.
inline constexpr int kMaxLocalLights = 4;

// What one variant of the mesh shader computes. An unlit variant has no lights, shadows or
// specular whatever the other fields say.
struct MeshVariant {
  int lights = 0;  // point and spot lights, 0..kMaxLocalLights
  bool shadows = false;
  bool unlit = false;
  bool specular = false;
  bool worldUv = false;  // texture projected in world space instead of the mesh's coordinates
  int fog = 0;           // 0 none, 1 linear, 2 exponential
  bool textured = true;  // false: the material has no picture or pattern (plain colour)
};
inline constexpr int kMeshVariants = (kMaxLocalLights + 1) * 2 * 2 * 2 * 2 * 3 * 2;
inline int meshVariantIndex(const MeshVariant& v) {
  return v.lights + (kMaxLocalLights + 1) * ((v.shadows ? 1 : 0) + 2 * ((v.unlit ? 1 : 0) + 2 * ((v.specular ? 1 : 0) + 2 * ((v.worldUv ? 1 : 0) + 2 * (v.fog + 3 * (v.textured ? 1 : 0))))));
}
// The #define lines that select a variant (for shaderSource of Shader::Mesh).
std::string meshVariantDefines(const MeshVariant& v);

}  // namespace sf::gl
