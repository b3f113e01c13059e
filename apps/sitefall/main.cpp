// sitefall: the game client on the desktop. Opens a window, runs the device's frame loop at the
// target frame rate and plays the game from its splash screen. With no service address given
// it runs the room service inside itself on a local port, so it works alone and others on the
// network can join it.
//
//   sitefall [--server HOST:PORT | --port N] [--touch] [--showcase] [--screenshot FILE --frames N]
//            [--benchmark-frames N] [--soldiers N] [--quality LEVEL] [--size WxH] [--windowed] [--hidden]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "content/app/game_device.h"
#include "content/app/input_script.h"
#include "bots/training_seats.h"
#include "frontend/main_menu.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "shared/room_keys.h"
#include "bots/practice.h"
#include "events/match_watch.h"
#include <fstream>
#include <sstream>
#include "platform/canvas/canvas.h"
#include "platform/net/network.h"
#include "service/server_host.h"
#include "platform/core/device.h"
#include "platform/gui/gui_system.h"
#include "platform/physics/physics_world.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_system.h"
#include "platform/render/viewport.h"
#include "platform/window/sdl_window.h"
#include "showcase.h"


namespace {

// Opens a window with a GL renderer on a device, sets up either the showcase or the networked
// game, and steps the device until a quit, a script's end or a frame limit. A screenshot,
// benchmark or frame limit makes it a batch run, with a fixed seed, a fixed time step and no
// waiting between frames. The game side starts a room service in the process unless a server is
// named, points the network client at it and adds the bots and the event log. Teardown goes in
// order: bots, game device, renderer backend, and the embedded service last.
struct Options {
  bool showcase = false;
  std::string screenshot;
  // -1 means no limit and is also how parse and main tell that the option was not given; 0 is a
  // real value and runs one frame.
  int frames = -1;
  int benchmarkFrames = 0;
  int soldiers = 14;
  // A negative level leaves the device's own quality choice alone.
  int quality = -1;
  int width = 1280, height = 720;
  bool windowed = false;
  bool hidden = false;
  float flashAt = -1;
  std::string server;         // HOST:PORT of a dedicated service; empty: embed one
  int port = 5055;            // the embedded service's port
  bool local = false;         // the embedded service listens on this machine only
  bool touch = false;         // the mouse acts as one touch (to play the touch HUD)
  std::string script;         // input script played into the game (content/app/input_script.h)
  std::string events;         // match event log file (docs/events.md)
  int bots = 0;               // practice bots that quick-join the player's room (docs/bots.md)
  std::string botSkill = "normal";
};

void usage() {
  std::puts(
      "usage: sitefall [options]\n"
      "  --server HOST:PORT     play on a dedicated room service (default: run one inside, see --port)\n"
      "  --port N               port of the room service run inside the game (default 5055)\n"
      "  --local                the room service inside the game takes players of this machine only\n"
      "  --touch                the mouse acts as a finger on the touch controls\n"
      "  --script FILE          play the input of FILE (click CAPTION, key F, wait 2, screenshot F.png...)\n"
      "  --events FILE          write the match event log (JSON lines, docs/events.md) to FILE\n"
      "  --bots N               N bots (0..13) join the room you open and play against you\n"
      "  --bot-skill LEVEL      easy, normal (default) or hard\n"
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

// The range check makes the cast to int exact, and it also catches overflow, since strtol then
// returns the largest or smallest long. Text after the digits is refused.
bool parseInt(const char* s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!end || *end != '\0' || v < -1000000 || v > 100000000) return false;
  out = static_cast<int>(v);
  return true;
}

// Returns false for an unknown option, a missing value or a bad one, and main then prints the
// usage. o may be partly filled by then and must not be used.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances the loop's i when there is another argument and gives null otherwise, so a branch
    // calls it once and tests the result before use.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--showcase") o.showcase = true;
    else if (a == "--touch") o.touch = true;
    else if (a == "--local") o.local = true;
    else if (a == "--script") {
      const char* v = next();
      if (!v) return false;
      o.script = v;
    }
    else if (a == "--events") {
      const char* v = next();
      if (!v) return false;
      o.events = v;
    }
    else if (a == "--bots") {
      const char* v = next();
      if (!v || !parseInt(v, o.bots) || o.bots < 0 || o.bots > 13) return false;
    }
    else if (a == "--bot-skill") {
      const char* v = next();
      sitefall::bots::Skill skill;
      // Parsed here for the check alone. The text is kept, and main parses it again when it sets
      // up the bots.
      if (!v || !sitefall::bots::parseSkill(v, skill)) return false;
      o.botSkill = v;
    }
    else if (a == "--server") {
      const char* v = next();
      // Only the colon is required at this point; main checks the port number when it splits the
      // address.
      if (!v || !std::strchr(v, ':')) return false;
      o.server = v;
    } else if (a == "--port") {
      const char* v = next();
      int n = 0;
      if (!v || !parseInt(v, n) || n < 1 || n > 65535) return false;
      o.port = n;
    }
    else if (a == "--windowed") o.windowed = true;
    else if (a == "--hidden") o.hidden = true;
    else if (a == "--screenshot") {
      const char* v = next();
      if (!v) return false;
      o.screenshot = v;
    } else if (a == "--frames" || a == "--benchmark-frames" || a == "--soldiers" || a == "--quality") {
      const char* v = next();
      int n = 0;
      // A negative number is allowed for --quality alone, where it has the same effect as leaving
      // the option out.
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
  // These defaults wait until the loop is done, so the order of the options does not matter: an
  // explicit --frames wins over 60, and --server wins over the environment variable. A variable
  // without a colon is ignored.
  if (!o.screenshot.empty() && o.frames < 0) o.frames = 60;
  if (o.server.empty())
    if (const char* env = std::getenv("SITEFALL_SERVER"); env && std::strchr(env, ':')) o.server = env;
  return true;
}

// Starts the room service inside the game; another free port when the asked one is taken.
std::unique_ptr<sf::service::ServerHost> startEmbeddedService(int port, bool local, sf::Log& log) {
  // Tries the asked port first. If that fails it retries with port 0, which lets the system pick a
  // free one, so callers must read the port from the host and not assume the one they asked for.
  // Returns null when both attempts fail.
  sf::service::HostOptions ho;
  ho.config.properties = sitefall::props::servicePolicy();
  ho.network.port = static_cast<std::uint16_t>(port);
  if (local) ho.network.bindAddress = "127.0.0.1";
  std::string error;
  auto host = sf::service::ServerHost::start(ho, &error);
  if (!host) {
    log.warning("room service: port " + std::to_string(port) + " unavailable (" + error + "), taking any free port");
    ho.network.port = 0;
    host = sf::service::ServerHost::start(ho, &error);
  }
  if (host)
    log.info("room service running inside the game on port " + std::to_string(host->port()) +
             (local ? " (this machine only)" : " (open to the local network)"));
  else
    log.error("room service couldn't be started: " + error);
  return host;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) {
    usage();
    return 2;
  }
  // --frames 0 counts as batch too, since the test is for a given value and not for a positive
  // one.
  const bool batch = !opt.screenshot.empty() || opt.benchmarkFrames > 0 || opt.frames >= 0;

  sf::DeviceConfig config;
  config.name = "sitefall";
  // A player's install draws its names and choices from real entropy; batch runs (screenshots,
  // benchmarks) keep the fixed seed so they repeat.
  if (!batch) config.seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  config.assetRoot = sf::defaultAssetRoot();
  // Outlives the device, whose service client talks to it.
  std::unique_ptr<sf::service::ServerHost> embedded;
  // Also declared before the device, so left alone it would be destroyed after it. That is why the
  // end of main resets it by hand while the device still exists.
  std::unique_ptr<sitefall::bots::PracticeBots> practice;
  sf::Device device(config);
  // Set before the first system is added, so messages from the window and renderer start-up are
  // shown as well. Warnings and errors go to stderr, the rest to stdout.
  device.log().setEcho([](const sf::LogLine& l) {
    std::fprintf(l.level >= sf::LogLevel::Warning ? stderr : stdout, "[%s] %s\n", sf::logLevelName(l.level),
                 l.text.c_str());
  });

  sf::WindowConfig wc;
  wc.width = opt.width;
  wc.height = opt.height;
  wc.allowFullScreen = !opt.windowed;
  wc.hidden = opt.hidden;
  // The window comes before the renderer because the renderer is created on the window's GL
  // surface.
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
  // The description and the raw pointer are taken before gl is moved into the render system. The
  // pointer is good until setBackend(nullptr) at the end, so the benchmark line has to be printed
  // before that.
  const std::string glDescription = gl->description();
  sf::GlRenderer* glRenderer = gl.get();
  auto& render = device.addSystem<sf::RenderSystem>(device, std::move(gl));

  // The game lays out in the logical resolution derived from the window (longer side 1000).
  const sf::IntSize logical = sf::logicalResolution(device.screen().width(), device.screen().height());
  device.screen().setResolution(logical.width, logical.height, false);
  device.screen().setTargetFrameRate(60);
  if (opt.quality >= 0) device.quality().setLevel(opt.quality);

  if (opt.showcase) {
    sf::PhysicsWorld::of(device);
    render.addOverlaySource(sf::canvas::CanvasSystem::of(device));
    render.addOverlaySource(sf::gui::GuiSystem::of(device));
    sf::app::ShowcaseOptions so;
    so.soldiers = opt.soldiers;
    so.flashAt = opt.flashAt;
    sf::app::registerShowcase(device, so);
  } else {
    sf::NetworkSettings net;
    if (opt.server.empty()) {
      // The stored choice of the main menu's switch, or --local, keeps the service to this machine.
      const bool local = opt.local || sf::prefs(device).getInt(sitefall::prefkeys::ServiceLocalOnly, 0) != 0;
      embedded = startEmbeddedService(opt.port, local, device.log());
      // Publishes what became of the service for other code on this device to look up. The port is
      // the one really in use, or 0 when the service did not start.
      auto& shown = device.addSystem<sitefall::EmbeddedService>();
      shown.running = embedded != nullptr;
      shown.openToNetwork = !local;
      shown.port = embedded ? embedded->port() : 0;
      net.serverAddress = "127.0.0.1";
      // After a fallback this is the port the host really got. If no host started, the client is
      // still set up, with the port that was asked for.
      net.port = embedded ? embedded->port() : static_cast<std::uint16_t>(opt.port);
    } else {
      // parse has made sure there is a colon, so rfind finds one. The last colon splits the text:
      // "host:5055" gives "host" and 5055.
      const size_t colon = opt.server.rfind(':');
      int port = 0;
      net.serverAddress = opt.server.substr(0, colon);
      if (!parseInt(opt.server.c_str() + colon + 1, port) || port < 1 || port > 65535) {
        usage();
        return 2;
      }
      net.port = static_cast<std::uint16_t>(port);
    }
    const auto started = std::chrono::steady_clock::now();
    // The client gets its own clock, counting seconds from this moment. The start time is captured
    // by value because the lambda may be called long after this block has ended.
    device.addSystem<sf::NetworkClient>(device, sf::enetTransportFactory(), net, [started] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    });
    sitefall::content::GameDeviceOptions game;
    game.audio.mode = batch ? sf::AudioMode::Headless : sf::AudioMode::Default;
    game.touch = opt.touch;
    sitefall::content::setupGameDevice(device, game);
    sitefall::bots::installTrainingBots(device);  // the training levels' bots
    if (!opt.events.empty()) {
      std::string eventsError;
      std::shared_ptr<sitefall::events::EventSink> sink = sitefall::events::EventSink::open(opt.events, &eventsError);
      if (!sink) {
        std::fprintf(stderr, "sitefall: %s\n", eventsError.c_str());
        return 2;
      }
      sitefall::events::installEventLog(device, std::move(sink));
    }
    {
      // Bots run on this process: practice matches, rooms filled with bots, and --bots N.
      sitefall::bots::PracticeOptions po;
      po.count = opt.bots;
      sitefall::bots::parseSkill(opt.botSkill, po.skill);
      po.net = net;
      // The bots use the device's seed, so a batch run keeps its fixed value for them too.
      po.seed = config.seed;
      // Being in a room is not enough: while one of these three scenes is active the player is not
      // in a match scene yet, so the room does not count as open. The device is captured by
      // reference, another reason the bots must go first.
      po.roomOpen = [&device] {
        const auto* c = device.system<sf::NetworkClient>();
        const std::string& scene = device.activeSceneName();
        return c && c->inRoom() && scene != "MainMenu" && scene != "Loader" && scene != "Splash";
      };
      practice = std::make_unique<sitefall::bots::PracticeBots>(device, po);
    }
  }
  sitefall::content::InputScript script;
  const bool scripted = !opt.script.empty();
  if (scripted) {
    std::ifstream in(opt.script);
    std::stringstream text;
    text << in.rdbuf();
    std::string scriptError;
    // A file that cannot be opened leaves in failed, and the message below then says so instead of
    // showing a parse error. Bad scripts stop the program here, before a scene is loaded.
    if (!in || !sitefall::content::InputScript::parse(text.str(), script, &scriptError)) {
      std::fprintf(stderr, "sitefall: %s: %s\n", opt.script.c_str(), in ? scriptError.c_str() : "cannot be read");
      return 2;
    }
  }
  // Loaded once the systems, bots and event log are in place, so they are there from the first
  // scene on.
  device.loadScene(0);

