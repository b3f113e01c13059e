/*
 * Converts points between world, viewport and screen space for a camera, and picks cameras from a
 * device. Screen conversions map through the camera's rect to viewport space, and viewport
 * conversions use the view and projection matrices, rebuilt on each call from the current
 * transform and fields. Sizes and clip planes are clamped where a zero would break a division or
 * the projection.
 */
#include "platform/render/components.h"

#include <algorithm>

#include "platform/render/viewport.h"

namespace sf {

float Camera::aspect() const {
  const Screen& s = device().screen();
  const float w = static_cast<float>(std::max(1, s.width())) * std::max(rect.width, 1e-4f);
  const float h = static_cast<float>(std::max(1, s.height())) * std::max(rect.height, 1e-4f);
  return w / h;
}

Mat4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  return Mat4::trs(t.position(), t.rotation(), Vec3::one()).inverse();
}

Mat4 Camera::projectionMatrix() const {
  const float fov = std::clamp(fieldOfView, 1e-2f, 179.0f);
  const float n = std::max(nearClipPlane, 1e-4f);
  const float f = std::max(farClipPlane, n * 1.001f);
  return Mat4::perspective(fov, aspect(), n, f);
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  return projectToViewport(worldToCameraMatrix(), projectionMatrix(), world);
}

Vec3 Camera::viewportToWorldPoint(Vec3 viewport) const {
  return unprojectFromViewport(worldToCameraMatrix(), projectionMatrix(), viewport);
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const Vec3 v = worldToViewportPoint(world);
  const Screen& s = device().screen();
  const float sw = static_cast<float>(s.width()), sh = static_cast<float>(s.height());
  // With rect.x and rect.width both 0.5 on a 1920-wide screen, viewport x 0.5 gives 0.75 * 1920 =
  // 1440. screenToWorldPoint() undoes this in reverse order.
  return {(rect.x + v.x * rect.width) * sw, (rect.y + v.y * rect.height) * sh, v.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  const Screen& s = device().screen();
  const float sw = static_cast<float>(std::max(1, s.width())), sh = static_cast<float>(std::max(1, s.height()));
  const float vx = (screen.x / sw - rect.x) / std::max(rect.width, 1e-4f);
  const float vy = (screen.y / sh - rect.y) / std::max(rect.height, 1e-4f);
  return viewportToWorldPoint({vx, vy, screen.z});
}

// Unprojects two depths one unit apart and takes the direction between them. The near plane is
// clamped as in projectionMatrix(), so the ray starts on the plane actually used.
CameraRay Camera::viewportPointToRay(Vec2 viewport) const {
  const Vec3 a = viewportToWorldPoint({viewport.x, viewport.y, std::max(nearClipPlane, 1e-4f)});
  const Vec3 b = viewportToWorldPoint({viewport.x, viewport.y, std::max(nearClipPlane, 1e-4f) + 1.0f});
  return {a, (b - a).normalized()};
}

CameraRay Camera::screenPointToRay(Vec2 screen) const {
  const Screen& s = device().screen();
  const float sw = static_cast<float>(std::max(1, s.width())), sh = static_cast<float>(std::max(1, s.height()));
  return viewportPointToRay({(screen.x / sw - rect.x) / std::max(rect.width, 1e-4f),
                             (screen.y / sh - rect.y) / std::max(rect.height, 1e-4f)});
}

Camera* Camera::main(const Device& device) {
  for (Camera* c : device.findObjectsOfType<Camera>())
    if (c->isActive() && c->compareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras(const Device& device) {
  std::vector<Camera*> out;
  for (Camera* c : device.findObjectsOfType<Camera>())
    if (c->isActive()) out.push_back(c);
  // A stable sort keeps cameras of equal depth in the order the device listed them.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

}  // namespace sf
