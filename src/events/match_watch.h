#pragma once
// The match watcher: turns what a device sees of its room into events of its `EventLog`
// (docs/events.md). It watches the remote calls the device handles and sends, and at the end
// of every frame compares the room with the last frame. Everything it writes is also visible
// to a player of that device, so a real match is logged the same way as a simulated one.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "events/event_log.h"

namespace sitefall::events {

// The site ("A" or "B") a bomb lying at `p` on the device's map was planted in, "" when none.
std::string siteOfBomb(sf::Device& device, sf::Vec3 p);

class MatchWatch : public sf::DeviceSystem {
 public:
  explicit MatchWatch(sf::Device& device);

  void onEndOfFrame() override;
  int order() const override { return 60; }

 private:
  void watchCall(const sf::NetworkView& view, std::string_view name, const sf::RpcArgs& args, int sender);
  void pollRoom(EventLog& log);
  void pollLocal(EventLog& log);
  std::string weaponOf(const sf::NetworkView& shooterView) const;
  void hook();

  sf::Device& device_;
  bool hooked_ = false;

  // The room as seen at the end of the last frame.
  bool inRoom_ = false;
  std::map<int, std::string> players_;  // actor → nick name
  std::map<int, int> teams_;            // actor → "Team"
  int master_ = 0;
  int status_ = 0;
  bool planted_ = false;
  int planter_ = 0, defuser_ = 0;
  std::string bombReason_;  // "bomb" / "defuse" once the bomb decided the round
  int roundsStarted_ = 0;
  // The room's "ReferenceTime" as of the last frame: the time the running round's clock counts
  // from. A result rewrites it in the same change, so the result reports the one before.
  double clockFrom_ = -1;
  // The last hit per victim (shooter, weapon, body part), for the kill's weapon.
  struct Hit {
    int shooter = 0;
    std::string weapon;
    int part = 0;
  };
  std::map<int, Hit> lastHit_;
  // The local player's object last frame (an identity only, never dereferenced).
  const void* ourPlayer_ = nullptr;
  bool cashStarted_ = false;
};

// Adds the log and the watcher to a device.
EventLog& installEventLog(sf::Device& device, std::shared_ptr<EventSink> sink, EventLogOptions options = {});

}  // namespace sitefall::events
