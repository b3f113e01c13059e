#pragma once
// The screen-space UI draw list: what the immediate-mode GUI and the canvas UI produce and
// what the renderer (and the software rasteriser) consume. Header only, no dependencies
// beyond math and pictures.
//
// Conventions:
// - Positions are screen pixels, origin at the top-left, y down, not scaled.
// - Commands are in painter's order: draw them first to last, each over what came before.
//   `depth` is kept for inspection only; producers already sorted by it.
// - Every command is a list of triangles (3 vertices each) in `DrawList::vertices`, from
//   `firstVertex`, `vertexCount` long. Quads are two triangles: top-left, top-right,
//   bottom-right, then top-left, bottom-right, bottom-left.
// - Texture coordinates are 0..1 across the picture, v = 0 at its top row. A null texture
//   means untextured: sample as opaque white.
// - Final colour = texel (straight RGBA) * vertex colour, blended "source over"
//   (src * a + dst * (1 - a)).
// - `clip` is a scissor rectangle in screen pixels (min edges inclusive, max exclusive).
//   It is always set; an unclipped command carries the whole screen.
// - Font atlases are pictures too (white RGB, coverage in alpha). A picture's `revision`
//   changes when its pixels do (atlases grow as new glyphs are drawn): re-upload then.
//
// Sources: sf::gui::GuiSystem::drawList() (complete after the device's GUI passes) and
// sf::canvas::CanvasSystem::drawList() (built in its GUI-pass hook, before the GUI's).
// Both implement DrawListSource; draw canvas lists below immediate-mode GUI lists
// (lower layer() first).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/math/math.h"

namespace sf::draw {

struct Vertex {
  Vec2 pos;    // screen pixels, top-left origin
  Vec2 uv;     // 0..1, v down
  Color color; // straight alpha
};

enum class CommandKind : std::uint8_t {
  Quad,    // a (possibly rotated) textured or flat rectangle: 6 vertices
  Glyphs,  // a run of glyph quads from one font atlas: 6 vertices per glyph
  Shape,   // any other triangles (radial fills, slider knobs...)
};

struct Command {
  CommandKind kind = CommandKind::Quad;
  PictureRef texture;           // nullptr: untextured
  std::uint32_t firstVertex = 0;
  std::uint32_t vertexCount = 0;
  Rect clip;                    // scissor, screen pixels
  float depth = 0;              // producer's depth (informational)
  std::string text;             // glyph runs: the visible text (tags removed), for tests and logs
};

struct DrawList {
  int width = 0, height = 0;    // screen size the list was built for
  std::vector<Vertex> vertices;
  std::vector<Command> commands;

  void clear(int w, int h) {
    width = w;
    height = h;
    vertices.clear();
    commands.clear();
  }
  Rect screen() const { return {0, 0, static_cast<float>(width), static_cast<float>(height)}; }

  // Starts a command; append its vertices with push()/pushQuad() until the next begin().
  Command& begin(CommandKind kind, PictureRef texture, Rect clip, float depth = 0) {
    Command c;
    c.kind = kind;
    c.texture = std::move(texture);
    c.firstVertex = static_cast<std::uint32_t>(vertices.size());
    c.clip = clip;
    c.depth = depth;
    commands.push_back(std::move(c));
    return commands.back();
  }
  void push(const Vertex& v) {
    vertices.push_back(v);
    commands.back().vertexCount++;
  }
  // Corners in order top-left, top-right, bottom-right, bottom-left; uv likewise from `uv`.
  void pushQuad(const Vec2 (&p)[4], Rect uv, Color color) {
    const Vec2 t[4] = {{uv.x, uv.y}, {uv.xMax(), uv.y}, {uv.xMax(), uv.yMax()}, {uv.x, uv.yMax()}};
    push({p[0], t[0], color});
    push({p[1], t[1], color});
    push({p[2], t[2], color});
    push({p[0], t[0], color});
    push({p[2], t[2], color});
    push({p[3], t[3], color});
  }
  void pushQuad(Rect r, Rect uv, Color color) {
    const Vec2 p[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    pushQuad(p, uv, color);
  }
};

// A producer of a screen-space draw list, for renderers that collect them generically.
class DrawListSource {
 public:
  virtual ~DrawListSource() = default;
  virtual const DrawList& drawList() const = 0;
  // Lower layers are drawn first: the canvas is 0, the immediate-mode GUI 100.
  virtual int drawLayer() const = 0;
};

}  // namespace sf::draw
