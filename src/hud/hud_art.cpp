/*
 * Paints the HUD's icons, plates, banners and weapon silhouettes in code, pixel by pixel. Each
 * picture function sets up a Painter on a transparent canvas, lays shapes over one another in
 * order, cuts holes where needed and hands the picture out through done; a later shape covers an
 * earlier one, so the order of calls is part of the drawing. paintAll gathers the HUD set, which
 * is painted once and shared. Weapon pictures are looked up by name, first in the device's assets,
 * then in a shared table, and are painted on demand when neither has them.
 */
#include "hud/hud_art.h"

#include <map>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

namespace sitefall::hud {
namespace {

using sf::Color32;

// A picture painted with signed-distance shapes: each shape gives the distance of a pixel
// centre to its edge (negative inside) and is blended over with half-pixel antialiasing.
class Painter {
 public:
  // The canvas starts with alpha 0 everywhere, so whatever no shape reaches stays see-through.
  Painter(std::string name, int w, int h) : pic_(sf::Picture::make(std::move(name), w, h, Color32{0, 0, 0, 0})) {}
  std::shared_ptr<sf::Picture> done() { return pic_; }
  float w() const { return static_cast<float>(pic_->width); }
  float h() const { return static_cast<float>(pic_->height); }

  using Sdf = std::function<float(float, float)>;
  // Coverage-weighted source-over; `shade` may vary the colour with y (0 top .. 1 bottom).
  void fill(const Sdf& d, Color32 c, float x0, float y0, float x1, float y1, Color32 bottom = {0, 0, 0, 0},
            bool gradient = false) {
    // The given bounds are widened by a pixel for the soft edge and clipped to the picture, so a
    // shape may hang over the border. They must enclose the whole shape, since nothing outside
    // them is painted.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int ix1 = std::min(pic_->width - 1, static_cast<int>(std::ceil(x1)) + 1);
    const int iy1 = std::min(pic_->height - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y <= iy1; ++y)
      for (int x = ix0; x <= ix1; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // A pixel whose centre lies on the edge (d = 0) gets 0.5; half a pixel inside or deeper
        // gives 1, half a pixel outside or further gives 0.
        const float cov = std::clamp(0.5f - d(px, py), 0.0f, 1.0f);
        if (cov <= 0) continue;
        Color32 s = c;
        if (gradient) {
          // The gradient runs over y0 to y1, not over the picture. For a disc at 64 with radius 61
          // that is 3 to 125, so row 64 (centre 64.5) has t = 61.5 / 122, about 0.504, and an
          // alpha going from 125 to 140 becomes 133. The max avoids a division by 0 for a shape
          // without height.
          const float t = std::clamp((py - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
          auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
          s = {mix(c.r, bottom.r), mix(c.g, bottom.g), mix(c.b, bottom.b), mix(c.a, bottom.a)};
        }
        blend(x, y, s, cov);
      }
  }
  void blend(int x, int y, Color32 s, float cov) {
    const Color32 d = pic_->pixel(x, y);
    const float sa = static_cast<float>(s.a) / 255.0f * cov, da = static_cast<float>(d.a) / 255.0f;
    // Colours are stored without alpha multiplied in, so the weighted sum is divided by the new
    // alpha oa. White at coverage 0.5 over an empty pixel gives sa = oa = 0.5: the channels stay
    // 255 and the alpha becomes 128. Without the division such edge pixels would turn grey. The
    // return below skips the case where oa is 0.
    const float oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    auto ch = [&](std::uint8_t sc, std::uint8_t dc) {
      return static_cast<std::uint8_t>(std::clamp(std::lround((sc * sa + dc * da * (1 - sa)) / oa), 0L, 255L));
    };
    pic_->setPixel(x, y, {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))});
  }
  // Removes coverage (punches holes), for cut-outs inside white icons.
  void erase(const Sdf& d, float x0, float y0, float x1, float y1) {
    for (int y = std::max(0, static_cast<int>(y0) - 1); y <= std::min(pic_->height - 1, static_cast<int>(y1) + 1); ++y)
      for (int x = std::max(0, static_cast<int>(x0) - 1); x <= std::min(pic_->width - 1, static_cast<int>(x1) + 1); ++x) {
        const float cov = std::clamp(0.5f - d(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), 0.0f, 1.0f);
        Color32 p = pic_->pixel(x, y);
        // Only alpha is scaled and the colour stays; a fully opaque pixel half covered by the hole
        // goes from 255 to 128. Shapes painted afterwards fill the hole again, so cut-outs come
        // after what they cut and before what should lie in them.
        p.a = static_cast<std::uint8_t>(std::lround(p.a * (1 - cov)));
        pic_->setPixel(x, y, p);
      }
  }

