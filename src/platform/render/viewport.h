#pragma once
// Pure screen and projection arithmetic shared by the renderer, the window and tests.

#include "platform/math/math.h"

namespace sf {

struct IntSize {
  int width = 0, height = 0;
  bool operator==(const IntSize&) const = default;
};

// The game's logical resolution for a screen of w x h pixels: the longer side becomes 1000,
// the shorter side shorter / longer * 1000, computed in floating point and truncated;
// a square screen becomes 1000 x 1000. Sizes below 1 give 1000 x 562 (landscape default).
IntSize logicalResolution(int width, int height);

// Where a logical image of size `logical` lands in a window of size `window`: scaled by one
// factor (no distortion), centred, bars on the remaining sides. Window pixels, origin top-left.
struct Letterbox {
  float x = 0, y = 0, width = 0, height = 0;
  float scale = 1;
  // Window pixel (top-left origin) to logical pixel (bottom-left origin); points in the bars map
  // outside 0..size.
  Vec2 windowToLogical(Vec2 windowPixel, IntSize logical) const;
  Vec2 logicalToWindow(Vec2 logicalPixel, IntSize logical) const;
};
Letterbox fitLetterbox(IntSize logical, IntSize window);

// Viewport point of a world point for a camera with the given world-to-camera matrix and
// projection: x, y in 0..1 from the bottom-left, z the camera-space depth (world units).
Vec3 projectToViewport(const Mat4& worldToCamera, const Mat4& projection, Vec3 world);
// The inverse: the world point at viewport (x, y) and depth z in front of the camera.
Vec3 unprojectFromViewport(const Mat4& worldToCamera, const Mat4& projection, Vec3 viewport);

}  // namespace sf
