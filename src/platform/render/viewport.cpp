/*
 * Sizes the logical picture, fits it into a window and converts points between window, logical
 * picture, viewport and world. A screen size gives the logical size, fitLetterbox turns that and
 * the window size into a Letterbox, and its two methods convert points with it. They need the same
 * logical size that the box was fitted with, because the box doesn't store it. The projection pair
 * works from the matrices alone and uses no letterbox.
 */
#include "platform/render/viewport.h"

#include <algorithm>

namespace sf {

IntSize logicalResolution(int width, int height) {
  if (width < 1 || height < 1) return {1000, 562};
  if (width == height) return {1000, 1000};
  const double longer = std::max(width, height), shorter = std::min(width, height);
  // The cast cuts the fraction off: 1280 x 720 gives 562.5, so the result is 1000 x 562.
  const int s = static_cast<int>(shorter / longer * 1000.0);
  return width > height ? IntSize{1000, s} : IntSize{s, 1000};
}

Letterbox fitLetterbox(IntSize logical, IntSize window) {
  Letterbox b;
  // An empty size on either side returns the default box with scale 1 and zero width and height,
  // which avoids a division by zero.
  if (logical.width < 1 || logical.height < 1 || window.width < 1 || window.height < 1) return b;
  const float sx = static_cast<float>(window.width) / static_cast<float>(logical.width);
  const float sy = static_cast<float>(window.height) / static_cast<float>(logical.height);
  // The smaller ratio keeps both sides inside the window. Logical 1000 x 500 in a 2000 x 1200
  // window has ratios 2 and 2.4, so the scale is 2, the image is 2000 x 1000 and y is 100.
  b.scale = std::min(sx, sy);
  b.width = static_cast<float>(logical.width) * b.scale;
  b.height = static_cast<float>(logical.height) * b.scale;
  b.x = (static_cast<float>(window.width) - b.width) * 0.5f;
  b.y = (static_cast<float>(window.height) - b.height) * 0.5f;
  return b;
}

Vec2 Letterbox::windowToLogical(Vec2 p, IntSize logical) const {
  const float s = scale > 0 ? scale : 1.0f;
  const float lx = (p.x - x) / s;
  const float ly = (p.y - y) / s;
  // The subtraction flips y from top-down to bottom-up. With the box above, window point (500,
  // 300) becomes (250, 100) and then (250, 400).
  return {lx, static_cast<float>(logical.height) - ly};
}

Vec2 Letterbox::logicalToWindow(Vec2 p, IntSize logical) const {
  return {x + p.x * scale, y + (static_cast<float>(logical.height) - p.y) * scale};
}

Vec3 projectToViewport(const Mat4& worldToCamera, const Mat4& projection, Vec3 world) {
  const Vec3 cam = worldToCamera.transformPoint(world);
  const Vec4 clip = projection * Vec4{cam.x, cam.y, cam.z, 1.0f};
  // A negative w keeps its sign, so a point behind a perspective camera still yields an x and y;
  // the returned depth is what tells it apart.
  const float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, cam.z};
}

Vec3 unprojectFromViewport(const Mat4& worldToCamera, const Mat4& projection, Vec3 viewport) {
  const Mat4 invProj = projection.inverse();
  const float nx = viewport.x * 2.0f - 1.0f, ny = viewport.y * 2.0f - 1.0f;
  // Clip depths -1 and 1 are the near and far ends of the line of sight, both taken back to camera
  // space.
  const Vec4 n = invProj * Vec4{nx, ny, -1.0f, 1.0f};
  const Vec4 f = invProj * Vec4{nx, ny, 1.0f, 1.0f};
  const Vec3 pn{n.x / n.w, n.y / n.w, n.z / n.w};
  const Vec3 pf{f.x / f.w, f.y / f.w, f.z / f.w};
  // Along the line through the near and far points, to the requested camera-space depth.
  const float dz = pf.z - pn.z;
  // With near depth 1, far depth 101 and a requested depth of 26, t is 0.25. Depths outside that
  // span extrapolate along the same line, and a line with no depth range gives its near point.
  const float t = std::fabs(dz) > 1e-12f ? (viewport.z - pn.z) / dz : 0.0f;
  const Vec3 cam = pn + (pf - pn) * t;
  return worldToCamera.inverse().transformPoint(cam);
}

}  // namespace sf
