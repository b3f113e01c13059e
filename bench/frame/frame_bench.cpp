// sitefall-bench-frame: what one client frame costs.
//
// MatchFrame/N: N devices set up exactly like the executable (the journey fixture: the game's
// scenes, templates, canvas, GUI, sounds, physics, the recording renderer), in one room of the
// real service on the in-memory network, every one of them spawned with the real match
// controller and player template and walking in a circle (forward key held, the mouse turning).
// One iteration is one frame of every device and the service; the figure that matters is
// `device_ms`, the CPU time of one device's frame.
//
// ShowcaseFrame: the renderer's showcase scene. /0 is headless (the frame's logic and the render
// record without GL); /1 renders with OpenGL into a hidden window of the given size (needs a
// display, e.g. under xvfb-run: Mesa's llvmpipe then uses its own threads, so the wall time per
// frame is the figure, reported as `fps`).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "frontend/connect_menu.h"
#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"
#include "platform/physics/physics_world.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_system.h"
#include "platform/render/viewport.h"
#include "platform/window/sdl_window.h"
#include "shared/game_settings.h"
#include "showcase.h"
#include "support/journey.h"

namespace {

using sitefall::testing::Journey;
using sitefall::testing::PlayerDeviceOptions;

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A room of `players` walking players, reached by the menus as players reach it.
struct Match {
  Journey journey;
  std::vector<sf::Device*> devices;
  std::string failure;

  explicit Match(int players) {
    for (int i = 0; i < players; ++i) {
      PlayerDeviceOptions o;
      o.name = "player" + std::to_string(i);
      devices.push_back(&journey.addReturningPlayer(o));
    }
    // The create window's player limit: its last choice (14), as its arrows would set it.
    sf::Device& host = *devices[0];
    if (auto* menu = host.findObjectOfType<sitefall::ConnectMenu>())
      menu->selectedPlayerLimit = static_cast<int>(menu->playerLimits.size()) - 1;
    if (!journey.createRoomFromMenu(host, "TDM")) {
      failure = "create: " + Journey::why(host);
      return;
    }
    for (size_t i = 1; i < devices.size(); ++i)
      if (!journey.quickJoinFromMenu(*devices[i])) {
        failure = "join " + std::to_string(i) + ": " + Journey::why(*devices[i]);
        return;
      }
    for (size_t i = 0; i < devices.size(); ++i)
      if (!journey.chooseTeam(*devices[i], 1 + static_cast<int>(i % 2))) {
        failure = "team " + std::to_string(i) + ": " + Journey::why(*devices[i]);
        return;
      }
    for (sf::Device* d : devices) Journey::holdKey(*d, sitefall::settings(*d).playerKeys[6], true);
    walk(180);  // settle: everybody moving, streams flowing
  }

