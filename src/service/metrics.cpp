/*
 * Turns the service's counters into one text page that a Prometheus server can scrape. The
 * overload taking a Server reads its figures and passes them to the overload taking plain numbers,
 * which writes one block per metric through a small formatting helper and builds the labelled drop
 * counters by hand. Process figures such as CPU time and wire bytes come from the caller, and
 * processCpuSeconds can supply the first. Nothing is kept between calls.
 */
#include "service/metrics.h"

#include <sys/resource.h>

#include <cstdio>

namespace sf::service {

namespace {
// Appends a whole metric: help, type and one sample. The buffer takes 255 characters and snprintf
// cuts what goes beyond, final newline included, so a long name (it is written three times) or
// help text needs a larger buffer. %.17g writes 12 as "12" and keeps enough digits to read back
// the same double.
void line(std::string& out, const char* name, const char* type, const char* help, double value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "# HELP %s %s\n# TYPE %s %s\n%s %.17g\n", name, help, name, type, name, value);
  out += buf;
}
}  // namespace

std::string renderPrometheus(const Server& server, const ProcessFigures& process) {
  return renderPrometheus(server.stats(), server.clientCount(), server.roomCount(), server.lobbyCount(), process);
}

// Takes ready totals, so figures of several servers can be summed first and still give one block
// per metric name.
std::string renderPrometheus(const ServerStats& s, std::size_t clients, std::size_t rooms, std::size_t lobbies,
                             const ProcessFigures& process) {
  std::string out;
  out.reserve(4096);
  line(out, "sitefall_clients", "gauge", "Connected clients.", static_cast<double>(clients));
  line(out, "sitefall_rooms", "gauge", "Open rooms.", static_cast<double>(rooms));
  line(out, "sitefall_messages_in_total", "counter", "Messages received.", static_cast<double>(s.messagesIn));
  line(out, "sitefall_messages_out_total", "counter", "Messages sent.", static_cast<double>(s.messagesOut));
  line(out, "sitefall_bytes_in_total", "counter", "Packet payload bytes received.", static_cast<double>(s.bytesIn));
  line(out, "sitefall_bytes_out_total", "counter", "Packet payload bytes sent.", static_cast<double>(s.bytesOut));
  line(out, "sitefall_packets_in_total", "counter", "Packets received.", static_cast<double>(s.packetsIn));
  line(out, "sitefall_packets_out_total", "counter", "Packets sent.", static_cast<double>(s.packetsOut));
  line(out, "sitefall_wire_bytes_in_total", "counter", "UDP payload bytes received, transport headers included.",
       static_cast<double>(process.wireBytesIn));
  line(out, "sitefall_wire_bytes_out_total", "counter", "UDP payload bytes sent, transport headers included.",
       static_cast<double>(process.wireBytesOut));
  // The per-second gauges are copied from the stats as they are; no rate is worked out here.
  line(out, "sitefall_messages_in_per_second", "gauge", "Messages received per second, last window.",
       s.messagesInPerSecond);
  line(out, "sitefall_messages_out_per_second", "gauge", "Messages sent per second, last window.",
       s.messagesOutPerSecond);
  line(out, "sitefall_bytes_in_per_second", "gauge", "Bytes received per second, last window.", s.bytesInPerSecond);
  line(out, "sitefall_bytes_out_per_second", "gauge", "Bytes sent per second, last window.", s.bytesOutPerSecond);
  line(out, "sitefall_connects_total", "counter", "Connections accepted.", static_cast<double>(s.connects));
  line(out, "sitefall_kicked_total", "counter", "Clients cut off by the service.", static_cast<double>(s.kicked));
  line(out, "sitefall_refused_connections_total", "counter", "Connections turned away at connect.",
       static_cast<double>(s.refusedConnections));
  line(out, "sitefall_timeouts_total", "counter", "Connections lost without a goodbye.", static_cast<double>(s.timeouts));
  line(out, "sitefall_overloaded_total", "counter", "Peers dropped for not draining their send queue.",
       static_cast<double>(s.overloaded));
  line(out, "sitefall_seats_held_total", "counter", "Seats held for players whose connection dropped.",
       static_cast<double>(s.seatsHeld));
  line(out, "sitefall_seats_resumed_total", "counter", "Held seats taken back by a rejoin.",
       static_cast<double>(s.seatsResumed));
  line(out, "sitefall_seats_lost_total", "counter", "Held seats given up (time, size, kick).",
       static_cast<double>(s.seatsLost));
  line(out, "sitefall_lobbies", "gauge", "Lobbies (game versions) with clients or rooms.",
       static_cast<double>(lobbies));
  // One metric with many samples: HELP and TYPE may appear once per metric name, so line(), which
  // writes them with its sample, can't be used in the loop.
  out += "# HELP sitefall_dropped_messages_total Messages dropped, by reason.\n";
  out += "# TYPE sitefall_dropped_messages_total counter\n";
  // The index is cast to DropReason, so position i of the array must count the reason with value
  // i.
  for (std::size_t i = 0; i < s.dropped.size(); ++i) {
    out += "sitefall_dropped_messages_total{reason=\"";
    out += dropReasonName(static_cast<DropReason>(i));
    // The reason goes between quotes unescaped, so its name must hold no quote, backslash or
    // newline.
    out += "\"} " + std::to_string(s.dropped[i]) + "\n";
  }
  line(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.", process.cpuSeconds);
  line(out, "sitefall_uptime_seconds", "gauge", "Seconds since the service started.", process.uptimeSeconds);
  return out;
}

double processCpuSeconds() {
  // Zeroed first because the call's result isn't checked: if it fails, the sum is 0.
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

}  // namespace sf::service
