#pragma once
// The offline service of the training levels. A training level plays the real match (the
// match controller, the first-person player, weapons, HUD and bots) and that match lives in a
// room; so each device runs a small room service of its own, in process, on an in-memory
// network, and nothing of the training reaches the network or the service the online game uses.
//
// `TrainingService` is a device system, added on first use. A training level calls `begin`:
// the device's client is switched to the in-process service (its own transport is put back
// when a scene outside the training loads), connects, and joins a room of the level's own
// (map, mode, round length). The level's bots are seats: devices of their own beside the
// player's, each set up as the game sets up a device and played by a bot, made by the seat
// maker the executable installs (content/training); they go through their own main menu's
// join into the same room and are stepped once per frame of the player's device.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/device.h"
#include "platform/net/network.h"

namespace sitefall {

// A bot seat of a training level.
struct TrainingBotSeat {
  int team = 2;           // 1 "Counter", 2 "Terorist"
  int skill = 0;          // 0 easy, 1 normal, 2 hard
  bool peaceful = false;  // walks the mode's objective (plants, defuses) and fights nobody
  bool buy = false;       // buys in the buy time
};

// The match a training level plays.
struct TrainingRoom {
  std::string map = "Foundry";  // the map scene the bots load (the level builds the same map)
  std::string mode = "TDM";
  float roundDuration = 600;
  std::vector<TrainingBotSeat> bots;
};

// A seat's device and what steps it.
class TrainingSeat {
 public:
  virtual ~TrainingSeat() = default;
  virtual sf::Device& device() = 0;
  virtual void frame(double dt) = 0;
  // The seat's player stops: it lets go of every control and plays no more.
  virtual void freeze() = 0;
};

class TrainingService : public sf::DeviceSystem {
 public:
  // Makes the device of seat `index` whose client reaches the in-process service through
  // `transport`, started at its main menu; nullptr when it cannot.
  using SeatMaker = std::function<std::unique_ptr<TrainingSeat>(sf::Device& host, const TrainingBotSeat& seat, int index,
                                                                 sf::TransportFactory transport)>;

  explicit TrainingService(sf::Device& device);
  ~TrainingService() override;
  // The device's service, added on first use.
  static TrainingService& of(sf::Device& device);

  void setSeatMaker(SeatMaker maker) { seatMaker_ = std::move(maker); }
  bool hasSeatMaker() const { return static_cast<bool>(seatMaker_); }

  // Joins a new room of this level on the in-process service (the device's client is moved
  // over to it first). The bots are seated once the player's device is in the room.
  void begin(const TrainingRoom& room);
  const TrainingRoom& room() const { return room_; }
  const std::string& roomName() const { return roomName_; }
  // True while the device's client talks to the in-process service.
  bool active() const { return swapped_; }
  size_t seatCount() const { return seats_.size(); }
  // Every seat of the level stops playing (its win panel shows), and seats made later start stopped.
  void freezeSeats();
  bool seatsFrozen() const { return frozen_; }
  sf::Device& seat(size_t i) { return seats_.at(i)->device(); }

  void onNetwork() override;
  void onSceneUnloading() override;
  void onSceneLoaded(int buildIndex) override;
  int order() const override { return -200; }  // the service steps before the client reads

  static constexpr const char* kGameVersion = "v2.7.7";

 private:
  struct Net;
  void release();
  void seatBots();
  sf::NetworkClient* client() const;

  sf::Device& device_;
  std::shared_ptr<Net> net_;
  sf::TransportFactory saved_;
  bool swapped_ = false;
  bool pending_ = false;  // begin() asked for a room not joined yet
  bool seated_ = false;
  bool joinSent_ = false;
  bool frozen_ = false;
  TrainingRoom room_;
  std::string roomName_;
  int rooms_ = 0;
  double clock_ = 0;
  SeatMaker seatMaker_;
  std::vector<std::unique_ptr<TrainingSeat>> seats_;
  std::vector<bool> seatJoined_;
};

}  // namespace sitefall
