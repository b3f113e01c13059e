#pragma once
// Bots beside a player's game: headless game devices, each set up as the game sets up a device
// and played by a bot, that reach a room through their own main menus.
//
// - `BotSeats` serves a device's BotHost (shared/bot_host.h): the master's match controller asks
//   it to keep N bots in its room (a practice match, a room filled with bots); new bots join the
//   room by name (ONLINE, QUICK PLAY, Join by Name), the latest leave first when fewer are
//   wanted, and all leave once the master stops asking (it left the room or the game).
//   Where the devices come from is the caller's (`SeatDevices`): the executable makes its own
//   and steps them with its device, a journey adds them to its harness.
// - `PracticeBots` is the executable's: its own devices on the same room service as the player,
//   the player's BotHost, and `--bots N` bots that quick-join the room the player opens.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot.h"
#include "platform/net/network.h"

namespace sitefall::bots {

// Takes a bot's device from its main menu into a room. With a room's name: it connects, finds
// the room in the lobby's list and joins it through the menu controller's join (what Join by
// Name does once its search found the room), so a seat fills about a second after it is
// wanted (a room not in the list yet is waited for). Without one: ONLINE, QUICK PLAY and Quick
// Join once `roomOpen` says so. A join that fails (the menu's error box, the search's failure
// window, or a join not in the room kJoinSeconds after it was asked) marks the seat failed.
class SeatDriver : public sf::DeviceSystem {
 public:
  SeatDriver(sf::Device& device, std::string room, std::function<bool()> roomOpen = {});
  void onInput() override;
  int order() const override { return -1001; }  // before the bot (which waits for the match)
  bool failed() const { return failed_; }
  static constexpr float kJoinSeconds = 10.0f;
  const std::string& room() const { return room_; }

 private:
  bool click(const char* caption);
  void joinByName();
  sf::Device& device_;
  std::string room_;
  std::function<bool()> roomOpen_;
  double wait_ = 0;
  bool releasePending_ = false;
  sf::Vec2 releaseAt_;
  float joinAsked_ = -1;  // device time of the join by name (-1: not yet)
  bool failed_ = false;
};

// Where a host's bot devices come from: `make` returns a new device with its service client,
// set up by content::setupGameDevice and not started; `drop` closes one.
struct SeatDevices {
  std::function<sf::Device&(const std::string& name, std::uint64_t seed)> make;
  std::function<void(sf::Device&)> drop;
  // The devices have no renderer: their bots lay out the screen only while they read it
  // (BotOptions::drawOnDemand).
  bool headless = false;
};

class BotSeats {
 public:
  BotSeats(SeatDevices devices, std::uint64_t seed, std::shared_ptr<NavLibrary> nav = {});
  ~BotSeats();
  BotSeats(const BotSeats&) = delete;
  BotSeats& operator=(const BotSeats&) = delete;

  // Gives `owner` a BotHost served by these seats (held weakly: the seats may go first).
  static void install(sf::Device& owner, const std::shared_ptr<BotSeats>& seats);

  // The wish of the owner's match controller (BotHost::keep); `now` on the caller's clock.
  void keep(const std::string& room, int count, const std::string& skill);
  // Actor numbers of the bots in the room, and of those that left it in the last kLeftSeconds.
  std::vector<int> actors() const;
  static constexpr double kLeftSeconds = 3.0;
  // Bots started that are not in the room yet.
  int joining() const;
  // Carries the wish out, between device frames (devices are made and dropped here): starts
  // the bots missing, drops those above the count (they leave the room first) and those whose
  // join failed (a new one takes the seat). With no wish for kStaleSeconds (the owner's match
  // controller is gone) every bot leaves.
  void apply(double now);
  static constexpr double kStaleSeconds = 2.0;

  size_t size() const { return seats_.size(); }
  sf::Device& device(size_t i) { return *seats_.at(i).device; }
  Bot& bot(size_t i) { return *seats_.at(i).bot; }

 private:
  struct Seat {
    sf::Device* device = nullptr;
    Bot* bot = nullptr;
    SeatDriver* driver = nullptr;
  };
  void drop(Seat& s);

  SeatDevices devices_;
  std::uint64_t seed_;
  std::shared_ptr<NavLibrary> nav_;
  std::vector<Seat> seats_;
  std::vector<std::pair<int, double>> left_;  // actor number, when it left
  std::string room_;
  std::string skill_ = "normal";
  int count_ = 0;
  bool asked_ = false;    // a wish came since the last apply
  double lastWish_ = -1;  // when the last wish came (apply's clock)
  double now_ = 0;
  int made_ = 0;
};

struct PracticeOptions {
  int count = 0;  // `--bots N`: bots that quick-join the room the player opens
  Skill skill = Skill::Normal;
  sf::NetworkSettings net;  // the service the player's device uses
  std::uint64_t seed = 1;
  // True once the player's room is open (the player is in it): the quick-join bots join then.
  std::function<bool()> roomOpen;
};

class PracticeBots {
 public:
  // Gives `player` a BotHost (practice matches and rooms filled with bots) and starts the
  // options' quick-join bots.
  PracticeBots(sf::Device& player, PracticeOptions options);
  ~PracticeBots();
  PracticeBots(const PracticeBots&) = delete;
  PracticeBots& operator=(const PracticeBots&) = delete;

  // One frame of every bot device (after the player's).
  void frame(double dt);
  size_t size() const { return devices_.size(); }
  sf::Device& device(size_t i) { return *devices_.at(i); }

 private:
  sf::Device& make(const std::string& name, std::uint64_t seed);
  void drop(sf::Device& d);

  PracticeOptions options_;
  std::filesystem::path dataRoot_;
  std::shared_ptr<NavLibrary> nav_;
  std::shared_ptr<BotSeats> seats_;
  std::vector<std::unique_ptr<sf::Device>> devices_;
  std::chrono::steady_clock::time_point started_;
  double now_ = 0;
};

}  // namespace sitefall::bots
