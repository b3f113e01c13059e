/*
 * Runs a whole match on one simulated clock: the harness steps the devices, and a step hook moves
 * the in-memory network's time and the room service along with them. Setting up a seat ties
 * together a device, its network client, the game and a bot. Starting the match then drives the
 * menus by captions: the first device creates the room, the others join it, and the call ends when
 * all are in a map. After that the bots play and the caller only steps time.
 */
#include "bots/sim.h"
#include "shared/room_keys.h"

#include <algorithm>

#include "content/app/game_device.h"
#include "content/app/screen_probe.h"
#include "events/match_watch.h"
#include "frontend/connect_menu.h"
#include "platform/net/network.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"

namespace sitefall::bots {

// The later initialisers read options_ and not the parameter, which has been moved from; this
// works because options_ is declared before them.
SimMatch::SimMatch(SimOptions options)
    : options_(std::move(options)), net_(options_.seed), harness_(options_.frameTime, options_.seed),
      nav_(std::make_shared<NavLibrary>()) {
  transport_ = net_.listen("svc");
  sf::service::ServerConfig config;
  config.properties = props::servicePolicy();
  config.roomListInterval = 0.1;
  server_ = std::make_unique<sf::service::Server>(*transport_, config, [this] { return net_.now(); });
  // The network's time is set before the server steps, because the server's clock reads
  // net_.now(); the other way round it would work with the previous step's time.
  harness_.addStepHook([this](double now) {
    net_.setTime(now);
    if (server_) server_->step();
  });
}

SimMatch::~SimMatch() {
  // The destructor body runs before the members are destroyed, so the harness and its devices are
  // still there to be used.
  for (sf::Device* d : devices_) content::teardownGameDevice(*d);
}

sf::Device& SimMatch::addDevice(int index) {
  sf::DeviceConfig cfg;
  cfg.name = "bot" + std::to_string(index);
  cfg.reachabilityOverride = sf::Reachability::ViaLocalAreaNetwork;
  // Without a fixed step of its own a device takes the frame time, which gives one fixed step a
  // frame.
  cfg.fixedStep = options_.fixedStep > 0 ? options_.fixedStep : options_.frameTime;
  sf::Device& d = harness_.addDevice(cfg);
  d.addSystem<sf::NetworkClient>(d, [this](const sf::NetworkSettings&) { return net_.client("svc"); });
  content::GameDeviceOptions game;
  game.render = !options_.headless;
  game.effects = !options_.headless;
  maps_ = content::setupGameDevice(d, game);
  // Every seat has played the training through: online play is open.
  sf::prefs(d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
  if (options_.events) {
    events::EventLogOptions o;
    o.observesRoom = index == 0;  // one device writes the room's events, every one its own
    events::installEventLog(d, options_.events, o);
  }
  BotOptions b;
  b.skill = options_.skill;
  // Each seat gets its own seed, and neighbouring match seeds do not overlap: seed 7 gives seat 3
  // the seed 7003, and seed 8 starts at 8000.
  b.seed = options_.seed * 1000 + static_cast<std::uint64_t>(index);
  b.nav = nav_;
  b.drawOnDemand = options_.headless;
  // Both lists grow together, so device(i) and bot(i) are the same seat.
  bots_.push_back(&addBot(d, b));
  devices_.push_back(&d);
  // The first scene loads last, once the preferences, the event log and the bot are in place.
  d.loadScene(0);
  return d;
}

// Waits up to maxFrames for the caption and clicks the middle of its control; false means it never
// showed and nothing was clicked. The two frames stepped after the click give the screen time to
// react before the caller looks for the next caption.
bool SimMatch::clickWhenSeen(sf::Device& d, const std::string& caption, int maxFrames) {
  if (!harness_.stepUntil([&] { return content::findCaption(d, caption).has_value(); }, maxFrames)) return false;
  const auto c = content::findCaption(d, caption);
  harness_.clickGui(d, c->rect.center());
  harness_.step(2);
  return true;
}

bool SimMatch::start(std::string* error) {
  // Adds the device's name and a listing of its screen to the message, so a failed start shows
  // what the seat was looking at.
  auto fail = [&](sf::Device& d, const std::string& what) {
    if (error) *error = d.name() + ": " + what + "\n" + content::describeScreen(d);
    return false;
  };
  // Player counts outside the range are moved to its nearest end: 1 becomes 2 and 20 becomes 14.
  const int n = std::clamp(options_.players, 2, 14);
  for (int i = 0; i < n; ++i) addDevice(i);
  // The limit is thirty simulated seconds, turned into frames: 450 at 15 frames a second.
  const int menuFrames = static_cast<int>(30.0 / options_.frameTime);
  for (sf::Device* d : devices_)
    if (!harness_.stepUntil([&] { return d->activeSceneName() == "MainMenu"; }, menuFrames))
      return fail(*d, "never reached the main menu");
  harness_.step(5);

  // The first seat creates the room: its create window is set to the asked map, mode and size
  // (as a player who created such a room before finds it), then "Create" is clicked.
  sf::Device& host = *devices_[0];
  if (!clickWhenSeen(host, "ONLINE", menuFrames) || !clickWhenSeen(host, "QUICK PLAY", menuFrames) ||
      !clickWhenSeen(host, "Create Room", menuFrames))
    return fail(host, "no way to the create window");
  ConnectMenu* menu = host.findObjectOfType<ConnectMenu>();
  if (!menu) return fail(host, "no menu controller");
  const auto mapIt = std::find_if(menu->availableMaps.begin(), menu->availableMaps.end(),
                                  [&](const auto& m) { return m.mapName == options_.map; });
  if (mapIt == menu->availableMaps.end()) return fail(host, "no map '" + options_.map + "'");
  // The menu holds its choices as indexes into its own lists, so the map and the mode are looked
  // up by name first, and an unknown name ends the start.
  menu->selectedMap = static_cast<int>(mapIt - menu->availableMaps.begin());
  const auto modeIt = std::find(menu->gameModes.begin(), menu->gameModes.end(), options_.mode);
  if (modeIt == menu->gameModes.end()) return fail(host, "no mode '" + options_.mode + "'");
  menu->selectedGameMode = static_cast<int>(modeIt - menu->gameModes.begin());
  menu->selectedPlayerLimit = static_cast<int>(menu->playerLimits.size()) - 1;
  // Takes the first limit in the list that has room for n players; if none has, the last one, set
  // above, stays. With limits of 6, 10 and 14, ten players would get index 1.
  for (size_t i = 0; i < menu->playerLimits.size(); ++i)
    if (menu->playerLimits[i] >= n) {
      menu->selectedPlayerLimit = static_cast<int>(i);
      break;
    }
  menu->selectedKillLimit = std::clamp(options_.killLimitIndex, 0, static_cast<int>(menu->killLimits.size()) - 1);
  // Durations are kept per mode, so this must come after the mode has been selected.
  if (options_.roundSeconds > 0) menu->roundDurations[static_cast<size_t>(menu->selectedGameMode)] = options_.roundSeconds;
  harness_.step(2);
  if (!clickWhenSeen(host, "Create", menuFrames)) return fail(host, "no Create button");
  // Being in the room is not enough: a client can be in it while its device still shows the menu
  // or a loading scene.
  auto inMatch = [](sf::Device& d) {
    auto* c = d.system<sf::NetworkClient>();
    const std::string s = d.activeSceneName();
    return c && c->inRoom() && s != "MainMenu" && s != "Loader" && s != "Splash";
  };
  if (!harness_.stepUntil([&] { return inMatch(host); }, menuFrames)) return fail(host, "the room was not created");

  // The others quick-join, one after the other, without waiting for each other's level load.
  const int joinFrames = static_cast<int>(10.0 / options_.frameTime);
  for (size_t i = 1; i < devices_.size(); ++i) {
    sf::Device& d = *devices_[i];
    if (!clickWhenSeen(d, "ONLINE", menuFrames) || !clickWhenSeen(d, "QUICK PLAY", menuFrames))
      return fail(d, "no way to quick play");
    // The room list may need a moment to show the new room: press again while nothing happens.
    bool joined = false;
    // Each attempt waits at most ten simulated seconds for the room after its press, and five
    // attempts are made at most.
    for (int attempt = 0; attempt < 5 && !joined; ++attempt) {
      if (!inMatch(d) && !clickWhenSeen(d, "Quick Join", menuFrames)) {
        if (inMatch(d)) break;
        return fail(d, "no Quick Join");
      }
      // Entering the room is enough here; the map may go on loading while the next seat joins, and
      // the loop at the end waits for it.
      joined = harness_.stepUntil([&] { auto* c = d.system<sf::NetworkClient>(); return c && (c->inRoom() || inMatch(d)); },
                                  joinFrames);
    }
    if (!joined) return fail(d, "could not join the room");
  }
  for (sf::Device* d : devices_)
    if (!harness_.stepUntil([&] { return inMatch(*d); }, joinFrames)) return fail(*d, "never reached the map");
  return true;
}

void SimMatch::run(double seconds) { harness_.stepSeconds(seconds); }

}  // namespace sitefall::bots
