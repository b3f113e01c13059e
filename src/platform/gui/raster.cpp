/*
 * Draws textured, coloured triangles into a picture in software. Each command of a list is checked
 * against the vertex array and split into triangles, and every triangle is clipped, tested at
 * pixel centres, shaded and blended straight into the target's bytes. Commands run in list order,
 * so later ones cover earlier ones. Malformed input is skipped rather than reported.
 */
#include "platform/gui/raster.h"

#include <algorithm>
#include <cmath>

namespace sf::gui {

namespace {

struct Texel {
  float r, g, b, a;
};

Texel sample(const Picture* p, Vec2 uv) {
  // A missing or undersized picture reads as opaque white, which leaves the vertex colour
  // unchanged.
  if (!p || p->width <= 0 || p->height <= 0 ||
      p->rgba.size() < static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height) * 4)
    return {1, 1, 1, 1};
  // Texel centres sit at half positions, hence the shift. In a picture 2 wide, u = 0.5 gives fx =
  // 0.5, so x0 = 0 and tx = 0.5: an even mix of both texels.
  const float fx = uv.x * static_cast<float>(p->width) - 0.5f;
  const float fy = uv.y * static_cast<float>(p->height) - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int x, int y) {
    // Neighbours outside the picture repeat its edge texels; nothing wraps around.
    x = std::clamp(x, 0, p->width - 1);
    y = std::clamp(y, 0, p->height - 1);
    const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width) + static_cast<std::size_t>(x)) * 4;
    return Texel{p->rgba[o] / 255.0f, p->rgba[o + 1] / 255.0f, p->rgba[o + 2] / 255.0f, p->rgba[o + 3] / 255.0f};
  };
  const Texel a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  // Colours are blended weighted by alpha so transparent texels do not darken edges.
  Texel out{0, 0, 0, 0};
  const float w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const Texel* t[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i) {
    const float wa = w[i] * t[i]->a;
    out.r += t[i]->r * wa;
    out.g += t[i]->g * wa;
    out.b += t[i]->b * wa;
    out.a += wa;
  }
  // Undoes the alpha weighting. Halfway between opaque red and a transparent texel, r and a both
  // sum to 0.5, so the result is full red at half alpha.
  if (out.a > 0) {
    out.r /= out.a;
    out.g /= out.a;
    out.b /= out.a;
  }
  return out;
}

