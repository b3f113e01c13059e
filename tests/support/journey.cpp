/*
 * Drives game devices against an in-process room service through queued input, and reads back what
 * the last frame drew, played and logged. One simulated clock ties it together: a harness step
 * hook hands the time to the in-memory network and then steps the server, so the service advances
 * only when frames are stepped. Screen lookups return a control with its rectangle, clicks and
 * taps go to the centre of that rectangle, and the longer paths through menus and matches are
 * chained from these. serveOnWorkers adds further servers in a second hook that relies on running
 * after the first.
 */
#include "support/journey.h"
#include "shared/room_keys.h"

#include <algorithm>
#include <cmath>

#include "content/app/game_device.h"
#include "bots/training_seats.h"
#include "platform/canvas/canvas.h"
#include "platform/gui/gui_system.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"
#include "match/room_controller.h"
#include "player/player_network.h"
#include "shared/game_settings.h"

namespace sitefall::testing {

Journey::Journey(std::uint64_t seed) : net_(seed), harness_(1.0 / 60.0, seed) {
  transport_ = net_.listen("svc");
  sf::service::ServerConfig config;
  config.properties = props::servicePolicy();
  config.roomListInterval = 0.1;
  server_ = std::make_unique<sf::service::Server>(*transport_, config, [this] { return net_.now(); });
  // The network's time is set before the server steps, because the server reads its clock from
  // net_.now(). The null check keeps the hook usable after stopService.
  harness_.addStepHook([this](double now) {
    net_.setTime(now);
    if (server_) server_->step();
  });
}

Journey::~Journey() = default;

sf::Device& Journey::addPlayer(PlayerDeviceOptions options) {
  sf::DeviceConfig cfg;
  cfg.name = options.name + std::to_string(harness_.deviceCount());
  cfg.screenWidth = options.screenWidth;
  cfg.screenHeight = options.screenHeight;
  cfg.dataDir = options.dataDir;
  cfg.reachabilityOverride = options.reachability;
  sf::Device& d = harness_.addDevice(cfg);
  // The address is worked out now and captured by value, so later connections of this device keep
  // the one setOffline uses.
  d.addSystem<sf::NetworkClient>(d, [this, address = addressOf(d)](const sf::NetworkSettings&) {
    return net_.client("svc", address);
  });
  content::GameDeviceOptions game;
  game.touch = false;
  content::setupGameDevice(d, game);
  bots::installTrainingBots(d);
  d.input().setTouchSupported(options.touch);
  // Stores the folder the device really uses, which may have been chosen for it, so the recorded
  // options describe this install.
  options.dataDir = d.config().dataDir;
  options_.emplace_back(&d, options);
  if (options.start) d.loadScene(0);
  return d;
}

// Copies the options and the data folder before the device is removed, since the reference is dead
// afterwards. The game is torn down while its device still exists. A device without recorded
// options restarts with the default ones.
sf::Device& Journey::restart(sf::Device& device) {
  auto it = std::find_if(options_.begin(), options_.end(), [&](const auto& e) { return e.first == &device; });
  PlayerDeviceOptions options = it != options_.end() ? it->second : PlayerDeviceOptions{};
  if (it != options_.end()) options_.erase(it);
  options.dataDir = device.config().dataDir;
  options.start = true;
  content::teardownGameDevice(device);
  harness_.removeDevice(device);
  return addPlayer(options);
}

std::string Journey::addressOf(const sf::Device& device) { return "10.7.0." + device.config().name; }

void Journey::setOffline(sf::Device& device, bool offline) { net_.setOffline(addressOf(device), offline); }

namespace {
constexpr std::uint16_t kWorkerPort = 15055;  // worker i listens on kWorkerPort + i
// Worker 0 keeps the plain address that addPlayer dials; worker 2, for example, is at "svc:15057".
std::string workerAddress(int worker) {
  return worker == 0 ? "svc" : "svc:" + std::to_string(kWorkerPort + worker);
}
}  // namespace

// Turns the running server into worker 0 and creates workers 1 to count - 1 with the same
// configuration. The count must be at least 1, because placement(0) is used regardless.
void Journey::serveOnWorkers(int count) {
  directory_ = std::make_unique<sf::service::MemoryDirectory>([this] { return net_.now(); });
  sf::service::ClusterOptions o;
  o.node = "journey";
  o.secret = "the journey service's secret";
  cluster_ = std::make_unique<sf::service::Cluster>(*directory_, o, [this] { return net_.now(); },
                                                    [this] { return static_cast<std::int64_t>(net_.now()) + 1900000000; });
  // The port encodes the worker's index; dialWorker turns a redirect back into a worker by
  // subtracting kWorkerPort.
  for (int i = 0; i < count; ++i) cluster_->addEndpoint("", static_cast<std::uint16_t>(kWorkerPort + i));
  server_->setPlacement(&cluster_->placement(0));
  for (int i = 1; i < count; ++i) {
    Worker w;
    w.transport = net_.listen(workerAddress(i));
    sf::service::ServerConfig config = server_->config();
    w.server = std::make_unique<sf::service::Server>(*w.transport, config, [this] { return net_.now(); });
    w.server->setPlacement(&cluster_->placement(static_cast<std::size_t>(i)));
    workers_.push_back(std::move(w));
  }
  // Runs once before any frame, so the placements have been synced before the first player
  // connects.
  cluster_->sync();
  // After the first server's step: the others, then what each holds goes to the placement.
  harness_.addStepHook([this](double) {
    // Once stopService has dropped the first server, the other workers are no longer stepped
    // either.
    if (!cluster_ || !server_) return;
    for (auto& w : workers_) w.server->step();
    // Index 0 is server_, and index i is workers_[i - 1]; the same index selects the placement in
    // the cluster.
    for (std::size_t i = 0; i <= workers_.size(); ++i) {
      sf::service::Server& s = i == 0 ? *server_ : *workers_[i - 1].server;
      if (cluster_->refresh(i)) s.remoteRoomsChanged();
      cluster_->report(i, s.summary());
    }
    // Limits the sync to once per 0.25 seconds of simulated time, while refresh and report run in
    // each frame.
    if (net_.now() >= nextSync_) {
      nextSync_ = net_.now() + 0.25;
      cluster_->sync();
    }
  });
}

sf::service::Server& Journey::workerServer(int worker) {
  // Worker 0 is not in workers_, hence the shift by one; an index past the last worker throws from
  // at().
  return worker == 0 ? *server_ : *workers_.at(static_cast<std::size_t>(worker - 1)).server;
}

// The number of workers is captured here, so serveOnWorkers has to come first. With three workers,
// port 15057 leads to worker 2, while a port outside 15055 to 15057 leads to the worker asked for.
void Journey::dialWorker(sf::Device& device, int worker) {
  const int count = static_cast<int>(workers_.size()) + 1;
  client(device).swapTransportFactory([this, worker, count](const sf::NetworkSettings& s) {
    // A redirect names a worker's port; the first connection goes to the worker asked for.
    const int to = s.port >= kWorkerPort && s.port < kWorkerPort + count ? s.port - kWorkerPort : worker;
    return net_.client(workerAddress(to));
  });
}

void Journey::stopService() {
  // The server goes first because it was built on a reference to the transport.
  server_.reset();
  transport_.reset();
}

std::vector<SeenControl> Journey::seen(sf::Device& d) { return content::seenControls(d); }

bool Journey::sees(sf::Device& d, std::string_view text) {
  for (const auto& c : seen(d))
    if (c.text == text) return true;
  return false;
}

bool Journey::seesPart(sf::Device& d, std::string_view part) {
  for (const auto& c : seen(d))
    if (c.text.find(part) != std::string::npos) return true;
  return false;
}

std::optional<SeenControl> Journey::find(sf::Device& d, std::string_view caption) {
  return content::findCaption(d, caption);
}

std::optional<SeenControl> Journey::findNamed(sf::Device& d, std::string_view name) {
  return content::findNamed(d, name);
}

std::string Journey::describeScreen(sf::Device& d) { return content::describeScreen(d); }

std::string Journey::scene(sf::Device& d) { return d.activeSceneName(); }

bool Journey::click(sf::Device& d, std::string_view caption) {
  auto c = find(d, caption);
  if (!c) return false;
  clickAt(d, c->rect.center());
  return true;
}

bool Journey::clickNamed(sf::Device& d, std::string_view name) {
  auto c = findNamed(d, name);
  if (!c) return false;
  clickAt(d, c->rect.center());
  return true;
}

bool Journey::clickWhenSeen(sf::Device& d, std::string_view caption, int maxFrames) {
  if (!stepUntil([&] { return find(d, caption).has_value(); }, maxFrames)) return false;
  return click(d, caption);
}

void Journey::clickAt(sf::Device& d, sf::Vec2 guiPoint) {
  // Queues the click and then steps the two frames it takes, so the caller sees its effect at
  // once.
  harness_.clickGui(d, guiPoint);
  step(2);
}

namespace {
// Touch input has its origin at the bottom left, GUI points at the top left. On a screen 562 high,
// GUI y 100 becomes 462.
sf::Vec2 toScreen(sf::Device& d, sf::Vec2 guiPoint) {
  return {guiPoint.x, static_cast<float>(d.screen().height()) - guiPoint.y};
}
}  // namespace

bool Journey::tap(sf::Device& d, std::string_view captionOrName, int holdFrames, int finger) {
  auto c = find(d, captionOrName);
  // A caption wins over a name when both would match different controls.
  if (!c) c = findNamed(d, captionOrName);
  if (!c) return false;
  tapAt(d, c->rect.center(), holdFrames, finger);
  return true;
}

void Journey::tapAt(sf::Device& d, sf::Vec2 guiPoint, int holdFrames, int finger) {
  // A hold of zero or less still lasts one frame, and the extra step after it lets the release be
  // handled.
  const int hold = std::max(1, holdFrames);
  harness_.touch(d, finger, toScreen(d, guiPoint), hold);
  step(hold + 1);
}

void Journey::touchDown(sf::Device& d, sf::Vec2 guiPoint, int finger) {
  d.input().queueTouch(finger, sf::TouchPhase::Began, toScreen(d, guiPoint));
}

void Journey::touchUp(sf::Device& d, sf::Vec2 guiPoint, int finger) {
  d.input().queueTouch(finger, sf::TouchPhase::Ended, toScreen(d, guiPoint));
}

void Journey::pressKey(sf::Device& d, sf::Key key, int holdFrames) {
  const int hold = std::max(1, holdFrames);
  harness_.tapKey(d, key, hold);
  step(hold + 1);
}

void Journey::holdKey(sf::Device& d, sf::Key key, bool down) { d.input().queueKey(key, down); }

void Journey::type(sf::Device& d, const std::string& text) {
  harness_.typeText(d, text);
  step(1);
}

void Journey::moveMouse(sf::Device& d, sf::Vec2 delta) {
  const sf::Vec2 p = d.input().mousePosition();
  // Queues the new position together with the delta, so pointer and look input agree.
  d.input().queueMouseMove({p.x + delta.x, p.y + delta.y}, delta);
}

const sf::RenderFrame& Journey::lastRender(sf::Device& d) { return d.system<sf::RenderSystem>()->lastFrame(); }

bool Journey::drewMesh(sf::Device& d, std::string_view part) {
  for (const auto& cam : lastRender(d).cameras)
    for (const auto& m : cam.meshes)
      if (m.objectName.find(part) != std::string::npos) return true;
  return false;
}

// Rebuilds the areas from the recorded draw commands: each matching command yields the bounding
// box of its vertices. Without a recording backend the result is empty, the same as for a picture
// that was not drawn.
std::vector<sf::Rect> Journey::picturesDrawn(sf::Device& d, std::string_view name) {
  std::vector<sf::Rect> out;
  const sf::RecordingBackend* rec = d.system<sf::RenderSystem>()->recording();
  if (!rec) return out;
  for (const sf::draw::DrawList& list : rec->lastOverlay())
    for (const sf::draw::Command& c : list.commands) {
      // An empty command has no vertex of its own, so reading its first one below would be wrong.
      if (!c.texture || c.texture->name != name || c.vertexCount == 0) continue;
      sf::Vec2 lo = list.vertices[c.firstVertex].pos, hi = lo;
      for (std::uint32_t i = c.firstVertex; i < c.firstVertex + c.vertexCount; ++i) {
        const sf::Vec2 p = list.vertices[i].pos;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      }
      out.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
  return out;
}

std::vector<sf::AudioEvent> Journey::heard(sf::Device& d, std::string_view clip) {
  auto* audio = d.system<sf::AudioSystem>();
  return audio ? audio->played(clip) : std::vector<sf::AudioEvent>{};
}

sf::NetworkClient& Journey::client(sf::Device& d) { return *d.system<sf::NetworkClient>(); }

sf::Device& Journey::addReturningPlayer(PlayerDeviceOptions options) {
  const bool start = options.start;
  // Holds back the start, because the training progress has to be in the preferences before the
  // first scene loads and reads them.
  options.start = false;
  sf::Device& d = addPlayer(options);
  sf::prefs(d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
  if (start) {
    d.loadScene(0);
    stepUntil([&] { return scene(d) == "MainMenu"; }, 60 * 20);
    step(5);
  }
  return d;
}

// Finds the label, then picks the pressable control with the caption whose centre is horizontally
// nearest to it. Arrows with the same caption in other rows are ruled out by height.
bool Journey::clickBeside(sf::Device& d, std::string_view rowLabel, std::string_view caption) {
  const auto all = seen(d);
  const SeenControl* label = nullptr;
  // Without a break the last match stays, which is the front-most one in drawing order. The
  // pointers refer into `all`, so that list must outlive them.
  for (const auto& c : all)
    if (c.text == rowLabel) label = &c;
  if (!label) return false;
  const float y = label->rect.center().y;
  const SeenControl* best = nullptr;
  float bestDistance = 0;
  for (const auto& c : all) {
    if (c.text != caption || !c.pressable) continue;
    // The same row means centres no further apart than the taller of the two: with heights 30 and
    // 40, up to 40 pixels.
    if (std::abs(c.rect.center().y - y) > std::max(c.rect.height, label->rect.height)) continue;
    const float distance = std::abs(c.rect.center().x - label->rect.center().x);
    if (!best || distance < bestDistance) {
      best = &c;
      bestDistance = distance;
    }
  }
  if (!best) return false;
  clickAt(d, best->rect.center());
  return true;
}

bool Journey::inMatch(sf::Device& d) {
  const std::string s = scene(d);
  // Being in a room is not enough, since the client can be in one while a loading scene is still
  // showing.
  return client(d).inRoom() && s != "MainMenu" && s != "Loader" && s != "Splash";
}

std::string Journey::why(sf::Device& d) {
  std::string out = describeScreen(d);
  const auto& lines = d.log().lines();
  // Keeps the last 15 lines: with 20 in the log it starts at index 5, with fewer than 15 at 0.
  const size_t from = lines.size() > 15 ? lines.size() - 15 : 0;
  out += "log tail:\n";
  for (size_t i = from; i < lines.size(); ++i) out += "  " + lines[i].text + "\n";
  return out;
}

// Each stage waits for or checks what the screen shows before going on, and the first one that
// fails returns false, leaving the screen as it is for why(). `roomName` is written only after the
// map has been entered.
bool Journey::createRoomFromMenu(sf::Device& d, std::string_view mode, std::string* roomName, std::string_view map) {
  if (!clickWhenSeen(d, "ONLINE") || !clickWhenSeen(d, "QUICK PLAY") || !clickWhenSeen(d, "Create Room")) return false;
  // The mode row shows the selected mode (the last one created with); step it to the one asked for.
  static constexpr const char* kModes[] = {"NORMAL", "TDM", "FFA"};
  auto shownMode = [&]() -> int {
    for (int m = 0; m < 3; ++m)
      if (sees(d, kModes[m])) return m;
    return -1;
  };
  if (!stepUntil([&] { return shownMode() >= 0; }, 120)) return false;
  int wanted = -1;
  for (int m = 0; m < 3; ++m)
    if (mode == kModes[m]) wanted = m;
  // Steps by the order in kModes: from "FFA" (2) to "NORMAL" (0) it clicks "<" twice. Two steps
  // reach any listed mode, so three tries are enough.
  for (int i = 0; i < 3 && shownMode() != wanted; ++i) {
    const int shown = shownMode();
    if (!clickBeside(d, kModes[shown], shown < wanted ? ">" : "<")) return false;
    step(2);
  }
  if (!map.empty()) {
    // The map row shows a map scene's name; ">" steps to the next one.
    auto shownMap = [&]() -> std::string {
      // The row is recognised by its content: a text that cannot be pressed and that names a scene
      // the device has, other than the main menu.
      for (const auto& c : seen(d))
        if (!c.pressable && !c.text.empty() && d.hasScene(c.text) && c.text != "MainMenu") return c.text;
      return {};
    };
    // The limit of eight steps ends the search for a map that never comes up; the check after the
    // loop then turns that into a failure.
    for (int i = 0; i < 8 && shownMap() != map; ++i) {
      const std::string shown = shownMap();
      if (shown.empty() || !clickBeside(d, shown, ">")) return false;
      step(2);
    }
    if (!sees(d, map)) return false;
  }
  if (!sees(d, mode) || !click(d, "Create")) return false;
  if (!stepUntil([&] { return inMatch(d); }, 60 * 20)) return false;
  if (roomName && client(d).currentRoom()) *roomName = client(d).currentRoom()->name();
  step(10);
  return true;
}

// Steers while walking: each frame measures the angle to the target, turns part of the way and
// steps once. It gives up when the frames run out or the local player disappears.
bool Journey::walkTo(sf::Device& d, sf::Vec3 target, float reach, int maxFrames) {
  const sf::Key forward = settings(d).playerKeys[6];
  holdKey(d, forward, true);
  bool arrived = false;
  for (int i = 0; i < maxFrames && !arrived; ++i) {
    PlayerNetwork* me = localPlayer(d);
    if (!me) break;
    const sf::Vec3 p = me->transform().position();
    // Height is left out, so a target above or below the floor still counts as reached.
    const sf::Vec3 to{target.x - p.x, 0, target.z - p.z};
    if (to.magnitude() < reach) {
      arrived = true;
      break;
    }
    // Yaw 0 looks along +z, hence atan2(x, z); the factor turns radians into degrees to match
    // eulerAngles.
    float err = std::atan2(to.x, to.z) * 57.29578f - me->transform().eulerAngles().y;
    while (err > 180) err -= 360;
    while (err < -180) err += 360;
    // Corrects 70% of the error per frame to avoid overshooting. At 0.1 degrees a pixel and
    // sensitivity 1.7, an error of 45 degrees gives 31.5 / 0.17, about 185 pixels.
    moveMouse(d, {0.7f * err / (0.1f * settings(d).mouseSensitivity), 0});
    step();
  }
  // Reached from every way out of the loop, so the forward key is not left held down.
  holdKey(d, forward, false);
  step(3);
  return arrived;
}

bool Journey::quickJoinFromMenu(sf::Device& d) {
  if (!clickWhenSeen(d, "ONLINE") || !clickWhenSeen(d, "QUICK PLAY") || !clickWhenSeen(d, "Quick Join")) return false;
  if (!stepUntil([&] { return inMatch(d); }, 60 * 20)) return false;
  step(10);
  return true;
}

bool Journey::chooseTeam(sf::Device& d, int team) {
  // The captions must match the game's spelling exactly. Any team other than 1 picks the second
  // caption.
  const char* caption = team == 1 ? "Counter" : "Terorist";
  if (!clickWhenSeen(d, caption, 60 * 10)) return false;
  return stepUntil([&] { return localPlayer(d) != nullptr; }, 60 * 10);
}

PlayerNetwork* Journey::localPlayer(sf::Device& d) {
  RoomController* rc = settings(d).rc.get();
  // The controller reference is empty outside a match, and ourPlayer is empty until the spawn, so
  // callers have to check for null.
  return rc ? rc->ourPlayer.get() : nullptr;
}

RoomController* Journey::controller(sf::Device& d) { return settings(d).rc.get(); }

// Players are matched by name alone, so the devices in a test need different player names.
PlayerNetwork* Journey::copyOf(sf::Device& viewer, sf::Device& owner) {
  PlayerNetwork* me = localPlayer(owner);
  RoomController* rc = controller(viewer);
  if (!me || !rc) return nullptr;
  for (const auto& p : rc->otherPlayers)
    if (p && p->MeName == me->MeName) return p.get();
  return nullptr;
}

// Points into the renderer's last frame instead of copying it, so fetch it again after a step, as
// aimAt does.
const sf::CameraView* Journey::viewOf(sf::Device& d) {
  const auto& cams = lastRender(d).cameras;
  return cams.empty() ? nullptr : &cams.front();
}

bool Journey::aimAt(sf::Device& d, const std::function<sf::Vec3()>& target, int maxFrames) {
  constexpr float kDeg = 180.0f / 3.14159265f;
  // Brings an angle into -180 to 180, so the view turns the short way: 350 becomes -10.
  auto wrap = [](float a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
  };
  for (int i = 0; i < maxFrames; ++i) {
    const sf::CameraView* v = viewOf(d);
    if (!v) return false;
    // The target is asked for again on each pass, so a moving player is followed.
    const sf::Vec3 to = (target() - v->position).normalized();
    const float dyaw = wrap((std::atan2(to.x, to.z) - std::atan2(v->forward.x, v->forward.z)) * kDeg);
    // Rounding can leave a unit vector's y just past 1, where asin returns NaN; the clamp prevents
    // that.
    const float dpitch =
        (std::asin(std::clamp(to.y, -1.0f, 1.0f)) - std::asin(std::clamp(v->forward.y, -1.0f, 1.0f))) * kDeg;
    if (std::fabs(dyaw) < 0.25f && std::fabs(dpitch) < 0.25f) return true;
    // 0.1 degrees a pixel times the look sensitivity.
    const float perPixel = 0.1f * settings(d).mouseSensitivity;
    // Moves 70% of the remaining error, so the aim closes in over several frames: 10 degrees off
    // leaves 3, then 0.9, then 0.27, then under the 0.25 limit.
    moveMouse(d, {0.7f * dyaw / perPixel, 0.7f * dpitch / perPixel});
    step();
  }
  return false;
}

bool Journey::shootUntil(sf::Device& shooter, sf::Device& target, const std::function<bool()>& done, int maxShots) {
  const sf::Vec2 centre{static_cast<float>(shooter.screen().width()) / 2,
                        static_cast<float>(shooter.screen().height()) / 2};
  for (int shot = 0; shot < maxShots && !done(); ++shot) {
    // Looked up anew for each shot, since the copy can be replaced or vanish when the target dies
    // or leaves.
    PlayerNetwork* seen = copyOf(shooter, target);
    if (!seen) return false;
    // Aims 1.2 above the copy's position, at the body instead of the feet. The shot follows even
    // if the aim has not settled within 20 frames.
    aimAt(shooter, [&] { return seen->transform().position() + sf::Vec3{0, 1.2f, 0}; }, 20);
    const auto ammo = findNamed(shooter, "Gun1Ammo");
    // Matches only at the start of the text, so "10 / 30" is not taken for an empty clip. A reload
    // uses up one of maxShots.
    if (ammo && ammo->text.rfind("0 /", 0) == 0) {
      pressKey(shooter, sf::Key::R);
      stepSeconds(3);
      continue;
    }
    clickAt(shooter, centre);
    step(12);
  }
  return done();
}

// The order matters: the guest can quick-join only once the master's room exists, and the master
// takes a team first so that a round is open.
bool Journey::meetInABombRound(sf::Device& master, sf::Device& guest) {
  if (!createRoomFromMenu(master, "NORMAL") || !quickJoinFromMenu(guest) || !chooseTeam(master, 1)) return false;
  // The guest comes into a round the master's side has opened.
  stepSeconds(8);
  if (!clickWhenSeen(guest, "Terorist", 60 * 10)) return false;
  // Each player is checked on its own device and the round's state on the master; status 0 is the
  // running round waited for here.
  const bool running = stepUntil(
      [&] {
        const PlayerNetwork* a = localPlayer(master);
        const PlayerNetwork* b = localPlayer(guest);
        return a && b && !a->playerKilled && !b->playerKilled && controller(master)->currentGameStatus == 0;
      },
      60 * 20);
  if (!running) return false;
  stepSeconds(6);  // the spawn shields are over
  return true;
}

}  // namespace sitefall::testing
