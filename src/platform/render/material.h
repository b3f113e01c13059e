#pragma once
// Surface description of a mesh, sprite or particle: colour, picture, procedural pattern,
// blending. Data only.

#include <cstdint>
#include <memory>

#include "platform/core/assets.h"
#include "platform/math/math.h"

namespace sf {

// Procedural surface detail, generated in code and multiplied by the material colour
// (the patterns are mostly neutral in hue so one pattern serves many colours).
enum class Pattern : std::uint8_t {
  None,
  Checker,   // two-tone squares, one repeat = 2 x 2 squares
  Planks,    // wooden boards with grain and seams
  Metal,     // brushed metal with panel seams and rivets
  Concrete,  // speckled concrete with faint slab joints
  Water,     // rippled water; pair with `scroll` and alpha blending
  Bricks,    // brick courses with mortar
  Tiles,     // square floor tiles with grout
  Grass,     // noisy turf
  Sand,      // fine grain, soft dunes
  Camo,      // blotchy camouflage cloth
};
const char* patternName(Pattern p);

enum class BlendMode : std::uint8_t {
  Opaque,
  AlphaBlend,  // straight alpha, "source over"
  Additive,    // glow: muzzle flashes, sparks, explosion fire
};

enum class UvMode : std::uint8_t {
  Mesh,   // the mesh's own 0..1 coordinates times `tiling`
  World,  // planar projection in world space: one texture repeat per `1 / tiling` world units,
          // so scaled map boxes keep an even texel density
};

struct Material {
  Color color = Color::white();  // alpha is used by AlphaBlend
  PictureRef texture;            // multiplied with the colour; nullptr: white
  Pattern pattern = Pattern::None;  // used when there is no texture
  UvMode uvMode = UvMode::Mesh;
  Vec2 tiling{1, 1};   // repeats per uv unit (Mesh) or per world unit (World)
  Vec2 offset{0, 0};
  Vec2 scroll{0, 0};   // uv offset per second (water, conveyor)
  BlendMode blend = BlendMode::Opaque;
  bool unlit = false;              // ignores lights and fog tint of lighting (still fogged)
  Color emission = Color::black(); // added after lighting
  float specular = 0.0f;           // 0..1 highlight strength (metal, water)
  bool doubleSided = false;

  bool operator==(const Material&) const = default;

  static Material colored(Color c) {
    Material m;
    m.color = c;
    return m;
  }
  // A world-projected pattern: one repeat every `repeatEvery` world units.
  static Material patterned(Pattern p, Color c, float repeatEvery = 2.0f) {
    Material m;
    m.color = c;
    m.pattern = p;
    m.uvMode = UvMode::World;
    const float t = repeatEvery > 0.0f ? 1.0f / repeatEvery : 1.0f;
    m.tiling = {t, t};
    // Highlights only where they read; each one costs every lit pixel.
    m.specular = p == Pattern::Metal ? 0.5f : (p == Pattern::Water ? 0.8f : 0.0f);
    return m;
  }
  static Material glow(Color c) {
    Material m;
    m.color = c;
    m.blend = BlendMode::Additive;
    m.unlit = true;
    m.doubleSided = true;
    return m;
  }
};

// The pattern as a tileable picture of size x size pixels (deterministic for a pattern and size).
std::shared_ptr<Picture> generatePatternPicture(Pattern p, int size = 256);

}  // namespace sf
