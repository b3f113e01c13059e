// The GL backend's frame paths: the 3D view drawn straight into the composite, or into a separate
// view first (motion blur, a scaled view, multisampling) and then through the post pass. Each
// path must show the nearer of two boxes, the sky everywhere else and the white-out over the
// whole view; a frame must look the same whatever frames and paths came before it (targets
// made and dropped, no colour clear under the sky); the draw lists put untextured and textured
// commands over it. Frames are recorded on a headless device and replayed into real GL
// renderers (Mesa's software renderer under a virtual X server).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/draw/draw_list.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render.h"
#include "platform/window/sdl_window.h"

namespace sf {
namespace {

constexpr int kW = 320, kH = 180;

// A red box in front of a blue one, straight ahead of a camera that sees the sky above them.
struct TwoBoxes {
  Harness harness;
  Device& device = harness.addDevice();
  RenderSystem& render = device.addSystem<RenderSystem>(device);
  GameObject* near = nullptr;

  TwoBoxes() {
    device.screen().setResolution(kW, kH, false);
    GameObject& cam = device.createObject("Cam");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    cam.transform().setPosition({0, 0, -6});
    near = &box("Near", {0, 0, 0}, {2, 2, 2}, Color(1, 0, 0));
    box("Far", {0, 0, 6}, {12, 4, 1}, Color(0, 0, 1));
  }
  GameObject& box(const std::string& name, Vec3 pos, Vec3 size, Color c) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(pos);
    o.transform().setLocalScale(size);
    Material m = Material::colored(c);
    m.unlit = true;
    o.addComponent<MeshRenderer>(PrimitiveType::Box, m);
    return o;
  }
  RenderFrame frame() {
    device.frame(1.0 / 60.0);
    return render.recording()->lastFrame();
  }
};

struct Path {
  const char* what;
  std::function<void(RenderFrame&)> set;
};

const Path kPaths[] = {
    {"straight into the composite", [](RenderFrame&) {}},
    {"motion blur", [](RenderFrame& f) { f.motionBlur = 0.6f; }},
    {"a view at half the pixels", [](RenderFrame& f) {
       f.renderWidth = f.outputWidth / 2;
       f.renderHeight = f.outputHeight / 2;
     }},
    {"multisampled", [](RenderFrame& f) { f.antiAliasing = 4; }},
};

constexpr std::pair<int, int> kCorners[] = {{1, 1}, {kW - 2, 1}, {1, kH - 2}, {kW - 2, kH - 2}};

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

bool similar(Color32 a, Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult everyPixelIs(const Picture& p, Color32 c, int tolerance) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (!similar(p.pixel(x, y), c, tolerance))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p.pixel(x, y).r) << ","
                                             << int(p.pixel(x, y).g) << "," << int(p.pixel(x, y).b);
  return ::testing::AssertionSuccess();
}

class GlFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) {
      if (!haveXvfb()) GTEST_SKIP() << "no display and xvfb-run is not installed";
      // Run the tests again inside a virtual X server. Mesa keeps allocations until exit.
      const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
      const std::string filter = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      const std::string cmd = "xvfb-run -a -s '-screen 0 640x480x24' env ASAN_OPTIONS=detect_leaks=0 '" + self +
                              "' --gtest_filter=GlFrame." + filter + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "failed under Xvfb: " << cmd;
      ranInside_ = true;
      return;
    }
    WindowConfig wc;
    wc.width = kW;
    wc.height = kH;
    wc.hidden = true;
    window_ = std::make_unique<SdlWindow>(windowDevice_, wc);
    ASSERT_TRUE(window_->ok()) << window_->error();
  }

  std::unique_ptr<GlRenderer> renderer() {
    std::string error;
    auto gl = GlRenderer::create(window_->glSurface(), windowDevice_.log(), &error);
    EXPECT_TRUE(gl) << error;
    return gl;
  }
  Picture capture(const std::vector<RenderFrame>& frames, const OverlayFrame& overlay = {}) {
    auto gl = renderer();
    Picture pic;
    if (!gl) return pic;
    for (const RenderFrame& f : frames) {
      gl->renderScene(f);
      gl->renderOverlayAndPresent(overlay);
    }
    EXPECT_TRUE(gl->capture(pic));
    return pic;
  }

  bool ranInside_ = false;  // the test ran in a virtual X server's process; nothing to do here
  Device windowDevice_;
  std::unique_ptr<SdlWindow> window_;
};

