/*
 * Paints UI pictures pixel by pixel on the CPU. For each pixel centre, a painter computes a signed
 * distance to the shape's outline, negative inside, and turns it into edge coverage. Layers are
 * then blended in a fixed order with over(), from the fill up to the marks, and coverage scales
 * the final alpha before the pixel is stored. All blending is done in floating point and rounded
 * to bytes once, at the end.
 */
#include "platform/gui/paint.h"

#include <algorithm>
#include <cmath>

namespace sf::gui {

namespace {

// Straight alpha, so r, g and b are not multiplied by a. Values converted from Color32 lie between
// 0 and 1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba of(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Source-over in straight alpha.
Rgba over(Rgba dst, Rgba src, float amount) {
  // The amount scales only the source's alpha. White at amount 0.5 over a transparent pixel gives
  // sa = 0.5, a = 0.5 and r = 0.5 / 0.5 = 1, so it stays white and is merely half opaque.
  const float sa = src.a * amount;
  const float a = sa + dst.a * (1 - sa);
  // Two transparent inputs would otherwise divide by zero below.
  if (a <= 0) return {};
  return {(src.r * sa + dst.r * dst.a * (1 - sa)) / a, (src.g * sa + dst.g * dst.a * (1 - sa)) / a,
          (src.b * sa + dst.b * dst.a * (1 - sa)) / a, a};
}

Color32 to32(Rgba c) {
  auto b = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Signed distance to a rounded rectangle given by its centre and half sizes. The radius is cut to
// the smaller half size. For hw = hh = 12 and r = 4, the centre has qx = qy = -8 and yields 0 - 8
// - 4 = -12, which is 12 pixels inside.
float roundRectDistance(float px, float py, float cx, float cy, float hw, float hh, float r) {
  r = std::min({r, hw, hh});
  const float qx = std::fabs(px - cx) - (hw - r);
  const float qy = std::fabs(py - cy) - (hh - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  // Projects the point on the line and clamps to the ends, which gives strokes round caps. The
  // ends must differ, because the squared length is the divisor.
  const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::shared_ptr<Picture> paintPanel(std::string name, const PanelSpec& s) {
  auto pic = Picture::make(std::move(name), s.width, s.height, Color32{0, 0, 0, 0});
  const float x0 = s.inset.left, y0 = s.inset.top;
  const float x1 = static_cast<float>(s.width) - s.inset.right, y1 = static_cast<float>(s.height) - s.inset.bottom;
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
  const Rgba top = of(s.fillTop), bottom = of(s.fillBottom), border = of(s.border), hl = of(s.highlight),
             accent = of(s.accent);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float d = roundRectDistance(px, py, cx, cy, hw, hh, s.radius);
      // One-pixel antialiasing ramp: a centre half a pixel inside gives 1, on the outline 0.5,
      // half a pixel outside 0.
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0) continue;
      // The gradient runs over the panel between its insets, not over the whole picture. A panel
      // without height uses the top colour.
      const float t = hh > 0 ? std::clamp((py - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
      Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
             top.a + (bottom.a - top.a) * t};
      const float inner = -d - s.borderWidth;  // distance inside the border's inner edge
      if (s.accentHeight > 0 && inner > 0 && py - y0 - s.borderWidth < s.accentHeight)
        c = over(c, accent, std::clamp(inner, 0.0f, 1.0f));
      // Pixel centres are one apart, so this one-pixel range picks a single row, directly below
      // the border and accent band.
      if (hl.a > 0 && inner > 0 && py - y0 >= s.borderWidth + s.accentHeight &&
          py - y0 < s.borderWidth + s.accentHeight + 1.0f)
        c = over(c, hl, 1.0f);
      // Blended after the accent and highlight so the border covers their edges. With borderWidth
      // 2 the amount is 1 at d = -1, 0.5 at d = -2 and 0 from d = -2.5 inwards.
      if (s.borderWidth > 0) c = over(c, border, std::clamp(d + s.borderWidth + 0.5f, 0.0f, 1.0f));
      if (s.checkMark) {
        const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
        const float dm = std::min(segmentDistance(px, py, w * 0.24f, h * 0.52f, w * 0.43f, h * 0.72f),
                                  segmentDistance(px, py, w * 0.43f, h * 0.72f, w * 0.78f, h * 0.30f));
        // Full strength up to 0.6 pixels from the stroke's centre line, gone at 1.6. The points
        // scale with the picture, but this thickness does not.
        c = over(c, {0.12f, 0.08f, 0.02f, 1}, std::clamp(1.6f - dm, 0.0f, 1.0f));
      }
      // Coverage must come last and touch alpha alone; scaling the colours too would darken the
      // edges.
      c.a *= cover;
      pic->setPixel(x, y, to32(c));
    }
  return pic;
}

std::shared_ptr<Picture> paintCloseIcon(std::string name, int size, bool hover) {
  auto pic = Picture::make(std::move(name), size, size, Color32{0, 0, 0, 0});
  const float c = static_cast<float>(size) * 0.5f, r = c - 2.0f;
  const Rgba fill = hover ? Rgba{0.86f, 0.25f, 0.2f, 1} : Rgba{0.22f, 0.27f, 0.35f, 1};
  const Rgba rim = hover ? Rgba{1, 0.7f, 0.6f, 1} : Rgba{0.45f, 0.52f, 0.63f, 1};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float d = std::sqrt((px - c) * (px - c) + (py - c) * (py - c)) - r;
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0) continue;
      // The rim is full from d = -0.8 outwards and fades out at d = -1.8.
      Rgba col = over(fill, rim, std::clamp(d + 1.8f, 0.0f, 1.0f));
      // The cross reaches 0.42 of the radius from the centre along each axis, so it grows with the
      // icon.
      const float k = r * 0.42f;
      const float dx = std::min(segmentDistance(px, py, c - k, c - k, c + k, c + k),
                                segmentDistance(px, py, c - k, c + k, c + k, c - k));
      col = over(col, {1, 1, 1, 1}, std::clamp(1.5f - dx, 0.0f, 1.0f));
      col.a *= cover;
      pic->setPixel(x, y, to32(col));
    }
  return pic;
}

std::shared_ptr<Picture> paintDisc(std::string name, int size, Color32 fill, Color32 rim, float rimWidth) {
  auto pic = Picture::make(std::move(name), size, size, Color32{0, 0, 0, 0});
  // The one-pixel margin leaves room for the antialiased edge, which extends half a pixel beyond
  // the radius.
  const float c = static_cast<float>(size) * 0.5f, r = c - 1.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float d = std::sqrt((px - c) * (px - c) + (py - c) * (py - c)) - r;
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover <= 0) continue;
      Rgba col = over(of(fill), of(rim), std::clamp(d + rimWidth + 0.5f, 0.0f, 1.0f));
      col.a *= cover;
      pic->setPixel(x, y, to32(col));
    }
  return pic;
}

}  // namespace sf::gui