  void disc(float cx, float cy, float r, Color32 c) {
    fill([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, c, cx - r, cy - r, cx + r, cy + r);
  }
  void discGradient(float cx, float cy, float r, Color32 top, Color32 bottom) {
    fill([=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, top, cx - r, cy - r, cx + r, cy + r, bottom, true);
  }
  void ring(float cx, float cy, float r, float width, Color32 c) {
    // The absolute distance to the circle makes a band centred on r: radius 60 with width 3.5
    // covers 58.25 to 61.75 from the centre.
    fill([=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; }, c, cx - r - width,
         cy - r - width, cx + r + width, cy + r + width);
  }
  void line(float ax, float ay, float bx, float by, float width, Color32 c) {
    // Distance to the segment, not to the endless line, gives round ends reaching width / 2 past
    // both points. Strokes that share an end point therefore join without a notch.
    fill([=](float x, float y) { return segDist(x, y, ax, ay, bx, by) - width / 2; }, c, std::min(ax, bx) - width,
         std::min(ay, by) - width, std::max(ax, bx) + width, std::max(ay, by) + width);
  }
  void eraseLine(float ax, float ay, float bx, float by, float width) {
    erase([=](float x, float y) { return segDist(x, y, ax, ay, bx, by) - width / 2; }, std::min(ax, bx) - width,
          std::min(ay, by) - width, std::max(ax, bx) + width, std::max(ay, by) + width);
  }
  static Sdf boxSdf(float x, float y, float bw, float bh, float r) {
    // The half sizes are shrunk by r and the final - r grows the shape back, which rounds the
    // corners; r must not exceed half the shorter side. For a 120 x 24 box with r = 4, hx is 56
    // and hy is 8, so the centre gives 0 + max(-56, -8) - 4 = -12, the distance to the nearest
    // edge.
    const float cx = x + bw / 2, cy = y + bh / 2, hx = bw / 2 - r, hy = bh / 2 - r;
    return [=](float px, float py) {
      const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
      return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    };
  }
  void box(float x, float y, float bw, float bh, float r, Color32 c) { fill(boxSdf(x, y, bw, bh, r), c, x, y, x + bw, y + bh); }
  void boxGradient(float x, float y, float bw, float bh, float r, Color32 top, Color32 bottom) {
    fill(boxSdf(x, y, bw, bh, r), top, x, y, x + bw, y + bh, bottom, true);
  }
  void boxOutline(float x, float y, float bw, float bh, float r, float width, Color32 c) {
    auto s = boxSdf(x, y, bw, bh, r);
    // The outline straddles the box edge, half its width on either side, so callers inset the box
    // to keep the outer half inside the picture.
    fill([=](float px, float py) { return std::fabs(s(px, py)) - width / 2; }, c, x - width, y - width, x + bw + width,
         y + bh + width);
  }
  void eraseBox(float x, float y, float bw, float bh, float r) { erase(boxSdf(x, y, bw, bh, r), x, y, x + bw, y + bh); }
  // A convex polygon, points in either winding.
  void polygon(std::vector<std::pair<float, float>> pts, Color32 c) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, cx = 0, cy = 0;
    for (auto [x, y] : pts) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      cx += x / static_cast<float>(pts.size()), cy += y / static_cast<float>(pts.size());
    }
    fill(
        [pts, cx, cy](float px, float py) {
          // The shape is the overlap of the half-planes behind all edges, and the largest of the
          // edge distances decides. That is why the polygon has to be convex: with a dent, the
          // lines of the dent's edges would cut away parts that belong to the shape.
          float d = -1e9f;
          for (size_t i = 0; i < pts.size(); ++i) {
            const auto [ax, ay] = pts[i];
            const auto [bx, by] = pts[(i + 1) % pts.size()];
            const float ex = bx - ax, ey = by - ay, len = std::max(1e-6f, std::hypot(ex, ey));
            const float nx = ey / len, ny = -ex / len;
            // The centroid is inside: orient each edge's normal away from it.
            const float inward = (cx - ax) * nx + (cy - ay) * ny >= 0 ? 1.0f : -1.0f;
            d = std::max(d, -((px - ax) * nx + (py - ay) * ny) * inward);
          }
          return d;
        },
        c, x0, y0, x1, y1);
  }
  // An arc from angle a0 to a1 (degrees, 0 = right, counter-clockwise on screen).
  void arc(float cx, float cy, float r, float a0, float a1, float width, Color32 c) {
    // The curve is 48 short strokes whose round ends overlap, so the colour should be opaque, as
    // it is in the calls here; a translucent one would build up at the joints. Subtracting the
    // sine turns angles counter-clockwise although y grows downwards.
    const int n = 48;
    for (int i = 0; i < n; ++i) {
      const float t0 = (a0 + (a1 - a0) * static_cast<float>(i) / n) * std::numbers::pi_v<float> / 180;
      const float t1 = (a0 + (a1 - a0) * static_cast<float>(i + 1) / n) * std::numbers::pi_v<float> / 180;
      line(cx + r * std::cos(t0), cy - r * std::sin(t0), cx + r * std::cos(t1), cy - r * std::sin(t1), width, c);
    }
  }

