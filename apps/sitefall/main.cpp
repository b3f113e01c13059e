// sitefall: the game client on the desktop. Opens a window, runs the device's frame loop at the
// target frame rate and shows the game (for now the showcase scene, until the front end lands).
//
//   sitefall [--showcase] [--screenshot FILE --frames N] [--benchmark-frames N]
//            [--soldiers N] [--quality LEVEL] [--size WxH] [--windowed] [--hidden]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/canvas/canvas.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/physics/physics_world.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_system.h"
#include "platform/render/viewport.h"
#include "platform/window/sdl_window.h"
#include "showcase.h"


namespace {

struct Options {
  bool showcase = false;
  std::string screenshot;
  int frames = -1;
  int benchmarkFrames = 0;
  int soldiers = 14;
  int quality = -1;
  int width = 1280, height = 720;
  bool windowed = false;
  bool hidden = false;
  float flashAt = -1;
};

void usage() {
  std::puts(
      "usage: sitefall [options]\n"
      "  --showcase             show the renderer showcase scene\n"
      "  --screenshot FILE      save frame N (see --frames) as a PNG and quit\n"
      "  --frames N             run N frames and quit (default with --screenshot: 60)\n"
      "  --benchmark-frames N   render N frames as fast as possible and print fps=...\n"
      "  --soldiers N           soldiers in the showcase (default 14)\n"
      "  --quality LEVEL        quality level index (0 lowest)\n"
      "  --size WxH             window size (default 1280x720)\n"
      "  --windowed             never switch to full screen\n"
      "  --hidden               do not show the window (screenshots, benchmarks)\n"
      "  --flash-at SECONDS     set off a flashbang in the showcase after SECONDS");
}

bool parseInt(const char* s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end != '\0' || v < -1000000 || v > 100000000) return false;
  out = static_cast<int>(v);
  return true;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--showcase") o.showcase = true;
    else if (a == "--windowed") o.windowed = true;
    else if (a == "--hidden") o.hidden = true;
    else if (a == "--screenshot") {
      const char* v = next();
      if (!v) return false;
      o.screenshot = v;
    } else if (a == "--frames" || a == "--benchmark-frames" || a == "--soldiers" || a == "--quality") {
      const char* v = next();
      int n = 0;
      if (!v || !parseInt(v, n) || (a != "--quality" && n < 0)) return false;
      if (a == "--frames") o.frames = n;
      else if (a == "--benchmark-frames") o.benchmarkFrames = n;
      else if (a == "--soldiers") o.soldiers = n;
      else o.quality = n;
    } else if (a == "--flash-at") {
      const char* v = next();
      char* end = nullptr;
      const float f = v ? std::strtof(v, &end) : 0.0f;
      if (!v || !end || *end != '\0' || !(f >= 0.0f && f < 1e6f)) return false;
      o.flashAt = f;
    } else if (a == "--size") {
      const char* v = next();
      int w = 0, h = 0;
      if (!v || std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) return false;
      o.width = w;
      o.height = h;
    } else if (a == "--help" || a == "-h") {
      usage();
      std::exit(0);
    } else {
      return false;
    }
  }
  if (!o.screenshot.empty() && o.frames < 0) o.frames = 60;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) {
    usage();
    return 2;
  }
  const bool batch = !opt.screenshot.empty() || opt.benchmarkFrames > 0 || opt.frames >= 0;

  sf::DeviceConfig config;
  config.name = "sitefall";
  config.assetRoot = SITEFALL_ASSETS_DIR;
  sf::Device device(config);
  device.log().setEcho([](const sf::LogLine& l) {
    std::fprintf(l.level >= sf::LogLevel::Warning ? stderr : stdout, "[%s] %s\n", sf::logLevelName(l.level),
                 l.text.c_str());
  });

  sf::WindowConfig wc;
  wc.width = opt.width;
  wc.height = opt.height;
  wc.allowFullScreen = !opt.windowed;
  wc.hidden = opt.hidden;
  auto& window = device.addSystem<sf::SdlWindow>(device, wc);
  if (!window.ok()) {
    std::fprintf(stderr, "sitefall: %s\n", window.error().c_str());
    return 1;
  }
  std::string error;
  auto gl = sf::GlRenderer::create(window.glSurface(), device.log(), &error);
  if (!gl) {
    std::fprintf(stderr, "sitefall: %s\n", error.c_str());
    return 1;
  }
  const std::string glDescription = gl->description();
  sf::GlRenderer* glRenderer = gl.get();
  auto& render = device.addSystem<sf::RenderSystem>(device, std::move(gl));

  // The game lays out in the logical resolution derived from the window (longer side 1000).
  const sf::IntSize logical = sf::logicalResolution(device.screen().width(), device.screen().height());
  device.screen().setResolution(logical.width, logical.height, false);
  device.screen().setTargetFrameRate(60);
  if (opt.quality >= 0) device.quality().setLevel(opt.quality);

  sf::PhysicsWorld::of(device);
  auto& canvas = sf::canvas::CanvasSystem::of(device);
  auto& gui = sf::gui::GuiSystem::of(device);
  render.addOverlaySource(canvas);
  render.addOverlaySource(gui);

  // Until the front end exists the game starts in the showcase.
  if (!opt.showcase) device.log().info("the game's scene flow is not wired into this executable yet: showing the showcase");
  sf::app::ShowcaseOptions so;
  so.soldiers = opt.soldiers;
  so.flashAt = opt.flashAt;
  sf::app::registerShowcase(device, so);
  device.loadScene(0);

  using Clock = std::chrono::steady_clock;
  const double fixedDt = 1.0 / 60.0;
  const int totalFrames = opt.benchmarkFrames > 0 ? opt.benchmarkFrames : opt.frames;
  const int warmup = opt.benchmarkFrames > 0 ? std::min(30, std::max(1, opt.benchmarkFrames / 10)) : 0;
  auto last = Clock::now();
  auto benchStart = last;
  int frame = 0;
  while (!window.quitRequested()) {
    const auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (batch) dt = fixedDt;  // a fixed step makes screenshots and benchmark runs repeatable
    if (!opt.screenshot.empty() && frame + 1 == std::max(1, opt.frames)) render.requestScreenshot(opt.screenshot);
    device.frame(std::clamp(dt, 0.0, 0.25));
    ++frame;
    if (frame == warmup) benchStart = Clock::now();
    if (totalFrames >= 0 && frame >= std::max(1, totalFrames)) break;
    const int target = device.screen().targetFrameRate();
    if (!batch && target > 0) {
      const auto next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
      std::this_thread::sleep_until(next);
    }
  }
  if (opt.benchmarkFrames > 0) {
    const double secs = std::chrono::duration<double>(Clock::now() - benchStart).count();
    const int measured = frame - warmup;
    const double fps = secs > 0 ? measured / secs : 0;
    std::printf("fps=%.1f frames=%d draws=%d size=%dx%d render=%dx%d quality=%s soldiers=%d gl=%s\n", fps, measured,
                glRenderer->lastDrawCalls(),
                device.screen().width(), device.screen().height(), render.lastFrame().renderWidth,
                render.lastFrame().renderHeight, device.quality().current().name.c_str(), opt.soldiers,
                glDescription.c_str());
  }
  bool screenshotOk = true;
  if (!opt.screenshot.empty()) screenshotOk = device.log().containsSubstring("screenshot saved to " + opt.screenshot);
  render.removeOverlaySource(gui);
  render.removeOverlaySource(canvas);
  render.setBackend(nullptr);  // GL objects go while the window's context still exists
  return screenshotOk ? 0 : 1;
}
