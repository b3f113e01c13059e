/*
 * Turns match events into lines of JSON on a stream. An event serialises itself, the log stamps it
 * with the network client's clock, and the sink adds the newline and counts the line. The two free
 * functions at the end look the log up on the device first. A missing log, sink or stream is not
 * an error: the event is simply dropped.
 */
#include "events/event_log.h"

#include <cstdio>
#include <fstream>

namespace sitefall::events {

std::string jsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (const char ch : s) {
    // Without the unsigned cast, a UTF-8 byte such as 0xC3 could be negative, pass the test for
    // control characters below and be escaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;  // UTF-8 passes through
        }
    }
  }
  out += '"';
  return out;
}

namespace {
std::string number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  // -0.000 and 0.000 are one value.
  if (std::string_view(buf) == "-0.000") return "0.000";
  return buf;
}
}  // namespace

std::string Event::toJson(double serviceTime) const {
  std::string out = "{\"t\":" + number(serviceTime) + ",\"ev\":" + jsonString(kind_);
  for (const auto& [key, value] : fields_) {
    out += ',';
    out += jsonString(key);
    out += ':';
    // Integers are tested before doubles and keep no decimals: 3 stays 3, while 3.0 becomes 3.000.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::int64_t>)
            out += std::to_string(v);
          else if constexpr (std::is_same_v<T, double>)
            out += number(v);
          else if constexpr (std::is_same_v<T, bool>)
            out += v ? "true" : "false";
          else
            out += jsonString(v);
        },
        value);
  }
  out += '}';
  return out;
}

std::unique_ptr<EventSink> EventSink::open(const std::filesystem::path& file, std::string* error) {
  // Binary mode keeps the line end a single byte on every platform.
  auto f = std::make_unique<std::ofstream>(file, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!*f) {
    if (error) *error = "cannot write the event log '" + file.string() + "'";
    return nullptr;
  }
  // The default constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<EventSink> sink(new EventSink());
  sink->out_ = f.get();
  sink->owned_ = std::move(f);
  return sink;
}

EventSink::~EventSink() {
  // Also flushes a stream the caller owns, which therefore has to outlive the sink.
  if (out_) out_->flush();
}

void EventSink::write(const std::string& line) {
  if (!out_) return;
  *out_ << line << '\n';
  ++lines_;
}

EventLog::EventLog(sf::Device& device, std::shared_ptr<EventSink> sink, EventLogOptions options)
    : device_(device), sink_(std::move(sink)), options_(options) {}

double EventLog::serviceTime() const {
  const auto* client = device_.system<sf::NetworkClient>();
  return client ? client->time() : 0.0;
}

void EventLog::write(const Event& e) {
  if (sink_) sink_->write(e.toJson(serviceTime()));
}

void emit(sf::Device& device, const Event& e) {
  if (auto* log = device.system<EventLog>()) log->write(e);
}

void emitCash(sf::Device& device, std::string_view reason, int change, int total) {
  auto* log = device.system<EventLog>();
  if (!log) return;
  const auto* client = device.system<sf::NetworkClient>();
  Event e("cash");
  // -1 stands for a change made outside a room, where there is no actor number to report.
  e.add("player", client && client->inRoom() ? client->localPlayer().actorNumber() : -1)
      .add("reason", std::string(reason))
      .add("change", change)
      .add("cash", total);
  log->write(e);
}

}  // namespace sitefall::events
