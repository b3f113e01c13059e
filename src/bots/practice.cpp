#include "bots/practice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "bots/screen.h"
#include "content/app/game_device.h"
#include "content/app/screen_probe.h"
#include "frontend/connect_menu.h"
#include "frontend/loader.h"
#include "platform/runtime/services.h"
#include "shared/bot_host.h"
#include "shared/pref_keys.h"

namespace sitefall::bots {

namespace {
bool inMatch(sf::Device& d) {
  auto* c = d.system<sf::NetworkClient>();
  const std::string& scene = d.activeSceneName();
  return c && c->inRoom() && scene != "MainMenu" && scene != "Loader" && scene != "Splash";
}
}  // namespace

// --- SeatDriver ------------------------------------------------------------------------------

SeatDriver::SeatDriver(sf::Device& device, std::string room, std::function<bool()> roomOpen)
    : device_(device), room_(std::move(room)), roomOpen_(std::move(roomOpen)) {}

void SeatDriver::joinByName() {
  sf::Device& d = device_;
  wait_ = 0.1;
  // A failed join: the error box the menu shows after it reloaded.
  if (content::findCaption(d, "Something went wrong") || content::findCaption(d, "Try Again")) {
    failed_ = true;
    return;
  }
  auto* client = d.system<sf::NetworkClient>();
  ConnectMenu* menu = ConnectMenu::Instance(d);
  if (!client || !menu) return;
  if (joinAsked_ >= 0) {
    // The join runs (the menu's half-second pause, the join, the map); one that neither
    // fails nor arrives gives its seat up.
    if (d.time().time() - joinAsked_ > kJoinSeconds) failed_ = true;
    return;
  }
  if (client->connectionState() == sf::ConnectionState::Disconnected) client->connectUsingSettings(menu->networkVersion);
  if (!client->inLobby()) return;
  // The room in the lobby's list, as Join by Name finds it; the menu's own join takes it there.
  for (const sf::RoomInfo& r : client->roomList())
    if (r.name == room_) {
      if (r.playerCount < r.maxPlayers) {
        menu->joinEntry(r);
        joinAsked_ = d.time().time();
      }
      return;
    }
}

bool SeatDriver::click(const char* caption) {
  const auto c = content::findCaption(device_, caption);
  if (!c || !c->enabled) return false;
  pressAt(device_, c->rect.center());
  releasePending_ = true;
  releaseAt_ = c->rect.center();
  return true;
}

void SeatDriver::onInput() {
  sf::Device& d = device_;
  if (releasePending_) {
    releaseAt(d, releaseAt_);
    releasePending_ = false;
    return;
  }
  if (failed_ || d.activeSceneName() != "MainMenu" || inMatch(d)) return;
  wait_ -= d.time().deltaTime();
  if (wait_ > 0) return;
  if (!room_.empty()) {
    joinByName();
    return;
  }
  wait_ = 0.5;
  // Quick join, once the player's room is open.
  if (content::findCaption(d, "Quick Join")) {
    auto* client = d.system<sf::NetworkClient>();
    const bool open = roomOpen_ ? roomOpen_() : client && !client->roomList().empty();
    if (open && click("Quick Join")) wait_ = 4.0;  // give the join its time before pressing again
    return;
  }
  if (click("QUICK PLAY")) return;
  click("ONLINE");
}

// --- BotSeats --------------------------------------------------------------------------------

BotSeats::BotSeats(SeatDevices devices, std::uint64_t seed, std::shared_ptr<NavLibrary> nav)
    : devices_(std::move(devices)), seed_(seed), nav_(nav ? std::move(nav) : std::make_shared<NavLibrary>()) {}

BotSeats::~BotSeats() {
  for (Seat& s : seats_) drop(s);
  seats_.clear();
}

void BotSeats::install(sf::Device& owner, const std::shared_ptr<BotSeats>& seats) {
  BotHost* host = owner.system<BotHost>();
  if (!host) host = &owner.addSystem<BotHost>();
  std::weak_ptr<BotSeats> weak = seats;
  host->keep = [weak](const std::string& room, int count, const std::string& skill) {
    if (auto s = weak.lock()) s->keep(room, count, skill);
  };
  host->actors = [weak] {
    auto s = weak.lock();
    return s ? s->actors() : std::vector<int>{};
  };
  host->joining = [weak] {
    auto s = weak.lock();
    return s ? s->joining() : 0;
  };
}

void BotSeats::keep(const std::string& room, int count, const std::string& skill) {
  room_ = room;
  count_ = std::max(0, count);
  skill_ = skill;
  asked_ = true;
}

std::vector<int> BotSeats::actors() const {
  std::vector<int> out;
  for (const Seat& s : seats_) {
    auto* c = s.device->system<sf::NetworkClient>();
    if (c && c->inRoom() && c->currentRoom()->name() == room_) out.push_back(c->localPlayer().actorNumber());
  }
  for (const auto& [actor, when] : left_)
    if (now_ - when < kLeftSeconds) out.push_back(actor);
  return out;
}

int BotSeats::joining() const {
  int n = 0;
  for (const Seat& s : seats_) {
    auto* c = s.device->system<sf::NetworkClient>();
    if (!(c && c->inRoom() && c->currentRoom()->name() == room_)) ++n;
  }
  return n;
}

void BotSeats::drop(Seat& s) {
  if (!s.device) return;
  // Leaves the room and the service before the device closes, so the seat frees at once.
  if (auto* c = s.device->system<sf::NetworkClient>()) {
    if (c->inRoom()) {
      left_.emplace_back(c->localPlayer().actorNumber(), now_);
      c->leaveRoom();
    }
    c->disconnect();
  }
  content::teardownGameDevice(*s.device);
  sf::Device* d = s.device;
  s.device = nullptr;
  devices_.drop(*d);
}

void BotSeats::apply(double now) {
  now_ = now;
  std::erase_if(left_, [&](const auto& l) { return now - l.second >= kLeftSeconds; });
  if (asked_) lastWish_ = now;
  asked_ = false;
  const bool stale = lastWish_ < 0 || now - lastWish_ > kStaleSeconds;
  const size_t want = stale ? 0 : static_cast<size_t>(count_);
  // A bot whose join failed gives its seat to a new one.
  for (Seat& s : seats_)
    if (s.driver && s.driver->failed()) drop(s);
  seats_.erase(std::remove_if(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.device; }), seats_.end());
  while (seats_.size() > want) {
    drop(seats_.back());
    seats_.pop_back();
  }
  // Bots made for another room leave too (the owner moved on), and those of another skill
  // (the master changed it): new ones take their seats.
  Skill wanted = Skill::Normal;
  parseSkill(skill_, wanted);
  for (Seat& s : seats_)
    if ((s.driver && s.driver->room() != room_) || (s.bot && s.bot->options().skill != wanted)) drop(s);
  seats_.erase(std::remove_if(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.device; }), seats_.end());
  while (seats_.size() < want) {
    ++made_;
    const std::uint64_t seed = seed_ * 7919 + static_cast<std::uint64_t>(made_);
    Seat s;
    s.device = &devices_.make("bot" + std::to_string(made_), seed);
    sf::Device& d = *s.device;
    // A bot has played the training through; its menus open online play.
    sf::prefs(d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
    BotOptions b;
    parseSkill(skill_, b.skill);
    b.seed = seed;
    b.nav = nav_;
    b.drawOnDemand = devices_.headless;
    s.bot = &addBot(d, b);
    s.driver = &d.addSystem<SeatDriver>(d, room_);
    // Nobody watches a seat's splash: it starts at the main menu and joins from there.
    d.loadScene(kMainMenuSceneIndex);
    seats_.push_back(s);
  }
}

