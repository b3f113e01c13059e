/*
 * Turns styled text into positioned glyph quads and appends them to a draw list. Measuring and
 * laying out share one path: tags are parsed, Arabic letters joined, then the shaped text is cut
 * into lines, so the same style and width give the same size. Layout then puts each line into
 * visual order and moves a pen from left to right. Lines and colours stay indexed by logical
 * position in the shaped text. Emitting works from the finished block and needs no font.
 */
#include "platform/text/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/text/font.h"
#include "platform/text/rich_text.h"
#include "platform/text/shaping.h"
#include "platform/text/utf8.h"

namespace sf::text {

namespace {

constexpr float kItalicShear = 0.21f;

struct Line {
  std::size_t begin = 0, end = 0;  // logical range in the shaped text
  bool rtl = false;
  float width = 0;
};

struct Shaped {
  std::u32string chars;
  std::vector<int> colorOf;
  std::vector<Color> colors;
};

Shaped shape(std::string_view text, bool rich) {
  RichText r = parseRichText(text, rich);
  Shaped s{std::move(r.chars), std::move(r.colorOf), std::move(r.colors)};
  // Joining can replace two characters by one ligature, so colorOf is passed along to keep one
  // entry for each character. It comes before any measuring because joined forms are other glyphs
  // with their own advances.
  joinArabic(s.chars, &s.colorOf);
  return s;
}

// Marks take no width, since they are drawn over their base. Kerning looks at the next character
// of the whole text, even if a line break later falls between the two, so breakLines measures each
// final range again with widthOf.
float advanceOf(Font& f, int size, std::u32string_view s, std::size_t i) {
  if (isMark(s[i])) return 0;
  float a = f.glyph(s[i], size).advance;
  if (i + 1 < s.size() && !isRtlChar(s[i]) && !isRtlChar(s[i + 1])) a += f.kerning(s[i], s[i + 1], size);
  return a;
}

float widthOf(Font& f, int size, std::u32string_view s, std::size_t b, std::size_t e) {
  float w = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (isMark(s[i])) continue;
    w += f.glyph(s[i], size).advance;
    if (i + 1 < e && !isRtlChar(s[i]) && !isRtlChar(s[i + 1])) w += f.kerning(s[i], s[i + 1], size);
  }
  return w;
}

// Breaks the shaped text into lines: at newlines, and when wrapping at the last space that
// fits (or inside a word longer than the width).
std::vector<Line> breakLines(Font& f, int size, const std::u32string& s, float wrapWidth) {
  std::vector<Line> lines;
  std::size_t p = 0;
  while (true) {
    std::size_t nl = s.find(U'\n', p);
    const std::size_t pe = nl == std::u32string::npos ? s.size() : nl;
    std::size_t pend = pe;
    if (pend > p && s[pend - 1] == U'\r') --pend;
    const bool rtl = paragraphIsRtl(std::u32string_view(s).substr(p, pend - p));
    std::size_t b = p;
    if (wrapWidth > 0) {
      while (b < pend) {
        float w = 0;
        std::size_t i = b, lastBreak = std::u32string::npos;
        for (; i < pend; ++i) {
          const float a = advanceOf(f, size, s, i);
          // A space never triggers a break, so spaces may hang past the edge. The test i > b keeps
          // at least one character on a line, however narrow the width, so the loop always moves
          // on. With 10-pixel glyphs, no kerning and a width of 60, "aaaa bbbb" stops at index 6,
          // goes back to the space at 4 and gives the ranges 0-4 and 5-9.
          if (w + a > wrapWidth && i > b && s[i] != U' ') break;
          w += a;
          if (s[i] == U' ') lastBreak = i;
        }
        if (i >= pend) break;
        std::size_t e = lastBreak != std::u32string::npos && lastBreak > b ? lastBreak : i;
        std::size_t te = e;
        while (te > b && s[te - 1] == U' ') --te;
        lines.push_back({b, te, rtl, widthOf(f, size, s, b, te)});
        b = e;
        while (b < pend && s[b] == U' ') ++b;
      }
    }
    // The rest of the paragraph, or all of it without wrapping, keeps its trailing spaces. It is
    // pushed even when empty, so an empty text or a final newline still yields a line.
    lines.push_back({b, pend, rtl, widthOf(f, size, s, b, pend)});
    if (nl == std::u32string::npos) break;
    p = nl + 1;
  }
  return lines;
}

}  // namespace

Vec2 measureText(std::string_view text, const TextStyle& style, float wrapWidth) {
  if (!style.font) return {};
  Font& f = *style.font;
  const int size = style.size > 0 ? Font::clampSize(style.size) : f.defaultSize();
  const Shaped s = shape(text, style.richText);
  const auto lines = breakLines(f, size, s.chars, style.wordWrap ? wrapWidth : 0);
  float w = 0;
  for (const auto& l : lines) w = std::max(w, l.width);
  const float lh = f.metrics(size).lineHeight * style.lineSpacing;
  return {std::ceil(w), std::round(lh * static_cast<float>(lines.size()))};
}