TEST_F(GlFrame, EveryPathShowsTheNearerBoxTheSkyAndTheWhiteOutOverTheWholeView) {
  if (ranInside_) return;
  TwoBoxes scene;
  const RenderFrame plain = scene.frame();
  const Picture reference = capture({plain});
  ASSERT_EQ(reference.width, kW);
  for (const auto& [x, y] : kCorners)
    ASSERT_FALSE(similar(reference.pixel(x, y), Color32{0, 0, 0, 255}, 20)) << "no sky at " << x << "," << y;
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.what);
    RenderFrame f = plain;
    path.set(f);
    const Picture pic = capture({f});
    ASSERT_EQ(pic.width, kW);
    ASSERT_EQ(pic.height, kH);
    EXPECT_TRUE(similar(pic.pixel(kW / 2, kH / 2), Color32{255, 0, 0, 255}, 12)) << "the near box is not in front";
    EXPECT_TRUE(similar(pic.pixel(kW / 2 + 50, kH / 2), Color32{0, 0, 255, 255}, 12)) << "the far box is not beside it";
    // The sky fills the corners: every pixel of the view was drawn.
    for (const auto& [x, y] : kCorners)
      EXPECT_TRUE(similar(pic.pixel(x, y), reference.pixel(x, y), 6)) << "corner " << x << "," << y;

    f.whiteOut = 1;
    f.whiteOutColor = Color(0, 1, 0);
    EXPECT_TRUE(everyPixelIs(capture({f}), Color32{0, 255, 0, 255}, 2)) << "the white-out does not cover the view";
  }
}

TEST_F(GlFrame, AFrameLooksTheSameWhateverFramesAndPathsCameBefore) {
  if (ranInside_) return;
  TwoBoxes scene;
  std::vector<RenderFrame> frames;
  // Every path in turn, the near box moving each frame, and last a plain frame where it stood
  // aside: sky and far box show where the earlier frames had the near box.
  for (int i = 0; i < 2; ++i)
    for (const Path& path : kPaths) {
      scene.near->transform().setPosition({static_cast<float>(frames.size()) * 0.4f, 1.5f, 0});
      RenderFrame f = scene.frame();
      path.set(f);
      frames.push_back(f);
    }
  scene.near->transform().setPosition({-9, 0, 0});
  frames.push_back(scene.frame());
  const Picture warmed = capture(frames);
  const Picture fresh = capture({frames.back()});
  ASSERT_EQ(warmed.width, kW);
  EXPECT_TRUE(warmed.rgba == fresh.rgba) << "the frame kept something of earlier frames";
  EXPECT_TRUE(similar(fresh.pixel(kW / 2, kH / 2), Color32{0, 0, 255, 255}, 12));
}

TEST_F(GlFrame, DrawListsPutUntexturedAndTexturedCommandsOverTheView) {
  if (ranInside_) return;
  TwoBoxes scene;
  const RenderFrame f = scene.frame();
  const Picture under = capture({f});
  draw::DrawList list;
  list.clear(kW, kH);
  // Left half: half-transparent green without a picture; right half: an opaque magenta picture.
  list.begin(draw::CommandKind::Quad, nullptr, list.screen());
  list.pushQuad(Rect{0, 0, kW / 2.0f, kH}, Rect{0, 0, 1, 1}, Color(0, 1, 0, 0.5f));
  auto magenta = Picture::make("magenta", 2, 2, Color32{255, 0, 255, 255});
  list.begin(draw::CommandKind::Quad, magenta, list.screen());
  list.pushQuad(Rect{kW / 2.0f, 0, kW / 2.0f, kH}, Rect{0, 0, 1, 1}, Color::white());
  OverlayFrame o;
  o.lists.push_back(&list);
  const Picture pic = capture({f}, o);
  ASSERT_EQ(pic.width, kW);
  for (const auto& [x, y] : {std::pair{4, 4}, std::pair{kW / 2 - 2, kH / 2}, std::pair{40, kH - 3}}) {
    const Color32 u = under.pixel(x, y);
    const Color32 want{static_cast<std::uint8_t>(u.r / 2), static_cast<std::uint8_t>((u.g + 255) / 2),
                       static_cast<std::uint8_t>(u.b / 2), 255};
    EXPECT_TRUE(similar(pic.pixel(x, y), want, 3)) << "untextured at " << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{kW / 2 + 2, 4}, std::pair{kW - 3, kH / 2}, std::pair{kW * 3 / 4, kH - 3}})
    EXPECT_TRUE(similar(pic.pixel(x, y), Color32{255, 0, 255, 255}, 2)) << "textured at " << x << "," << y;
}

}  // namespace
}  // namespace sf