// --- PracticeBots ------------------------------------------------------------------------------

PracticeBots::PracticeBots(sf::Device& player, PracticeOptions options)
    : options_(std::move(options)), nav_(std::make_shared<NavLibrary>()), started_(std::chrono::steady_clock::now()) {
  std::error_code ec;
  dataRoot_ = std::filesystem::temp_directory_path(ec) /
              ("sitefall-bots-" + std::to_string(static_cast<unsigned long long>(options_.seed % 1000000007ull)));
  SeatDevices devices;
  devices.make = [this](const std::string& name, std::uint64_t seed) -> sf::Device& { return make(name, seed); };
  devices.drop = [this](sf::Device& d) { drop(d); };
  devices.headless = true;
  seats_ = std::make_shared<BotSeats>(devices, options_.seed, nav_);
  BotSeats::install(player, seats_);
  for (int i = 0; i < options_.count; ++i) {
    sf::Device& d = make("quick" + std::to_string(i + 1), options_.seed * 104729 + static_cast<std::uint64_t>(i) + 1);
    sf::prefs(d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
    BotOptions b;
    b.skill = options_.skill;
    b.seed = d.config().seed;
    b.nav = nav_;
    b.drawOnDemand = true;
    addBot(d, b);
    d.addSystem<SeatDriver>(d, std::string(), options_.roomOpen);
    d.loadScene(0);
  }
}

PracticeBots::~PracticeBots() {
  seats_.reset();  // drops its devices through drop()
  for (auto& d : devices_) content::teardownGameDevice(*d);
  devices_.clear();
  std::error_code ec;
  std::filesystem::remove_all(dataRoot_, ec);
}

sf::Device& PracticeBots::make(const std::string& name, std::uint64_t seed) {
  sf::DeviceConfig cfg;
  cfg.name = name;
  cfg.seed = seed;
  cfg.assetRoot = sf::defaultAssetRoot();
  cfg.dataDir = dataRoot_ / cfg.name;
  cfg.reachabilityOverride = sf::Reachability::ViaLocalAreaNetwork;
  devices_.push_back(std::make_unique<sf::Device>(cfg));
  sf::Device& d = *devices_.back();
  // SITEFALL_BOT_LOGS=1 prints the bots' device logs (their menus, joins, errors).
  if (const char* echo = std::getenv("SITEFALL_BOT_LOGS"); echo && *echo == '1') {
    d.log().setEcho([n = cfg.name](const sf::LogLine& l) {
      std::fprintf(stderr, "[%s %s] %s\n", n.c_str(), sf::logLevelName(l.level), l.text.c_str());
    });
  }
  const auto started = started_;
  d.addSystem<sf::NetworkClient>(d, sf::enetTransportFactory(), options_.net, [started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  });
  // Nobody watches a bot's screen or hears it: no renderer gathering and copying every frame's
  // lists, and no shot effects (what others see of its shots is drawn on their own devices).
  content::GameDeviceOptions game;
  game.render = false;
  game.effects = false;
  content::setupGameDevice(d, game);
  return d;
}

void PracticeBots::drop(sf::Device& d) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& p) { return p.get() == &d; });
  if (it != devices_.end()) devices_.erase(it);
}

void PracticeBots::frame(double dt) {
  now_ += dt;
  seats_->apply(now_);
  for (auto& d : devices_) d->frame(dt);
}

}  // namespace sitefall::bots
