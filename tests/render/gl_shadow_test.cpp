// The GL backend keeps the sun's shadow map while neither its box nor any caster moved: whatever
// happened in earlier frames, a frame must look exactly as it does from a renderer that never
// saw them. Frames are recorded on a headless device and replayed
// into real GL renderers (Mesa's software renderer under a virtual X server).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render.h"
#include "platform/window/sdl_window.h"

namespace sf {
namespace {

// A courtyard seen from above at an angle, lit by a low sun: a floor that takes shadows, a
// wall that stays, and a crate the cases move.
struct Courtyard {
  Harness harness;
  Device& device = harness.addDevice();
  RenderSystem& render = device.addSystem<RenderSystem>(device);
  GameObject* camera = nullptr;
  GameObject* crate = nullptr;

  Courtyard() {
    device.screen().setResolution(320, 180, false);
    GameObject& cam = device.createObject("Cam");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    cam.transform().setPosition({0, 14, -12});
    cam.transform().setRotation(Quat::lookRotation(Vec3{0, -14, 12}.normalized()));
    camera = &cam;
    GameObject& sun = device.createObject("Sun");
    sun.transform().setRotation(Quat::lookRotation(Vec3{1, -1.2f, 0.4f}.normalized()));
    Light& l = sun.addComponent<Light>(LightType::Directional);
    l.shadows = true;
    GameObject& floor = box("Floor", {0, -0.5f, 0}, {30, 1, 30});
    floor.getComponent<MeshRenderer>()->castShadows = false;
    box("Wall", {-4, 1.5f, 3}, {1, 3, 6});
    crate = &box("Crate", {2, 2, -1}, {1.5f, 1.5f, 1.5f});
  }
  GameObject& box(const std::string& name, Vec3 pos, Vec3 size) {
    GameObject& o = device.createObject(name);
    o.transform().setPosition(pos);
    o.transform().setLocalScale(size);
    o.addComponent<MeshRenderer>(PrimitiveType::Box, Material::colored(Color(0.8f, 0.8f, 0.75f)));
    return o;
  }
  RenderFrame frame() {
    device.frame(1.0 / 60.0);
    return render.recording()->lastFrame();
  }
};

struct Case {
  const char* what;
  // Changes the courtyard between the frames the warmed renderer sees (frame index given).
  std::function<void(Courtyard&, int)> step;
};

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

TEST(GlShadowMap, AFrameLooksTheSameWhateverTheFramesBeforeIt) {
  if (!std::getenv("DISPLAY")) {
    if (!haveXvfb()) GTEST_SKIP() << "no display and xvfb-run is not installed";
    // Run this test again inside a virtual X server. Mesa keeps allocations until exit.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "xvfb-run -a -s '-screen 0 640x480x24' env ASAN_OPTIONS=detect_leaks=0 '" + self +
                            "' --gtest_filter=GlShadowMap.* >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "failed under Xvfb: " << cmd;
    return;
  }
  Device windowDevice;
  WindowConfig wc;
  wc.width = 320;
  wc.height = 180;
  wc.hidden = true;
  SdlWindow window(windowDevice, wc);
  ASSERT_TRUE(window.ok()) << window.error();
  const auto capture = [&](const std::vector<RenderFrame>& frames) {
    std::string error;
    auto gl = GlRenderer::create(window.glSurface(), windowDevice.log(), &error);
    EXPECT_TRUE(gl) << error;
    Picture pic;
    if (!gl) return pic;
    for (const RenderFrame& f : frames) {
      gl->renderScene(f);
      gl->renderOverlayAndPresent(OverlayFrame{});
    }
    EXPECT_TRUE(gl->capture(pic));
    return pic;
  };

  const Case cases[] = {
      {"a crate that stood still moves", [](Courtyard& c, int i) {
         if (i == 4) c.crate->transform().setPosition({-1, 2, 2});
       }},
      {"a crate that stood still goes away", [](Courtyard& c, int i) {
         if (i == 4) c.crate->setActive(false);
       }},
      {"a crate moves every frame", [](Courtyard& c, int i) {
         c.crate->transform().setPosition({2.0f - 0.7f * static_cast<float>(i), 2, -1});
       }},
      {"the camera steps aside", [](Courtyard& c, int i) {
         if (i == 4) c.camera->transform().setPosition({5, 14, -12});
       }},
      {"the crate comes back where it stood", [](Courtyard& c, int i) {
         if (i == 2) c.crate->transform().setPosition({-1, 2, 2});
         if (i == 4) c.crate->transform().setPosition({2, 2, -1});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Courtyard c;
    std::vector<RenderFrame> frames;
    for (int i = 0; i < 5; ++i) {
      k.step(c, i);
      frames.push_back(c.frame());
    }
    const Picture warmed = capture(frames);
    const Picture fresh = capture({frames.back()});
    const Picture freshTwice = capture({frames.back(), frames.back()});
    ASSERT_GT(warmed.width, 0);
    EXPECT_TRUE(warmed.rgba == fresh.rgba) << "the shadow map kept something of earlier frames";
    EXPECT_TRUE(freshTwice.rgba == fresh.rgba) << "a still frame drawn again looks different";
    // The frame has a shadow to get wrong.
    RenderFrame unshadowed = frames.back();
    unshadowed.shadows = false;
    EXPECT_FALSE(capture({unshadowed}).rgba == fresh.rgba) << "no shadow in the frame";
  }
}

}  // namespace
}  // namespace sf
