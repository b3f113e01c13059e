#pragma once
// Text layout: rich-text colours, Arabic joining, line breaking, right-to-left order,
// kerning and the nine alignments, producing glyph quads in screen pixels (top-left
// origin, y down), and their emission into a UI draw list.

#include <string>
#include <string_view>
#include <vector>

#include "platform/draw/draw_list.h"
#include "platform/math/math.h"

namespace sf::text {

class Font;

enum class TextAnchor : int {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
// 0 left, 1 centre, 2 right; 0 upper, 1 middle, 2 lower.
inline int horizontalOf(TextAnchor a) { return static_cast<int>(a) % 3; }
inline int verticalOf(TextAnchor a) { return static_cast<int>(a) / 3; }

struct TextStyle {
  Font* font = nullptr;      // nothing is laid out without a font
  int size = 0;              // pixels; 0 the font's own size
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = false;     // break lines at spaces to fit the rectangle's width
  bool richText = true;      // interpret <color> tags
  bool italic = false;       // slanted by shearing the glyph quads
  float lineSpacing = 1.0f;
};

struct PlacedGlyph {
  Rect rect;        // screen pixels
  Rect uv;
  PictureRef page;  // null: nothing to draw (never stored)
  Color color;      // the base colour or the rich-text colour
  float baseline = 0;
};

struct TextBlock {
  std::vector<PlacedGlyph> glyphs;
  Vec2 size;             // widest line, number of lines x line height
  Rect bounds;           // where the lines were placed
  std::string visible;   // the text without tags
  int lines = 0;
  bool italic = false;
};

// Size of the text in the style; wrapWidth > 0 (with wordWrap) breaks lines at that width.
// An empty text is one line high and 0 wide.
Vec2 measureText(std::string_view text, const TextStyle& style, float wrapWidth = 0);
// Lays the text out inside `rect` (it may overflow; clipping is the caller's).
TextBlock layoutText(std::string_view text, const TextStyle& style, Rect rect, Color baseColor);

// 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

// Appends the glyphs as glyph runs (one per atlas page in use), colours multiplied by
// `tint`, moved by `offset` and then mapped by `xf`.
void emitText(draw::DrawList& list, const TextBlock& block, Rect clip, float depth, Color tint,
              Vec2 offset = {}, const Affine2* xf = nullptr);

}  // namespace sf::text
