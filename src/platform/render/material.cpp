/*
 * Paints the procedural surface patterns into pictures on the CPU. generatePatternPicture walks
 * the pixels, asks sample for a colour at each pixel centre and stores it as opaque 8-bit RGBA.
 * sample builds its patterns from cell arithmetic on u and v plus noise, which rests on an integer
 * hash with fixed seeds, so there is no shared state and the same pattern and size give the same
 * pixels. Changing a seed or a hash constant changes the look of what uses it.
 */
#include "platform/render/material.h"

#include <algorithm>
#include <cmath>

namespace sf {

// The switch has no default, so a compiler can warn when a new enumerator lacks a name. A value
// outside the enum falls through to "?".
const char* patternName(Pattern p) {
  switch (p) {
    case Pattern::None: return "none";
    case Pattern::Checker: return "checker";
    case Pattern::Planks: return "planks";
    case Pattern::Metal: return "metal";
    case Pattern::Concrete: return "concrete";
    case Pattern::Water: return "water";
    case Pattern::Bricks: return "bricks";
    case Pattern::Tiles: return "tiles";
    case Pattern::Grass: return "grass";
    case Pattern::Sand: return "sand";
    case Pattern::Camo: return "camo";
  }
  return "?";
}

namespace {

// Unsigned arithmetic wraps by definition, so the overflow in these products is harmless and gives
// the same result on each platform.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
// Keeps the low 24 bits, which a float holds exactly, and divides by the largest such value, so
// the result covers 0 to 1 with both ends included.
float hash01(int x, int y, std::uint32_t seed) {
  return static_cast<float>(hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) & 0xffffffu) /
         16777215.0f;
}

// Value noise that tiles with `period` cells across the unit square.
float valueNoise(float u, float v, int period, std::uint32_t seed) {
  const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  // The second modulo brings negative cells into range. With period 4, cell -1 becomes 3 and cell
  // 4 becomes 0, so the last column blends into the first and the noise tiles.
  auto wrap = [period](int i) { return ((i % period) + period) % period; };
  const float a = hash01(wrap(x0), wrap(y0), seed), b = hash01(wrap(x0 + 1), wrap(y0), seed);
  const float c = hash01(wrap(x0), wrap(y0 + 1), seed), d = hash01(wrap(x0 + 1), wrap(y0 + 1), seed);
  // Smoothstep weights have zero slope at the cell borders, which hides the creases that plain
  // linear blending would show.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
// Sums octaves that each double the cell count and halve the weight. Doubling a whole period keeps
// it whole, so the sum still tiles. Four octaves weigh 0.9375 together, and dividing by that
// restores the 0 to 1 range.
float fbm(float u, float v, int period, std::uint32_t seed, int octaves = 4) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * valueNoise(u, v, period << o, seed + static_cast<std::uint32_t>(o));
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

// Floor rather than truncation keeps the result non-negative: -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }

struct Rgb {
  float r, g, b;
};
Rgb grey(float v) { return {v, v, v}; }
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb sample(Pattern p, float u, float v) {
  switch (p) {
    case Pattern::None: return grey(1);
    case Pattern::Checker: {
      // At u 0.75 and v 0.25 the cell sum is 1 + 0, which is odd, so the darker tone is used.
      const bool odd = (static_cast<int>(std::floor(u * 2)) + static_cast<int>(std::floor(v * 2))) % 2 != 0;
      return grey((odd ? 0.62f : 1.0f) - 0.05f * fbm(u, v, 8, 3));
    }
    case Pattern::Planks: {
      const int boards = 4;
      const float row = v * boards;
      const int board = static_cast<int>(std::floor(row));
      const float across = fract(row);
      // Slides each board by its own hashed amount, so the end joints of neighbouring boards do
      // not line up.
      const float shift = hash01(board, 7, 11);
      const float along = fract(u + shift);
      const float seam = (across < 0.04f || across > 0.96f || along < 0.008f) ? 0.55f : 1.0f;
      const float grain = 0.5f + 0.5f * std::sin((across * 9.0f + fbm(along, across, 4, 5 + static_cast<std::uint32_t>(board)) * 6.0f) * 3.0f);
      const float tone = 0.78f + 0.22f * hash01(board, 3, 17);
      return grey(seam * tone * (0.82f + 0.18f * grain));
    }
    case Pattern::Metal: {
      const float brushed = 0.9f + 0.1f * valueNoise(u * 0.05f, v, 128, 21);
      const float pu = fract(u * 2), pv = fract(v * 2);
      const bool seam = pu < 0.012f || pv < 0.012f;
      // Folding each panel about its middle lets one test place rivets in all four corners,
      // centred 0.05 from both edges with radius 0.02, the square root of 0.0004.
      const float du = std::min(pu, 1 - pu) - 0.05f, dv = std::min(pv, 1 - pv) - 0.05f;
      const bool rivet = du * du + dv * dv < 0.0004f;
      float g = brushed * (0.86f + 0.14f * fbm(u, v, 4, 23));
      if (seam) g *= 0.6f;
      if (rivet) g *= 1.15f;
      return grey(std::min(g, 1.0f));
    }
    case Pattern::Concrete: {
      float g = 0.78f + 0.22f * fbm(u, v, 8, 31, 5);
      // Hashes a fixed 256 x 256 grid, darkening about 3 in 100 cells. In a 512 pixel picture each
      // speck is therefore 2 pixels wide.
      if (hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), 37) > 0.97f) g *= 0.8f;
      const float ju = fract(u), jv = fract(v);
      if (ju < 0.006f || jv < 0.006f) g *= 0.82f;
      return grey(g);
    }
    case Pattern::Water: {
      const float n = fbm(u, v, 4, 41, 4);
      // Six whole waves over v, bent by tiling noise, so the ripples meet at the tile edge.
      const float ripple = 0.5f + 0.5f * std::sin((v + n * 0.6f) * 2.0f * mathf::kPi * 6.0f);
      return mix(Rgb{0.75f, 0.86f, 0.95f}, Rgb{1.0f, 1.0f, 1.0f}, ripple * 0.6f + n * 0.4f);
    }
    case Pattern::Bricks: {
      const int rows = 8;
      const float row = v * rows;
      const int r = static_cast<int>(std::floor(row));
      const float fu = fract(u * 4 + (r % 2 ? 0.5f : 0.0f));
      const float fv = fract(row);
      const bool mortar = fv < 0.1f || fu < 0.05f;
      if (mortar) return grey(0.85f);
      // Odd courses are shifted by half a brick, so the brick cut by the tile edge is number 0 on
      // the left and 4 on the right. The mask below maps 4 back to 0, which gives both halves the
      // same tone.
      const int brick = static_cast<int>(std::floor(u * 4 + (r % 2 ? 0.5f : 0.0f)));
      const float tone = 0.72f + 0.2f * hash01(brick & 3, r, 43) + 0.08f * fbm(u, v, 16, 47);
      return {tone, tone * 0.62f, tone * 0.5f};
    }
    case Pattern::Tiles: {
      const float fu = fract(u * 4), fv = fract(v * 4);
      if (fu < 0.04f || fv < 0.04f) return grey(0.6f);
      const int tu = static_cast<int>(std::floor(u * 4)), tv = static_cast<int>(std::floor(v * 4));
      return grey(0.88f + 0.08f * hash01(tu, tv, 53) + 0.04f * fbm(u, v, 8, 59));
    }
    case Pattern::Grass: {
      const float n = fbm(u, v, 8, 61, 5);
      const float blades = hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), 67);
      const float g = 0.7f + 0.2f * n + 0.1f * blades;
      return {g * 0.95f, g, g * 0.85f};
    }
    case Pattern::Sand: {
      const float dunes = 0.5f + 0.5f * std::sin((u + fbm(u, v, 2, 71) * 0.8f) * 2.0f * mathf::kPi * 3.0f);
      const float grains = hash01(static_cast<int>(u * 256), static_cast<int>(v * 256), 73);
      return grey(0.85f + 0.08f * dunes + 0.07f * grains);
    }
    case Pattern::Camo: {
      const float a = fbm(u, v, 4, 79, 3), b = fbm(u, v, 4, 83, 3);
      // The order matters: where both noise fields pass their thresholds, this colour covers the
      // next one.
      if (a > 0.58f) return {0.45f, 0.42f, 0.33f};
      if (b > 0.56f) return {0.62f, 0.66f, 0.52f};
      return {0.85f, 0.86f, 0.78f};
    }
  }
  return grey(1);
}

}  // namespace

std::shared_ptr<Picture> generatePatternPicture(Pattern p, int size) {
  size = std::clamp(size, 4, 2048);
  auto pic = Picture::make(std::string("pattern:") + patternName(p), size, size, Color32{255, 255, 255, 255});
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sampling at pixel centres keeps u and v strictly between 0 and 1. For size 4 they run from
      // 0.125 to 0.875.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
      const Rgb c = sample(p, u, v);
      // Adding 0.5 before the cast rounds to nearest, so 0.5 becomes 128. The clamp comes first
      // because converting an out-of-range float to a byte is undefined.
      auto byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
      const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4;
      pic->rgba[o] = byte(c.r);
      pic->rgba[o + 1] = byte(c.g);
      pic->rgba[o + 2] = byte(c.b);
      pic->rgba[o + 3] = 255;
    }
  }
  return pic;
}

}  // namespace sf