  using Clock = std::chrono::steady_clock;
  const double fixedDt = 1.0 / 60.0;
  // A benchmark count takes precedence over --frames. -1 carries through as no limit.
  const int totalFrames = opt.benchmarkFrames > 0 ? opt.benchmarkFrames : opt.frames;
  // Frames left out of the measurement: a tenth of the run, between 1 and 30. 100 frames give 10,
  // 1000 or more give 30, and 5 give 1 because 5 / 10 is 0.
  const int warmup = opt.benchmarkFrames > 0 ? std::min(30, std::max(1, opt.benchmarkFrames / 10)) : 0;
  auto last = Clock::now();
  auto benchStart = last;
  int frame = 0;
  while (!window.quitRequested() && !sitefall::quitRequested(device)) {
    const auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (batch) dt = fixedDt;  // a fixed step makes screenshots and benchmark runs repeatable
    // frame counts finished frames, so frame + 1 is the one about to run. The request must come
    // before device.frame for that frame to be the one saved: with 60, it is made when 59 are
    // done.
    if (!opt.screenshot.empty() && frame + 1 == std::max(1, opt.frames)) render.requestScreenshot(opt.screenshot);
    // Runs before the frame so that the scripted input is there when the frame reads it; false
    // ends the run. The clamp caps a step at a quarter of a second, so a long stall does not reach
    // the game as one huge step.
    if (scripted && !script.beforeFrame(device, std::clamp(dt, 0.0, 0.25))) break;
    device.frame(std::clamp(dt, 0.0, 0.25));
    if (practice) practice->frame(std::clamp(dt, 0.0, 0.25));
    ++frame;
    // Restarts the timer once the warm-up frames are done. Without a benchmark warmup is 0, which
    // frame has already passed, so this does not fire.
    if (frame == warmup) benchStart = Clock::now();
    if (totalFrames >= 0 && frame >= std::max(1, totalFrames)) break;
    // Read on each turn, so a change of the target rate takes effect with the next wait.
    const int target = device.screen().targetFrameRate();
    if (!batch && target > 0) {
      // Counted from the start of this frame, so its own work is part of the interval: at 60 a
      // frame that took 10 ms sleeps about 6.7 ms. A frame that overran does not sleep, and the
      // lost time is not made up later.
      const auto next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
      std::this_thread::sleep_until(next);
    }
  }
  if (opt.benchmarkFrames > 0) {
    const double secs = std::chrono::duration<double>(Clock::now() - benchStart).count();
    // Leaves out the warm-up frames to match benchStart. If the loop was quit early, the count
    // covers the frames that ran.
    const int measured = frame - warmup;
    const double fps = secs > 0 ? measured / secs : 0;
    std::printf("fps=%.1f frames=%d draws=%d size=%dx%d render=%dx%d quality=%s soldiers=%d gl=%s\n", fps, measured,
                glRenderer->lastDrawCalls(),
                device.screen().width(), device.screen().height(), render.lastFrame().renderWidth,
                render.lastFrame().renderHeight, device.quality().current().name.c_str(), opt.soldiers,
                glDescription.c_str());
  }
  bool screenshotOk = true;
  // Success is read from the device log, so this text has to match the message written when the
  // file is saved. Without a match the program exits with 1.
  if (!opt.screenshot.empty()) screenshotOk = device.log().containsSubstring("screenshot saved to " + opt.screenshot);
  // The bots were built on the device, so they go before the game on it is torn down.
  practice.reset();
  sitefall::content::teardownGameDevice(device);
  render.setBackend(nullptr);  // GL objects go while the window's context still exists
  return screenshotOk ? 0 : 1;
}