// Twice the signed area of a, b, p. With y pointing down it is positive when the three run
// clockwise on screen.
float edge(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

void triangle(const draw::Vertex& v0, const draw::Vertex& v1, const draw::Vertex& v2, const Picture* tex, Rect clip,
              Picture& dst) {
  for (const draw::Vertex* v : {&v0, &v1, &v2})
    if (!std::isfinite(v->pos.x) || !std::isfinite(v->pos.y)) return;  // broken geometry is skipped
  if (!std::isfinite(clip.x) || !std::isfinite(clip.y) || !std::isfinite(clip.width) || !std::isfinite(clip.height))
    return;
  const float area = edge(v0.pos, v1.pos, v2.pos);
  // Written as a negated comparison so that a NaN area is rejected too. Near-zero areas must go
  // because the weights are divided by this value.
  if (!(std::fabs(area) >= 1e-6f)) return;
  // Limiting the bounds to the target as well as the clip keeps the pixel index below within the
  // picture. If nothing overlaps, the loops have no work.
  const float minX = std::max({clip.x, 0.0f, std::min({v0.pos.x, v1.pos.x, v2.pos.x})});
  const float maxX = std::min({clip.xMax(), static_cast<float>(dst.width), std::max({v0.pos.x, v1.pos.x, v2.pos.x})});
  const float minY = std::max({clip.y, 0.0f, std::min({v0.pos.y, v1.pos.y, v2.pos.y})});
  const float maxY = std::min({clip.yMax(), static_cast<float>(dst.height), std::max({v0.pos.y, v1.pos.y, v2.pos.y})});
  const int x0 = static_cast<int>(std::floor(minX)), x1 = static_cast<int>(std::ceil(maxX));
  const int y0 = static_cast<int>(std::floor(minY)), y1 = static_cast<int>(std::ceil(maxY));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      // Rounding the bounds outwards can admit pixels whose centres lie outside the clip.
      if (!clip.contains(p)) continue;
      // Dividing by the signed area makes the weights positive inside for either winding. For
      // (0,0), (4,0), (0,4) the area is 16, and the centre (0.5, 0.5) gives 12/16, 2/16 and 2/16,
      // which sum to 1.
      float w0 = edge(v1.pos, v2.pos, p) / area;
      float w1 = edge(v2.pos, v0.pos, p) / area;
      float w2 = edge(v0.pos, v1.pos, p) / area;
      // Pixel centres on a shared edge belong to one triangle only (the one on its left or top).
      auto owns = [&](float w, Vec2 a, Vec2 b) {
        if (w > 0) return true;
        if (w < 0) return false;
        // Turns the edge to clockwise order, where an upward edge is a left one and a level edge
        // pointing right is a top one. Two triangles on either side of an edge see it in opposite
        // directions, so just one of them claims it. Otherwise translucent shapes would show
        // doubled or missing pixels along the seam.
        const Vec2 e = area > 0 ? b - a : a - b;
        return e.y < 0 || (e.y == 0 && e.x > 0);
      };
      if (!owns(w0, v1.pos, v2.pos) || !owns(w1, v2.pos, v0.pos) || !owns(w2, v0.pos, v1.pos)) continue;
      const Vec2 uv{v0.uv.x * w0 + v1.uv.x * w1 + v2.uv.x * w2, v0.uv.y * w0 + v1.uv.y * w1 + v2.uv.y * w2};
      const Color vc{v0.color.r * w0 + v1.color.r * w1 + v2.color.r * w2,
                     v0.color.g * w0 + v1.color.g * w1 + v2.color.g * w2,
                     v0.color.b * w0 + v1.color.b * w1 + v2.color.b * w2,
                     v0.color.a * w0 + v1.color.a * w1 + v2.color.a * w2};
      const Texel t = tex ? sample(tex, uv) : Texel{1, 1, 1, 1};
      // Vertex colours may lie outside 0 to 1, so the products are limited before blending.
      const float sa = std::clamp(t.a * vc.a, 0.0f, 1.0f);
      if (sa <= 0) continue;
      const float sr = std::clamp(t.r * vc.r, 0.0f, 1.0f), sg = std::clamp(t.g * vc.g, 0.0f, 1.0f),
                  sb = std::clamp(t.b * vc.b, 0.0f, 1.0f);
      const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(dst.width) + static_cast<std::size_t>(x)) * 4;
      const float dr = dst.rgba[o] / 255.0f, dg = dst.rgba[o + 1] / 255.0f, db = dst.rgba[o + 2] / 255.0f,
                  da = dst.rgba[o + 3] / 255.0f;
      // Straight-alpha source-over: the colours are weighted by alpha, then divided by the
      // resulting alpha.
      const float oa = sa + da * (1 - sa);
      auto mix = [&](float s, float d) { return oa > 0 ? (s * sa + d * da * (1 - sa)) / oa : 0.0f; };
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
      dst.rgba[o] = byte(mix(sr, dr));
      dst.rgba[o + 1] = byte(mix(sg, dg));
      dst.rgba[o + 2] = byte(mix(sb, db));
      dst.rgba[o + 3] = byte(oa);
    }
}

}  // namespace

void rasterize(const draw::DrawList& list, Picture& target) {
  // Every later write relies on this size check. A picture that fails it stays untouched, its
  // revision included.
  if (target.rgba.size() < static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * 4) return;
  for (const draw::Command& c : list.commands) {
    const std::size_t end = static_cast<std::size_t>(c.firstVertex) + c.vertexCount;
    if (end > list.vertices.size()) continue;  // malformed command: skipped
    // Leftover vertices are ignored: 7 vertices from index 0 give triangles at 0 and 3, and the
    // last vertex is unused.
    for (std::size_t i = c.firstVertex; i + 2 < end; i += 3)
      triangle(list.vertices[i], list.vertices[i + 1], list.vertices[i + 2], c.texture.get(), c.clip, target);
  }
  // Advances once per call, even if no pixel changed.
  target.revision++;
}

std::shared_ptr<Picture> rasterize(const draw::DrawList& list, Color32 background) {
  // An empty list size still yields a picture of at least 1 by 1.
  auto pic = Picture::make("ui", std::max(1, list.width), std::max(1, list.height), background);
  rasterize(list, *pic);
  return pic;
}

}  // namespace sf::gui
