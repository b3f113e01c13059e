/*
 * Gives the training levels a way to seat bots: a seat maker, set on the player's training
 * service, builds a complete device for each seat asked for. The maker configures the device from
 * its host, connects it through the transport it is handed, sets the game up, adds a bot and loads
 * the main menu. The device and its bot then go back as one seat object, which the training side
 * steps frame by frame and can freeze.
 */
#include "bots/training_seats.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <string>

#include "bots/bot.h"
#include "content/app/game_device.h"
#include "frontend/loader.h"
#include "frontend/training_service.h"
#include "platform/runtime/services.h"
#include "shared/pref_keys.h"

namespace sitefall::bots {

namespace {

// Owns the device and keeps a reference to the bot added to it. Moving the unique_ptr in leaves
// the device where it is, so the reference stays good.
class BotSeat : public TrainingSeat {
 public:
  BotSeat(std::unique_ptr<sf::Device> device, Bot& bot) : device_(std::move(device)), bot_(bot) {}
  // The teardown needs a live device, and device_ is released only after this body has run.
  ~BotSeat() override { content::teardownGameDevice(*device_); }
  sf::Device& device() override { return *device_; }
  void frame(double dt) override { device_->frame(dt); }
  void freeze() override { bot_.setFrozen(true); }

 private:
  std::unique_ptr<sf::Device> device_;
  Bot& bot_;
};

// Values of 2 and above are Hard, 1 is Normal, and everything else, negative numbers included, is
// Easy.
Skill skillOf(int s) { return s >= 2 ? Skill::Hard : s == 1 ? Skill::Normal : Skill::Easy; }

}  // namespace

void installTrainingBots(sf::Device& device) {
  // The lambda holds the library by shared pointer, so all seats made by this maker share one and
  // it outlives this call.
  auto nav = std::make_shared<NavLibrary>();
  TrainingService::of(device).setSeatMaker([nav](sf::Device& host, const TrainingBotSeat& seat, int index,
                                                 sf::TransportFactory transport) -> std::unique_ptr<TrainingSeat> {
    sf::DeviceConfig cfg;
    cfg.name = host.name() + "-trainingbot" + std::to_string(index + 1);
    // The seed follows from the host's seed and the seat, so it repeats from run to run: host seed
    // 7 gives 918 for index 0 and 919 for index 1.
    cfg.seed = host.config().seed * 131 + static_cast<std::uint64_t>(index) + 1;
    cfg.assetRoot = host.assets().root();
    std::error_code ec;
    // A host without a data directory gets one under the system's temporary directory, named after
    // it. Each seat then has its own numbered folder below the base, apart from the host's own
    // data.
    const std::filesystem::path base =
        host.config().dataDir.empty() ? std::filesystem::temp_directory_path(ec) / ("sitefall-" + host.name()) : host.config().dataDir;
    cfg.dataDir = base / "training-seats" / ("seat" + std::to_string(index + 1));
    cfg.reachabilityOverride = sf::Reachability::ViaLocalAreaNetwork;
    auto d = std::make_unique<sf::Device>(cfg);
    d->addSystem<sf::NetworkClient>(*d, std::move(transport));
    // Nobody watches a seat: no renderer, and its screen drawn only while its bot reads it.
    content::GameDeviceOptions game;
    game.render = false;
    content::setupGameDevice(*d, game);
    // A seat has nothing to learn: online play is open on it.
    sf::prefs(*d).setInt(prefkeys::EgitimLevel, prefkeys::kLastTrainingLevel);
    BotOptions b;
    b.skill = skillOf(seat.skill);
    b.team = seat.team;
    b.buy = seat.buy;
    b.seed = cfg.seed;
    b.nav = nav;
    b.drawOnDemand = true;
    Bot& bot = addBot(*d, b);
    bot.setPeaceful(seat.peaceful);
    // Loaded last, when the client, the scenes, the preference and the bot are all in place.
    d->loadScene(kMainMenuSceneIndex);
    return std::make_unique<BotSeat>(std::move(d), bot);
  });
}

}  // namespace sitefall::bots
