#pragma once
// Bots beside a player's game: headless game devices in the same process, each set up as the
// game sets up a device and played by a bot, that connect to the same room service, go through
// their own menus and quick-join the room the player opens (`sitefall --bots N`). They are
// stepped with the player's device, one frame each per game frame.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bots/bot.h"
#include "platform/net/network.h"

namespace sitefall::bots {

struct PracticeOptions {
  int count = 5;
  Skill skill = Skill::Normal;
  sf::NetworkSettings net;  // the service the player's device uses
  std::uint64_t seed = 1;
  // True once the player's room is open (the player is in it): the bots quick-join then.
  std::function<bool()> roomOpen;
};

class PracticeBots {
 public:
  explicit PracticeBots(PracticeOptions options);
  ~PracticeBots();
  PracticeBots(const PracticeBots&) = delete;
  PracticeBots& operator=(const PracticeBots&) = delete;

  // One frame of every bot device.
  void frame(double dt);
  size_t size() const { return seats_.size(); }
  sf::Device& device(size_t i) { return *seats_.at(i).device; }

 private:
  struct Seat {
    std::unique_ptr<sf::Device> device;
    Bot* bot = nullptr;
    int stage = 0;
    double wait = 0;
    double debug = 0;
    bool releasePending = false;
    sf::Vec2 releaseAt;
  };
  void drive(Seat& s, double dt);
  bool click(Seat& s, const char* caption);

  PracticeOptions options_;
  std::filesystem::path dataRoot_;
  std::shared_ptr<NavLibrary> nav_;
  std::vector<Seat> seats_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace sitefall::bots
