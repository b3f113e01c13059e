#pragma once
// The match event log: one JSON object a line, each with the service time ("t") and the kind
// ("ev"), written for the game (`sitefall --events FILE`) and the simulator (`sitefall-sim
// --events FILE`). The schema is in docs/events.md.
//
// An `EventLog` is a device system holding the sink; the match watcher (`match_watch.h`)
// learns what happens in three ways:
// - it watches the device's remote calls, received and sent (fire, hit, kill, bomb, chat);
// - at the end of every frame it compares the room with what it saw last (join, leave, team,
//   master change, round and match results, the bomb planted, the local player spawned);
// - the game's own code reports what only the device knows (`events::emit`: the local
//   player's cash and purchases).
// Several devices may share one `EventSink`; a device that `observesRoom` writes the events
// of the whole room, the others only their own player's (the simulator lets one device
// observe, so nothing is written twice).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/device.h"
#include "platform/net/network.h"

namespace sitefall::events {

// One event: its kind and fields in the order given. Values are integers, numbers, texts or
// flags; numbers are written with three decimals so the same run writes the same bytes.
class Event {
 public:
  using Value = std::variant<std::int64_t, double, std::string, bool>;
  explicit Event(std::string kind) : kind_(std::move(kind)) {}
  Event& add(std::string key, int v) { return put(std::move(key), static_cast<std::int64_t>(v)); }
  Event& add(std::string key, double v) { return put(std::move(key), v); }
  Event& add(std::string key, float v) { return put(std::move(key), static_cast<double>(v)); }
  Event& add(std::string key, bool v) { return put(std::move(key), v); }
  Event& add(std::string key, std::string v) { return put(std::move(key), std::move(v)); }
  Event& add(std::string key, const char* v) { return put(std::move(key), std::string(v)); }
  const std::string& kind() const { return kind_; }
  const std::vector<std::pair<std::string, Value>>& fields() const { return fields_; }
  // {"t":…,"ev":"kind",…}
  std::string toJson(double serviceTime) const;

 private:
  Event& put(std::string key, Value v) {
    fields_.emplace_back(std::move(key), std::move(v));
    return *this;
  }
  std::string kind_;
  std::vector<std::pair<std::string, Value>> fields_;
};

std::string jsonString(std::string_view s);

// Where lines go: a stream (a file the sink opened, or one the caller owns).
class EventSink {
 public:
  explicit EventSink(std::ostream& out) : out_(&out) {}
  // Opens (truncates) the file; nullptr and `error` set when it cannot be written.
  static std::unique_ptr<EventSink> open(const std::filesystem::path& file, std::string* error);
  ~EventSink();
  void write(const std::string& line);
  std::uint64_t lines() const { return lines_; }

 private:
  EventSink() = default;
  std::unique_ptr<std::ostream> owned_;
  std::ostream* out_ = nullptr;
  std::uint64_t lines_ = 0;
};

struct EventLogOptions {
  // Write the room's events (everyone's fire, hits, kills, results...), not only this device's
  // own player's.
  bool observesRoom = true;
};

// The device's log: the sink and the service time events are stamped with.
class EventLog : public sf::DeviceSystem {
 public:
  EventLog(sf::Device& device, std::shared_ptr<EventSink> sink, EventLogOptions options = {});

  // Writes one event stamped with the service time now (the device's shared clock; 0 before
  // the device first connected).
  void write(const Event& e);
  bool observesRoom() const { return options_.observesRoom; }
  double serviceTime() const;

 private:
  sf::Device& device_;
  std::shared_ptr<EventSink> sink_;
  EventLogOptions options_;
};

// Reports an event of this device to its log, if it has one (otherwise nothing happens).
void emit(sf::Device& device, const Event& e);
// The local player's cash changed: reason ("start", "kill", "headshot", "round_win",
// "match_win", "buy"), the change (negative for spending) and the new amount.
void emitCash(sf::Device& device, std::string_view reason, int change, int total);

}  // namespace sitefall::events
