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

// Complete source with the version line for the dialect.
std::string shaderSource(Shader s, bool vertex, bool gles);
const char* shaderName(Shader s);

// Most point or spot lights that reach one mesh (the size of the mesh shader's light arrays).
// Each one costs every pixel of the meshes it reaches, which a software renderer feels.
inline constexpr int kMaxLocalLights = 4;

}  // namespace sf::gl
