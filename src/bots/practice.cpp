#include "bots/practice.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "bots/screen.h"
#include "content/app/game_device.h"
#include "content/app/screen_probe.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"

namespace sitefall::bots {

PracticeBots::PracticeBots(PracticeOptions options)
    : options_(std::move(options)), nav_(std::make_shared<NavLibrary>()), started_(std::chrono::steady_clock::now()) {
  std::error_code ec;
  dataRoot_ = std::filesystem::temp_directory_path(ec) /
              ("sitefall-bots-" + std::to_string(static_cast<unsigned long long>(options_.seed % 1000000007ull)));
  for (int i = 0; i < options_.count; ++i) {
    Seat s;
    sf::DeviceConfig cfg;
    cfg.name = "bot" + std::to_string(i + 1);
    cfg.seed = options_.seed * 7919 + static_cast<std::uint64_t>(i) + 1;
    cfg.assetRoot = sf::defaultAssetRoot();
    cfg.dataDir = dataRoot_ / cfg.name;
    cfg.reachabilityOverride = sf::Reachability::ViaLocalAreaNetwork;
    s.device = std::make_unique<sf::Device>(cfg);
    sf::Device& d = *s.device;
    // SITEFALL_BOT_LOGS=1 prints the bots' device logs (their menus, joins, errors).
    if (const char* echo = std::getenv("SITEFALL_BOT_LOGS"); echo && *echo == '1') {
      d.log().setEcho([name = cfg.name](const sf::LogLine& l) {
        std::fprintf(stderr, "[%s %s] %s\n", name.c_str(), sf::logLevelName(l.level), l.text.c_str());
      });
    }
    const auto started = started_;
    d.addSystem<sf::NetworkClient>(d, sf::enetTransportFactory(), options_.net, [started] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    });
    content::setupGameDevice(d, {});
    sf::prefs(d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
    BotOptions b;
    b.skill = options_.skill;
    b.seed = cfg.seed;
    b.nav = nav_;
    s.bot = &addBot(d, b);
    d.loadScene(0);
    seats_.push_back(std::move(s));
  }
}

PracticeBots::~PracticeBots() {
  for (Seat& s : seats_) content::teardownGameDevice(*s.device);
  seats_.clear();
  std::error_code ec;
  std::filesystem::remove_all(dataRoot_, ec);
}

bool PracticeBots::click(Seat& s, const char* caption) {
  const auto c = content::findCaption(*s.device, caption);
  if (!c || !c->enabled) return false;
  pressAt(*s.device, c->rect.center());
  s.releasePending = true;
  s.releaseAt = c->rect.center();
  return true;
}

void PracticeBots::drive(Seat& s, double dt) {
  sf::Device& d = *s.device;
  if (s.releasePending) {
    releaseAt(d, s.releaseAt);
    s.releasePending = false;
    return;
  }
  auto* client = d.system<sf::NetworkClient>();
  const std::string scene = d.activeSceneName();
  s.debug -= dt;
  if (const char* echo = std::getenv("SITEFALL_BOT_LOGS"); echo && *echo == '2' && s.debug <= 0) {
    s.debug = 3;
    std::fprintf(stderr, "%s: rooms %d %s\n", d.name().c_str(), client ? static_cast<int>(client->roomList().size()) : -1,
                 content::describeScreen(d).c_str());
  }
  const bool inMatch = client && client->inRoom() && scene != "MainMenu" && scene != "Loader" && scene != "Splash";
  if (inMatch) {
    s.stage = 3;
    return;
  }
  if (scene != "MainMenu") return;
  s.wait -= dt;
  if (s.wait > 0) return;
  s.wait = 0.5;
  // The main menu, through ONLINE and QUICK PLAY, then Quick Join once the player's room is open.
  if (content::findCaption(d, "Quick Join")) {
    const bool open = options_.roomOpen ? options_.roomOpen() : client && !client->roomList().empty();
    if (open && click(s, "Quick Join")) s.wait = 4.0;  // give the join its time before pressing again
    return;
  }
  if (click(s, "QUICK PLAY")) return;
  click(s, "ONLINE");
}

void PracticeBots::frame(double dt) {
  for (Seat& s : seats_) {
    drive(s, dt);
    s.device->frame(dt);
  }
}

}  // namespace sitefall::bots