TextBlock layoutText(std::string_view text, const TextStyle& style, Rect rect, Color baseColor) {
  TextBlock out;
  out.italic = style.italic;
  if (!style.font) return out;
  Font& f = *style.font;
  const int size = style.size > 0 ? Font::clampSize(style.size) : f.defaultSize();
  const Shaped s = shape(text, style.richText);
  // Holds the joined characters in logical order, so Arabic text appears here as presentation
  // forms rather than the letters passed in.
  out.visible = encodeUtf8(s.chars);
  const auto lines = breakLines(f, size, s.chars, style.wordWrap ? rect.width : 0);
  const FontMetrics m = f.metrics(size);
  const float lh = m.lineHeight * style.lineSpacing;
  float widest = 0;
  for (const auto& l : lines) widest = std::max(widest, l.width);
  const float total = std::round(lh * static_cast<float>(lines.size()));
  out.size = {std::ceil(widest), total};
  out.lines = static_cast<int>(lines.size());

  const int hv = horizontalOf(style.alignment), vv = verticalOf(style.alignment);
  float top = rect.y;
  if (vv == 1) top += (rect.height - total) * 0.5f;
  else if (vv == 2) top += rect.height - total;
  top = std::floor(top + 0.5f);
  out.bounds = {rect.x, top, 0, total};

  std::vector<char> odd;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float x = rect.x;
    if (hv == 1) x += (rect.width - l.width) * 0.5f;
    else if (hv == 2) x += rect.width - l.width;
    x = std::floor(x + 0.5f);
    out.bounds.x = li == 0 ? x : std::min(out.bounds.x, x);
    out.bounds.width = std::max(out.bounds.width, x + l.width - out.bounds.x);
    const float baseline = std::floor(top + lh * static_cast<float>(li) + m.ascender + 0.5f);
    const std::u32string_view line = std::u32string_view(s.chars).substr(l.begin, l.end - l.begin);
    const std::vector<int> order = visualOrder(line, l.rtl, &odd);
    float pen = x;
    float lastBaseX = x, lastBaseW = 0;
    for (std::size_t vi = 0; vi < order.size(); ++vi) {
      const std::size_t li2 = static_cast<std::size_t>(order[vi]);
      char32_t cp = line[li2];
      if (odd[vi]) cp = mirrored(cp);
      const GlyphInfo& g = f.glyph(cp, size);
      // order indexes the line, while colorOf covers the whole shaped text, hence l.begin.
      const int ci = s.colorOf[l.begin + li2];
      const Color col = ci >= 0 ? s.colors[static_cast<std::size_t>(ci)] : baseColor;
      if (isMark(cp)) {
        // Marks are centred over the glyph they belong to.
        if (g.page && g.width > 0) {
          const float gx = std::floor(lastBaseX + (lastBaseW - static_cast<float>(g.width)) * 0.5f + 0.5f);
          out.glyphs.push_back({{gx, baseline - static_cast<float>(g.top), static_cast<float>(g.width),
                                 static_cast<float>(g.height)},
                                g.uv, g.page, col, baseline});
        }
        // The pen and the last base stay put, so a second mark is centred over the same glyph. A
        // base at 20 with an advance of 10 puts a mark 4 wide at 23; a mark with no base before it
        // is centred on the line's start.
        continue;
      }
      if (g.page && g.width > 0) {
        out.glyphs.push_back({{std::floor(pen + 0.5f) + static_cast<float>(g.left), baseline - static_cast<float>(g.top),
                               static_cast<float>(g.width), static_cast<float>(g.height)},
                              g.uv, g.page, col, baseline});
      }
      lastBaseX = pen;
      lastBaseW = g.advance;
      pen += g.advance;
      if (vi + 1 < order.size() && !odd[vi] && !odd[vi + 1]) {
        const char32_t nextCp = line[static_cast<std::size_t>(order[vi + 1])];
        if (!isMark(nextCp)) pen += f.kerning(cp, nextCp, size);
      }
    }
  }
  return out;
}

void emitText(draw::DrawList& list, const TextBlock& block, Rect clip, float depth, Color tint, Vec2 offset,
              const Affine2* xf) {
  const Picture* current = nullptr;
  for (const PlacedGlyph& g : block.glyphs) {
    if (!g.page) continue;
    // A run ends whenever the page changes, so glyphs alternating between two pages open a new run
    // at each switch and keep their order.
    if (g.page.get() != current) {
      draw::Command& c = list.begin(draw::CommandKind::Glyphs, g.page, clip, depth);
      c.text = block.visible;
      current = g.page.get();
    }
    Rect r = g.rect;
    r.x += offset.x;
    r.y += offset.y;
    Vec2 p[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    if (block.italic) {
      const float base = g.baseline + offset.y;
      // The shear is taken about the baseline, so a corner 20 pixels above it moves right by 4.2
      // and one 5 below moves left by 1.05. base includes the offset because the corners already
      // do, and xf comes later so that it maps the slanted shape.
      for (auto& v : p) v.x += (base - v.y) * kItalicShear;
    }
    if (xf)
      for (auto& v : p) v = xf->apply(v);
    list.pushQuad(p, g.uv, g.color * tint);
  }
}

}  // namespace sf::text
