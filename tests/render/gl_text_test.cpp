// Text through the GL backend: a caption drawn beside Arabic texts must keep the direction
// of its glyphs on screen (a "<" still points left), whatever order the atlas was filled in.
// The draw list is laid out on a headless device and drawn by a real GL renderer (Mesa's
// software renderer under a virtual X server), then read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/core/harness.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render.h"
#include "platform/text/font.h"
#include "platform/text/text_layout.h"
#include "platform/window/sdl_window.h"

namespace sf {
namespace {

constexpr int kW = 320, kH = 180;

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

bool ink(const Picture& p, int x, int y) { return p.pixel(x, y).r > 128; }

// Mean x of the ink on row y inside [x0, x1); negative when the row has none.
float inkX(const Picture& p, int x0, int x1, int y) {
  float sum = 0;
  int n = 0;
  for (int x = x0; x < x1; ++x)
    if (ink(p, x, y)) {
      sum += static_cast<float>(x);
      ++n;
    }
  return n ? sum / static_cast<float>(n) : -1;
}

// Which way the arrow head inside the rectangle points: -1 left, +1 right, 0 no arrow found.
int arrowDirection(const Picture& p, Rect r) {
  const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.xMax());
  int top = -1, bottom = -1;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
    if (inkX(p, x0, x1, y) >= 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0 || bottom - top < 4) return 0;
  const float tip = inkX(p, x0, x1, (top + bottom) / 2);
  const float ends = (inkX(p, x0, x1, top + 1) + inkX(p, x0, x1, bottom - 1)) * 0.5f;
  if (tip < ends - 2) return -1;
  if (tip > ends + 2) return 1;
  return 0;
}

TEST(GlText, ArrowCaptionsPointTheirOwnWayBesideArabicTexts) {
  if (!std::getenv("DISPLAY")) {
    if (!haveXvfb()) GTEST_SKIP() << "no display and xvfb-run is not installed";
    // Run this test again inside a virtual X server. Mesa keeps allocations until exit.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "xvfb-run -a -s '-screen 0 640x480x24' env ASAN_OPTIONS=detect_leaks=0 '" + self +
                            "' --gtest_filter=GlText.* >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "failed under Xvfb: " << cmd;
    return;
  }
  Harness harness;
  Device& device = harness.addDevice();
  text::FontSystem& fonts = text::FontSystem::of(device);
  ASSERT_TRUE(fonts.realFonts()) << "DejaVu fonts (fonts-dejavu-core) are needed";
  text::TextStyle style;
  style.font = fonts.defaultFont().get();
  style.size = 28;
  style.alignment = text::TextAnchor::MiddleCenter;

  // A practice row in Arabic: caption, "<", value, ">". The Arabic texts come first, so the
  // arrows' glyphs land in the atlas after the Arabic letters, as they do in the game.
  struct Item {
    const char* text;
    Rect rect;
    int direction;  // expected arrow head: -1 left, +1 right, 0 not an arrow
  };
  const Item items[] = {
      {"الوضع", {0, 60, 90, 60}, 0},
      {"وضع القنبلة", {140, 60, 110, 60}, 0},
      {"<", {95, 60, 40, 60}, -1},
      {">", {265, 60, 40, 60}, 1},
  };
  draw::DrawList list;
  list.clear(kW, kH);
  for (const Item& it : items)
    text::emitText(list, text::layoutText(it.text, style, it.rect, Color::white()), list.screen(), 0,
                   Color::white());

  Device windowDevice;
  WindowConfig wc;
  wc.width = kW;
  wc.height = kH;
  wc.hidden = true;
  SdlWindow window(windowDevice, wc);
  ASSERT_TRUE(window.ok()) << window.error();
  std::string error;
  auto gl = GlRenderer::create(window.glSurface(), windowDevice.log(), &error);
  ASSERT_TRUE(gl) << error;
  RenderFrame frame;
  frame.logicalWidth = frame.outputWidth = frame.renderWidth = kW;
  frame.logicalHeight = frame.outputHeight = frame.renderHeight = kH;
  gl->renderScene(frame);
  OverlayFrame overlay;
  overlay.logicalWidth = kW;
  overlay.logicalHeight = kH;
  overlay.lists = {&list};
  gl->renderOverlayAndPresent(overlay);
  Picture pic;
  ASSERT_TRUE(gl->capture(pic));
  ASSERT_EQ(pic.width, kW);
  for (const Item& it : items) {
    if (it.direction == 0) continue;
    SCOPED_TRACE(it.text);
    EXPECT_EQ(arrowDirection(pic, it.rect), it.direction);
  }
}

}  // namespace
}  // namespace sf
