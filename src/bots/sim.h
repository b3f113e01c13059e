#pragma once
// A whole match without a person: a room service and N devices in one process on a stepped
// clock, every seat a bot (`sitefall-sim`, the bots' tests). Each device is set up exactly as
// the executable sets it up (`content::setupGameDevice`), reaches the room through its main
// menu by clicks (the first creates the room, the others quick-join), and plays through its
// input only. The same options and seed give the same match, event for event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot.h"
#include "events/event_log.h"
#include "platform/core/harness.h"
#include "service/memory_transport.h"
#include "service/server.h"

namespace sitefall::bots {

struct SimOptions {
  std::string map = "Dockside";  // the map's scene name
  std::string mode = "NORMAL";   // "NORMAL", "TDM", "FFA"
  int players = 10;              // 2..14
  std::uint64_t seed = 7;
  // Seconds a frame, for every device. 15 frames a second: just shorter than the fastest gun's
  // shot interval (0.075 s), so no gun fires twice in one frame, and about half the work of 30.
  double frameTime = 1.0 / 15.0;
  // Seconds of a fixed step (physics, triggers, the ground check, the master's round clock);
  // 0: one a frame. The game steps every 0.02 s; with 15 frames a second the bots' matches
  // come out the same event for event at 50, 30 or 15 steps a second, and 15 is the cheapest.
  double fixedStep = 0;
  Skill skill = Skill::Normal;
  // Seconds of a round ("NORMAL") or of the match ("TDM", "FFA"); 0: the mode's own.
  int roundSeconds = 0;
  // Free-for-all kill limit: index into 30, 50, 75, 100.
  int killLimitIndex = 0;
  std::shared_ptr<events::EventSink> events;  // none: no log
  // Nobody watches: the devices have no renderer and draw their canvas and GUI only on the
  // frames their bot reads or clicks them (BotOptions::drawOnDemand). False: every device
  // renders (recording renderer) and draws every frame, as the executable's devices do.
  bool headless = true;
};

class SimMatch {
 public:
  explicit SimMatch(SimOptions options);
  ~SimMatch();
  SimMatch(const SimMatch&) = delete;
  SimMatch& operator=(const SimMatch&) = delete;

  // Starts every device, creates the room on the first and lets the others join; true once
  // every device is in the map (the bots then choose their teams). `error` says what failed.
  bool start(std::string* error = nullptr);
  // Steps the match for simulated seconds.
  void run(double seconds);
  void step(int frames = 1) { harness_.step(frames); }
  bool stepUntil(const std::function<bool()>& predicate, int maxFrames) { return harness_.stepUntil(predicate, maxFrames); }

  sf::Harness& harness() { return harness_; }
  sf::service::Server& server() { return *server_; }
  sf::Device& device(size_t i) { return *devices_.at(i); }
  Bot& bot(size_t i) { return *bots_.at(i); }
  size_t size() const { return devices_.size(); }
  const SimOptions& options() const { return options_; }
  // The scene names of the shipped maps.
  const std::vector<std::string>& maps() const { return maps_; }

 private:
  bool clickWhenSeen(sf::Device& d, const std::string& caption, int maxFrames);
  sf::Device& addDevice(int index);

  SimOptions options_;
  sf::service::MemoryNetwork net_;
  std::unique_ptr<sf::service::ServerTransport> transport_;
  std::unique_ptr<sf::service::Server> server_;
  sf::Harness harness_;
  std::shared_ptr<NavLibrary> nav_;
  std::vector<sf::Device*> devices_;
  std::vector<Bot*> bots_;
  std::vector<std::string> maps_;
};

}  // namespace sitefall::bots