 private:
  static float segDist(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay, l2 = ex * ex + ey * ey;
    // The projection is clamped to the segment, so beyond an end the distance is to that end
    // point. A segment of length 0 uses t = 0 and becomes a dot.
    const float t = l2 > 0 ? std::clamp(((px - ax) * ex + (py - ay) * ey) / l2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
  }
  std::shared_ptr<sf::Picture> pic_;
};

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kPlateRim{235, 240, 245, 150};

std::shared_ptr<sf::Picture> plate(const char* name) {
  Painter p(name, 128, 128);
  p.discGradient(64, 64, 61, {40, 48, 60, 125}, {14, 18, 24, 140});
  p.ring(64, 64, 60, 3.5f, kPlateRim);
  p.ring(64, 64, 55, 1.5f, {255, 255, 255, 40});
  return p.done();
}

std::shared_ptr<sf::Picture> fireIcon() {
  Painter p("gunFireIcon", 128, 128);
  // A reticle: ring, four ticks reaching in and a centre dot.
  p.ring(64, 64, 30, 6, kWhite);
  // Each tick runs from 18 to 44 pixels off the centre and so crosses the ring at 30; the upper
  // one goes from (64, 46) to (64, 20).
  for (auto [dx, dy] : {std::pair{0.f, -1.f}, {0.f, 1.f}, {-1.f, 0.f}, {1.f, 0.f}})
    p.line(64 + dx * 18, 64 + dy * 18, 64 + dx * 44, 64 + dy * 44, 6, kWhite);
  p.disc(64, 64, 6, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> reloadIcon() {
  Painter p("gunReloadIcon", 128, 128);
  // From 110 to 400 degrees is a sweep of 290, ending at 40 degrees one turn on; the gap of 70
  // degrees between 40 and 110 is left open at the top.
  p.arc(64, 64, 30, 110, 400, 9, kWhite);
  // Arrow head at the arc's start (110 degrees), pointing along the turn.
  const float a = 110 * std::numbers::pi_v<float> / 180;
  // The same angle and radius as the arc's start, which puts the head at about (53.7, 35.8);
  // moving the arc means changing both.
  const float hx = 64 + 30 * std::cos(a), hy = 64 - 30 * std::sin(a);
  p.polygon({{hx - 16, hy - 4}, {hx + 10, hy - 18}, {hx + 8, hy + 14}}, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> aimIcon() {
  Painter p("gunAimIcon", 128, 128);
  // A scope: two rings and a thin cross running through the glass.
  p.ring(64, 64, 34, 6, kWhite);
  p.ring(64, 64, 14, 3, kWhite);
  // The four arms stop 12 pixels short of the centre, which leaves the middle of the inner ring
  // open.
  p.line(64, 24, 64, 52, 3.5f, kWhite);
  p.line(64, 76, 64, 104, 3.5f, kWhite);
  p.line(24, 64, 52, 64, 3.5f, kWhite);
  p.line(76, 64, 104, 64, 3.5f, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> jumpIcon() {
  Painter p("jumpIcon", 128, 128);
  // Two stacked chevrons pointing up, the lower one fainter, over a ground bar; crouchIcon turns
  // the same idea downwards.
  p.line(40, 62, 64, 38, 10, kWhite);
  p.line(64, 38, 88, 62, 10, kWhite);
  p.line(44, 82, 64, 62, 8, {255, 255, 255, 170});
  p.line(64, 62, 84, 82, 8, {255, 255, 255, 170});
  p.line(38, 98, 90, 98, 6, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> crouchIcon() {
  Painter p("crouchIcon", 128, 128);
  p.line(40, 44, 64, 68, 10, kWhite);
  p.line(64, 68, 88, 44, 10, kWhite);
  p.line(44, 32, 64, 52, 8, {255, 255, 255, 170});
  p.line(64, 52, 84, 32, 8, {255, 255, 255, 170});
  p.box(34, 86, 60, 12, 4, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> c4Icon() {
  Painter p("C4Icon", 160, 130);
  // Three charges strapped together, a keypad and a display on top, a wire over it.
  for (int i = 0; i < 3; ++i) p.boxGradient(22 + i * 40.0f, 34, 36, 78, 7, {236, 236, 228, 255}, {170, 170, 160, 255});
  // The straps come after the charges so that they run across them, and the keypad after both. The
  // charges start at x 22, 62 and 102 and are 36 wide, which leaves gaps of 4 between them.
  p.box(14, 48, 132, 10, 3, {90, 90, 86, 255});
  p.box(14, 90, 132, 10, 3, {90, 90, 86, 255});
  p.box(46, 20, 68, 42, 6, {60, 62, 60, 255});
  p.box(52, 25, 56, 14, 3, {250, 250, 250, 255});
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) p.disc(58 + c * 14.0f, 46 + r * 9.0f, 3, {220, 220, 220, 255});
  p.arc(122, 26, 16, 0, 170, 4, {250, 250, 250, 255});
  return p.done();
}

std::shared_ptr<sf::Picture> c4Back() {
  Painter p("C4IconBack", 128, 128);
  p.boxGradient(4, 4, 120, 120, 24, {52, 40, 28, 140}, {24, 18, 12, 160});
  p.boxOutline(5, 5, 118, 118, 23, 3.5f, {255, 186, 72, 190});
  return p.done();
}

std::shared_ptr<sf::Picture> defuseIcon() {
  Painter p("DiffuseIcon", 128, 128);
  // Wire cutters: two crossing jaws and two ring handles.
  p.line(46, 24, 74, 70, 9, kWhite);
  p.line(82, 24, 54, 70, 9, kWhite);
  p.disc(64, 57, 7, kWhite);
  p.line(58, 68, 44, 90, 8, kWhite);
  p.line(70, 68, 84, 90, 8, kWhite);
  p.ring(40, 98, 12, 7, kWhite);
  p.ring(88, 98, 12, 7, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> grenadeIcon() {
  Painter p("GrenadeIcon", 128, 128);
  p.discGradient(62, 76, 32, {255, 255, 255, 255}, {200, 205, 200, 255});
  for (int i = -1; i <= 1; ++i) p.eraseLine(34, 76 + i * 14.0f, 90, 76 + i * 14.0f, 2.5f);
  // The grooves are cut before the cap is painted: this one starts at y 46 and the cap reaches
  // down to 48, so the cap closes the groove's upper end again.
  p.eraseLine(62, 46, 62, 106, 2.5f);
  p.box(50, 34, 24, 14, 3, kWhite);
  p.line(74, 38, 96, 58, 7, kWhite);
  p.ring(44, 30, 9, 4, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> flashIcon() {
  Painter p("FlashIcon", 128, 128);
  p.box(46, 44, 36, 62, 8, kWhite);
  p.box(50, 34, 28, 12, 3, kWhite);
  // The slots run from x 50 to 78 inside a body from 46 to 82, leaving 4 pixels of wall on either
  // side.
  p.eraseBox(50, 60, 28, 4, 2);
  p.eraseBox(50, 84, 28, 4, 2);
  p.line(78, 38, 92, 62, 6, kWhite);
  // The burst rays.
  for (auto [x0, y0, x1, y1] : {std::array{30.f, 30.f, 18.f, 18.f}, {98.f, 30.f, 110.f, 18.f}, {26.f, 70.f, 10.f, 70.f},
                                 {102.f, 70.f, 118.f, 70.f}, {64.f, 22.f, 64.f, 8.f}})
    p.line(x0, y0, x1, y1, 5, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> slotPlate(const char* name, int w, int h) {
  Painter p(name, w, h);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Margins are fixed in pixels and only the inner size follows w and h, so the narrow and wide
  // slots share one border. At 150 x 100 the accent strip runs from x 10 to 140 and y 91 to 94.
  p.boxGradient(2, 2, fw - 4, fh - 4, 10, {38, 46, 58, 130}, {12, 16, 22, 150});
  p.boxOutline(3, 3, fw - 6, fh - 6, 9, 2.5f, {230, 236, 242, 120});
  p.box(10, fh - 9, fw - 20, 3, 1.5f, {255, 210, 90, 150});
  return p.done();
}

std::shared_ptr<sf::Picture> chatIcon() {
  Painter p("ChatSp", 96, 96);
  p.box(10, 14, 76, 52, 16, kWhite);
  // The tail starts at y 60, inside the bubble that ends at 66, so no seam shows between the two.
  p.polygon({{26, 60}, {46, 60}, {22, 84}}, kWhite);
  for (int i = 0; i < 3; ++i) p.erase([i](float x, float y) { return std::hypot(x - (32 + i * 16.0f), y - 40) - 5; }, 20, 30, 76, 50);
  return p.done();
}

std::shared_ptr<sf::Picture> lookIcon() {
  Painter p("Lookicon", 128, 128);
  // An eye: lens-shaped outline from two arcs, iris and pupil.
  p.arc(64, 118, 70, 43, 137, 7, kWhite);
  p.arc(64, 10, 70, 223, 317, 7, kWhite);
  p.disc(64, 64, 18, kWhite);
  p.erase([](float x, float y) { return std::hypot(x - 64, y - 64) - 7; }, 50, 50, 78, 78);
  // The glint overlaps the pupil's rim, so it has to follow the erase or part of it would be cut
  // off.
  p.disc(70, 58, 3, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> knife() {
  Painter p("KNIFE", 240, 100);
  // A combat knife: a clip-point blade with a fuller, the guard and a ridged grip.
  p.polygon({{8, 52}, {40, 28}, {138, 26}, {138, 70}, {56, 70}}, {236, 239, 243, 255});
  p.line(52, 38, 132, 36, 3, {160, 166, 174, 255});
  // The guard covers x 136 to 150, hiding the blade's square end at 138; the grip then starts at
  // 148 on top of it.
  p.box(136, 16, 14, 66, 4, {130, 134, 140, 255});
  p.boxGradient(148, 30, 84, 36, 12, {96, 76, 56, 255}, {54, 42, 32, 255});
  for (int i = 0; i < 4; ++i) p.line(166 + i * 16.0f, 33, 166 + i * 16.0f, 63, 3, {30, 22, 16, 200});
  return p.done();
}

std::shared_ptr<sf::Picture> navigationCircle() {
  Painter p("navigationCircle", 256, 256);
  p.discGradient(128, 128, 124, {20, 26, 34, 60}, {10, 14, 20, 90});
  p.ring(128, 128, 122, 5, {240, 244, 248, 130});
  p.ring(128, 128, 100, 1.5f, {255, 255, 255, 45});
  for (int i = 0; i < 4; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 2;
    // u points outwards and v is u turned by a quarter, so one formula draws all four arrow heads.
    // For i = 0 the tip is at (238, 128) and the base corners at (222, 138) and (222, 118).
    const float ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
    const float tx = 128 + ux * 110, ty = 128 + uy * 110, bx = 128 + ux * 94, by = 128 + uy * 94;
    p.polygon({{tx, ty}, {bx + vx * 10, by + vy * 10}, {bx - vx * 10, by - vy * 10}}, {255, 255, 255, 150});
  }
  return p.done();
}

std::shared_ptr<sf::Picture> navigationSke() {
  Painter p("navigationSke", 128, 128);
  // A shadow painted first and set 4 pixels lower than the knob; its bottom, 68 + 60 = 128, just
  // meets the picture's edge.
  p.disc(64, 68, 60, {0, 0, 0, 50});
  p.discGradient(64, 64, 58, {246, 248, 252, 170}, {180, 188, 198, 150});
  p.ring(64, 64, 57, 3, {255, 255, 255, 220});
  p.ring(64, 64, 34, 2, {90, 100, 112, 90});
  return p.done();
}

std::shared_ptr<sf::Picture> hitDetector() {
  Painter p("hitDetectorTexture", 256, 62);
  // A red crescent bulging outwards (the top of the picture), fading at its tips.
  for (int x = 0; x < 256; ++x) {
    // t runs from about -1 at the left tip through 0 in the middle to 1. In the middle the band
    // starts at y 10, is 26 thick and has alpha 230; at t = 0.5 it starts at 15.5, is 20.5 thick
    // and has an alpha of about 172.
    const float t = (static_cast<float>(x) + 0.5f - 128) / 128;
    const float fade = std::clamp(1.0f - t * t, 0.0f, 1.0f);
    const float topY = 10 + 22 * t * t, thick = 22 * fade + 4;
    for (int y = 0; y < 62; ++y) {
      const float py = static_cast<float>(y) + 0.5f;
      // The smaller of the distances to the band's upper and lower edge, plus a half, gives the
      // same soft edge as fill. The pixel is blended directly because fill cannot vary the alpha
      // along x.
      const float cov = std::clamp(std::min(py - topY, topY + thick - py) + 0.5f, 0.0f, 1.0f);
      if (cov > 0) p.blend(x, y, {235, 30, 30, static_cast<std::uint8_t>(std::lround(230 * fade))}, cov);
    }
  }
  return p.done();
}

std::shared_ptr<sf::Picture> buyIcon() {
  Painter p("buyTexture", 96, 96);
  // A shopping cart.
  p.line(8, 18, 22, 18, 6, kWhite);
  p.line(22, 18, 34, 62, 6, kWhite);
  p.polygon({{26, 28}, {88, 28}, {80, 56}, {33, 56}}, kWhite);
  p.line(34, 62, 80, 62, 6, kWhite);
  p.disc(40, 78, 8, kWhite);
  p.disc(74, 78, 8, kWhite);
  return p.done();
}

std::shared_ptr<sf::Picture> roundBanner(bool teams) {
  // 520 x 57 at its canvas size, painted at twice that. The timer sits at x 262, team 1's
  // score at 163 and team 2's at 355 (the HUD's text positions relative to the banner).
  Painter p(teams ? "roundTexture" : "roundFFATexture", 1040, 114);
  const float s = 2;
  // Coordinates are written in canvas units and multiplied by s: the timer plate is 124 wide at
  // the top and 100 at the bottom, centred on 262, so its top edge runs from 400 to 648 in painted
  // pixels.
  p.polygon({{(262 - 62) * s, 0}, {(262 + 62) * s, 0}, {(262 + 50) * s, 50 * s}, {(262 - 50) * s, 50 * s}}, {12, 16, 22, 180});
  p.line((262 - 50) * s, 49 * s, (262 + 50) * s, 49 * s, 2 * s, {255, 255, 255, 110});
  // Without teams the score plates are left out but the size stays the same, so the timer keeps
  // its place in both banners.
  if (teams) {
    p.polygon({{(163 - 40) * s, 0}, {(163 + 36) * s, 0}, {(163 + 30) * s, 40 * s}, {(163 - 30) * s, 40 * s}}, {50, 110, 170, 200});
    p.polygon({{(355 - 36) * s, 0}, {(355 + 40) * s, 0}, {(355 + 30) * s, 40 * s}, {(355 - 30) * s, 40 * s}}, {230, 128, 10, 200});
    p.line((163 - 30) * s, 39 * s, (163 + 30) * s, 39 * s, 2 * s, {140, 200, 255, 220});
    p.line((355 - 30) * s, 39 * s, (355 + 30) * s, 39 * s, 2 * s, {255, 200, 120, 220});
  }
  return p.done();
}

std::shared_ptr<sf::Picture> bombBorder() {
  Painter p("BombBorder", 292, 16);
  p.box(1, 1, 290, 14, 5, {0, 0, 0, 110});
  p.boxOutline(1.5f, 1.5f, 289, 13, 5, 2, {255, 255, 255, 230});
  return p.done();
}

// Plain white lets the GUI colour alone decide the tint, as the death recap does when it draws its
// panel with whiteTexture in translucent black.
std::shared_ptr<sf::Picture> solid(const char* name) { return sf::Picture::make(name, 4, 4, {255, 255, 255, 255}); }

HudArt paintAll() {
  HudArt a;
  a.whiteTexture = solid("whiteTexture");
  a.Bomb = solid("Bomb");
  a.hitDetectorTexture = hitDetector();
  a.buyTexture = buyIcon();
  a.roundTexture = roundBanner(true);
  a.roundFFATexture = roundBanner(false);
  a.BombBorder = bombBorder();
  a.navigationCircle = navigationCircle();
  a.navigationButton = plate("navigationButton");
  a.navigationSke = navigationSke();
  a.gunFireIcon = fireIcon();
  a.gunReloadIcon = reloadIcon();
  a.gunAimIcon = aimIcon();
  a.jumpIcon = jumpIcon();
  a.crouchIcon = crouchIcon();
  a.C4Icon = c4Icon();
  a.C4IconBack = c4Back();
  a.DiffuseIcon = defuseIcon();
  a.GrenadeIcon = grenadeIcon();
  a.FlashIcon = flashIcon();
  a.Gun1 = slotPlate("Gun1", 150, 100);
  a.Gun2 = slotPlate("Gun2", 250, 100);
  a.Gun3 = slotPlate("Gun3", 150, 100);
  a.ChatSp = chatIcon();
  a.Lookicon = lookIcon();
  a.knife = knife();
  return a;
}

}  // namespace

// A function-local constant: initialised exactly once, thread-safely, on first use; the set
// and its pictures (pointers to const pixels) never change after that, so every device of the
// process shares them without any state one of them could alter.
const HudArt& sharedHudArt() {
  static const HudArt art = paintAll();
  return art;
}

// Returns a copy of the set, but not of the pictures: the pointers in it still lead to the shared
// ones.
HudArt paintHudArt() { return sharedHudArt(); }

std::shared_ptr<sf::Picture> paintWeaponPicture(const std::string& weaponName) {
  std::string n;
  // tolower is undefined for negative values, which a plain char may hold, hence the cast through
  // unsigned char.
  for (char c : weaponName) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return n.find(k) != std::string::npos; });
  };
  Painter p(weaponName, 240, 100);
  const Color32 metal{236, 238, 242, 255}, dark{150, 156, 164, 255};
  // Keys match anywhere in the lower-cased name, so FIVESEVEN is caught by five and TEC9 by tec.
  // Pistols are tested first and return at once; a name that fits here never reaches the long
  // guns.
  if (has({"glock", "usp", "deagle", "eagle", "pistol", "p228", "p250", "five", "elite", "dual", "tec"})) {
    p.box(70, 26, 120, 24, 4, metal);  // slide
    p.box(186, 32, 10, 12, 2, dark);
    p.polygon({{92, 48}, {130, 48}, {120, 92}, {84, 92}}, metal);  // grip
    p.ring(140, 58, 10, 4, metal);
    p.box(78, 22, 8, 6, 1, metal);
    return p.done();
  }
  // SG550 counts as a sniper rifle while SG552 matches none of the three lists and becomes a plain
  // rifle, as an unknown name does. The flags are independent: sniper changes the barrel and
  // sight, the other two what hangs below the receiver.
  const bool sniper = has({"awp", "scout", "sniper", "g3", "sg550", "ssg", "auto"});
  const bool shotgun = has({"m3", "xm", "nova", "shot", "spas", "1014"});
  const bool heavy = has({"m249", "m246", "negev", "machine"});
  // Receiver, barrel, stock, grip and magazine of a long gun.
  p.box(66, 30, 108, 30, 5, metal);
  p.line(170, 42, sniper ? 238 : 226, 42, sniper ? 8 : 10, metal);
  p.polygon({{4, 34}, {70, 32}, {70, 60}, {10, 74}}, metal);
  p.polygon({{88, 56}, {112, 56}, {102, 92}, {82, 92}}, metal);
  // A shotgun gets a pump under the barrel in place of a magazine, a heavy gun an ammunition box
  // and two crossed legs, and the rest a slanted magazine. If both flags are set, shotgun wins.
  if (shotgun) {
    p.box(170, 48, 46, 13, 4, dark);
  } else if (heavy) {
    p.box(112, 56, 44, 34, 5, dark);
    p.line(198, 48, 208, 78, 5, metal);
    p.line(208, 48, 198, 78, 5, metal);
  } else {
    p.polygon({{120, 56}, {142, 56}, {154, 94}, {134, 97}}, metal);
  }
  if (sniper) {
    p.box(92, 10, 70, 16, 7, metal);
    p.line(108, 24, 108, 32, 5, metal);
    p.line(146, 24, 146, 32, 5, metal);
  } else {
    p.box(116, 22, 26, 9, 3, metal);
  }
  return p.done();
}

sf::PictureRef sharedWeaponPicture(std::string_view weaponName) {
  // A function-local constant, as sharedHudArt: filled once, never changed afterwards.
  static const std::map<std::string, sf::PictureRef, std::less<>> pictures = [] {
    static constexpr const char* kNames[] = {"USP",  "P228", "FIVESEVEN", "DEAGLE", "TEC9",  "AK47",   "M4A1",  "SG552",
                                             "M249", "MAC10", "P90",      "MP5",    "AUG",   "M3",     "XM1014", "M4A4",
                                             "SG550", "AWP",  "FAMAS",    "KNIFE",  "GRENADE", "C4",   "SK"};
    std::map<std::string, sf::PictureRef, std::less<>> m;
    // All 23 pictures are painted on the first call, whichever name was asked for.
    for (const char* n : kNames) m.emplace(n, paintWeaponPicture(n));
    return m;
  }();
  // The lookup is exact and case-sensitive, so ak47 is not found although AK47 is. The std::less<>
  // comparator lets a string_view be searched for without building a string.
  const auto it = pictures.find(weaponName);
  return it == pictures.end() ? nullptr : it->second;
}

sf::PictureRef weaponPictureFor(sf::Assets& assets, const std::string& weaponName) {
  // The device's own picture comes first, so an asset of the same name overrides the painted one.
  if (assets.has(weaponName)) return assets.picture(weaponName);
  if (sf::PictureRef shared = sharedWeaponPicture(weaponName)) return shared;
  // Reached only for a name that is in neither place. The result goes into this device's assets
  // rather than the shared table, which stays unchanged; the picture carries weaponName as its own
  // name, the key the return below asks for.
  assets.add(paintWeaponPicture(weaponName));
  return assets.picture(weaponName);
}

}  // namespace sitefall::hud