  void walk(int frames) {
    for (int f = 0; f < frames; ++f) step();
  }
  void step() {
    for (size_t i = 0; i < devices.size(); ++i) Journey::moveMouse(*devices[i], {1.5f + 0.1f * static_cast<float>(i), 0});
    journey.step(1);
  }
};

// False (the benchmark skipped with the reason) unless every player made it into one room.
bool inOneRoom(benchmark::State& state, Match& match) {
  if (!match.failure.empty()) {
    state.SkipWithError(match.failure.c_str());
    return false;
  }
  if (match.journey.server().roomCount() != 1) {
    state.SkipWithError("the players are not in one room");
    return false;
  }
  return true;
}

void MatchFrame(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  Match match(players);
  if (!inOneRoom(state, match)) return;
  // For attaching a profiler to the measured frames only (perf record -p PID).
  std::fprintf(stderr, "MatchFrame/%d: set up, measuring\n", players);
  const double cpu0 = cpuSeconds();
  for (auto _ : state) match.step();
  const double cpu = cpuSeconds() - cpu0;
  int spawned = 0;
  for (sf::Device* d : match.devices) spawned += Journey::localPlayer(*d) ? 1 : 0;
  state.counters["device_ms"] = 1e3 * cpu / (static_cast<double>(state.iterations()) * players);
  state.counters["spawned"] = spawned;
}
BENCHMARK(MatchFrame)->Arg(1)->Arg(7)->Arg(14)->Iterations(600)->Unit(benchmark::kMillisecond);

// MatchFrameAgain/N: the same room; after each frame of all devices one device (in turn) runs a
// frame, `first_ms`, and at once another, `again_ms`. The first finds its objects pushed out of
// the caches by the other devices' frames, as MatchFrame's devices do; the second finds them
// where its own frame left them, as the one device of a phone does. The gap is what the
// benchmark's many devices in one process add to each device's cost.
void MatchFrameAgain(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  Match match(players);
  if (!inOneRoom(state, match)) return;
  const auto threadCpu = [] { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); };
  double first = 0, again = 0;
  size_t next = 0;
  for (auto _ : state) {
    match.step();
    sf::Device& d = *match.devices[next++ % match.devices.size()];
    const double t0 = threadCpu();
    d.frame(1.0 / 60);
    const double t1 = threadCpu();
    d.frame(1.0 / 60);
    again += threadCpu() - t1;
    first += t1 - t0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = 1e3 * first / n;
  state.counters["again_ms"] = 1e3 * again / n;
}
BENCHMARK(MatchFrameAgain)->Arg(1)->Arg(7)->Arg(14)->Iterations(600)->Unit(benchmark::kMillisecond);

void ShowcaseFrame(benchmark::State& state) {
  const bool gl = state.range(0) != 0;
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  sf::DeviceConfig config;
  config.name = "showcase";
  config.assetRoot = SITEFALL_ASSETS_DIR;
  sf::Device device(config);
  sf::RenderSystem* render = nullptr;
  if (gl) {
    sf::WindowConfig wc;
    wc.width = width;
    wc.height = height;
    wc.allowFullScreen = false;
    wc.hidden = true;
    auto& window = device.addSystem<sf::SdlWindow>(device, wc);
    if (!window.ok()) {
      state.SkipWithError(("no window: " + window.error()).c_str());
      return;
    }
    std::string error;
    auto backend = sf::GlRenderer::create(window.glSurface(), device.log(), &error);
    if (!backend) {
      state.SkipWithError(("no GL: " + error).c_str());
      return;
    }
    render = &device.addSystem<sf::RenderSystem>(device, std::move(backend));
  } else {
    device.screen().setResolution(width, height, false);
    render = &device.addSystem<sf::RenderSystem>(device);
  }
  const sf::IntSize logical = sf::logicalResolution(device.screen().width(), device.screen().height());
  device.screen().setResolution(logical.width, logical.height, false);
  sf::PhysicsWorld::of(device);
  render->addOverlaySource(sf::canvas::CanvasSystem::of(device));
  render->addOverlaySource(sf::gui::GuiSystem::of(device));
  sf::app::registerShowcase(device, {});
  device.loadScene(0);
  for (int i = 0; i < 30; ++i) device.frame(1.0 / 60);
  const double cpu0 = cpuSeconds();
  for (auto _ : state) device.frame(1.0 / 60);
  const double cpu = cpuSeconds() - cpu0;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
  state.counters["render_w"] = render->lastFrame().renderWidth;
  state.counters["render_h"] = render->lastFrame().renderHeight;
  if (auto* canvas = device.system<sf::canvas::CanvasSystem>()) render->removeOverlaySource(*canvas);
  if (auto* gui = device.system<sf::gui::GuiSystem>()) render->removeOverlaySource(*gui);
  render->setBackend(nullptr);  // GL objects go while the window's context still exists
}
BENCHMARK(ShowcaseFrame)
    ->ArgNames({"gl", "w", "h"})
    ->Args({0, 1280, 720})
    ->Args({1, 1280, 720})
    ->Args({1, 1920, 1080})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
