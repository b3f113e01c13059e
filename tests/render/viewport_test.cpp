/*
 * Checks the path from device pixels to a camera's view: a resolution is normalised to logical
 * pixels, the logical picture is fitted into a window, and world points are projected to viewport
 * and screen points and back. The first two tests call free functions with hand-worked numbers.
 * The camera tests share a fixture with a 1000x500 screen and a 90 degree field of view, so their
 * expected values follow from an aspect of 2 and a tangent of 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/render/components.h"
#include "platform/render/viewport.h"

namespace sf {
namespace {

TEST(LogicalResolution, LongerSideIs1000AndShorterIsTruncated) {
  struct Case {
    int w, h, ew, eh;
  };
  // 1280x720 gives 720 * 1000 / 1280 = 562.5, so 562. Smaller screens are scaled up to 1000 too,
  // and 0x0 and -5x300 fall back to 1000x562.
  const Case cases[] = {
      {1920, 1080, 1000, 562}, {1080, 1920, 562, 1000}, {700, 700, 1000, 1000}, {1280, 720, 1000, 562},
      {2560, 1080, 1000, 421},  // 421.875 truncates
      {2340, 1080, 1000, 461},  // 461.538...
      {1000, 562, 1000, 562},  {0, 0, 1000, 562},     {-5, 300, 1000, 562},
  };
  for (const Case& c : cases) {
    const IntSize r = logicalResolution(c.w, c.h);
    EXPECT_EQ(r, (IntSize{c.ew, c.eh})) << c.w << "x" << c.h;
  }
}

TEST(Letterbox, ScalesUniformlyAndCentres) {
  // Wider window: bars left and right.
  const Letterbox wide = fitLetterbox({1000, 562}, {2000, 562});
  // The smaller of 2000/1000 and 562/562 sets the scale, so the 1000 spare pixels split into 500
  // on each side.
  EXPECT_FLOAT_EQ(wide.scale, 1.0f);
  EXPECT_FLOAT_EQ(wide.x, 500.0f);
  EXPECT_FLOAT_EQ(wide.y, 0.0f);
  // Square window: bars top and bottom, aspect kept.
  const Letterbox square = fitLetterbox({1000, 562}, {1000, 1000});
  EXPECT_FLOAT_EQ(square.width / square.height, 1000.0f / 562.0f);
  EXPECT_FLOAT_EQ(square.y, (1000.0f - 562.0f) / 2);
  // Window pixels (top-left origin) to logical pixels (bottom-left origin).
  const Vec2 centre = square.windowToLogical({500, 500}, {1000, 562});
  // Window row 500 is 281 below the picture's top edge at 219, and 562 - 281 is 281 again. The
  // centre therefore looks right even without the vertical flip; the corner checked next does not.
  EXPECT_NEAR(centre.x, 500, 1e-3);
  EXPECT_NEAR(centre.y, 281, 1e-3);
  const Vec2 topLeft = square.windowToLogical({0, square.y}, {1000, 562});
  EXPECT_NEAR(topLeft.x, 0, 1e-3);
  EXPECT_NEAR(topLeft.y, 562, 1e-3);
  // Twice the size: logical pixels double.
  const Letterbox big = fitLetterbox({1000, 562}, {2000, 1124});
  // Row 1024 is 512 logical rows from the top at scale 2, which leaves 562 - 512 = 50 from the
  // bottom.
  const Vec2 p = big.windowToLogical({200, 1124 - 100}, {1000, 562});
  EXPECT_NEAR(p.x, 100, 1e-3);
  EXPECT_NEAR(p.y, 50, 1e-3);
  const Vec2 back = big.logicalToWindow(p, {1000, 562});
  EXPECT_NEAR(back.x, 200, 1e-3);
  EXPECT_NEAR(back.y, 1024, 1e-3);
}

class CameraProjection : public ::testing::Test {
 protected:
  // Must stay declared before device, whose initialiser calls it; members are built in declaration
  // order.
  Harness harness;
  Device& device = harness.addDevice();
  Camera* camera = nullptr;
  void SetUp() override {
    device.screen().setResolution(1000, 500, false);
    GameObject& o = device.createObject("Cam");
    camera = &o.addComponent<Camera>();
    camera->fieldOfView = 90;  // tan(45) = 1 keeps the arithmetic exact
  }
};

TEST_F(CameraProjection, ViewportPointsOfKnownDirections) {
  camera->transform().setPosition({1, 2, 3});
  const float d = 10;
  struct Case {
    Vec3 offset;
    Vec3 expected;
  };
  // Aspect 2: the right edge at x = d * tan(45) * 2, the top edge at y = d * tan(45).
  const Case cases[] = {
      {{0, 0, d}, {0.5f, 0.5f, d}},    {{0, d, d}, {0.5f, 1.0f, d}},      {{0, -d, d}, {0.5f, 0.0f, d}},
      {{2 * d, 0, d}, {1.0f, 0.5f, d}}, {{-d, 0, d}, {0.25f, 0.5f, d}},   {{0, 0, -d}, {0.5f, 0.5f, -d}},
  };
  // At depth 10 the half width is 20, so an offset of -10 lands at 0.5 - 0.5 * 10 / 20 = 0.25. z
  // is the signed depth, so a point behind the camera comes back with -10.
  for (const Case& c : cases) {
    const Vec3 v = camera->worldToViewportPoint(Vec3{1, 2, 3} + c.offset);
    EXPECT_NEAR(v.x, c.expected.x, 1e-4) << toString(c.offset);
    EXPECT_NEAR(v.y, c.expected.y, 1e-4) << toString(c.offset);
    EXPECT_NEAR(v.z, c.expected.z, 1e-4) << toString(c.offset);
  }
}

TEST_F(CameraProjection, FollowsTheCameraRotationAndRoundTrips) {
  // Turned 90 degrees about y: forward is +x, right is -z.
  camera->transform().setEulerAngles({0, 90, 0});
  const Vec3 ahead = camera->worldToViewportPoint({5, 0, 0});
  EXPECT_NEAR(ahead.x, 0.5f, 1e-4);
  EXPECT_NEAR(ahead.z, 5.0f, 1e-4);
  // Five to the right at depth 5 is half of the half width 10, which puts it near 0.75.
  const Vec3 right = camera->worldToViewportPoint({5, 0, -5});
  EXPECT_GT(right.x, 0.5f);
  // Pitched down 30 degrees: the point straight ahead and down shows above the centre's ground point.
  camera->transform().setEulerAngles({30, 20, 0});
  camera->transform().setPosition({-3, 4, 7});
  for (Vec3 v : {Vec3{0.1f, 0.9f, 2}, Vec3{0.5f, 0.5f, 30}, Vec3{0.95f, 0.05f, 0.5f}}) {
    const Vec3 w = camera->viewportToWorldPoint(v);
    const Vec3 back = camera->worldToViewportPoint(w);
    EXPECT_NEAR(back.x, v.x, 1e-3);
    EXPECT_NEAR(back.y, v.y, 1e-3);
    EXPECT_NEAR(back.z, v.z, 1e-3);
  }
  // Screen points are logical pixels from the bottom-left.
  const Vec3 s = camera->worldToScreenPoint(camera->viewportToWorldPoint({0.25f, 0.75f, 3}));
  // 0.25 * 1000 and 0.75 * 500; depth 3 does not affect either.
  EXPECT_NEAR(s.x, 250, 1e-2);
  EXPECT_NEAR(s.y, 375, 1e-2);
  const CameraRay ray = camera->screenPointToRay({500, 250});
  EXPECT_NEAR(Vec3::dot(ray.direction, camera->transform().forward()), 1.0f, 1e-4);
}

TEST_F(CameraProjection, MainCameraIsTheActiveTaggedOne) {
  EXPECT_EQ(Camera::main(device), nullptr);
  camera->gameObject().setTag("MainCamera");
  EXPECT_EQ(Camera::main(device), camera);
  camera->setEnabled(false);
  EXPECT_EQ(Camera::main(device), nullptr);
  // Enabled again so that only the inactive object can explain the next null.
  camera->setEnabled(true);
  camera->gameObject().setActive(false);
  EXPECT_EQ(Camera::main(device), nullptr);
}

}  // namespace
}  // namespace sf
