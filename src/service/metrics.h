#pragma once
// The server's counters in the Prometheus text format (version 0.0.4).

#include <string>

#include "service/server.h"

namespace sf::service {

struct ProcessFigures {
  double cpuSeconds = 0;     // user + system CPU time of the process
  double uptimeSeconds = 0;
  std::uint64_t wireBytesIn = 0, wireBytesOut = 0;
};

std::string renderPrometheus(const Server& server, const ProcessFigures& process);
// The same from figures added up over several servers (the workers of a node).
std::string renderPrometheus(const ServerStats& stats, std::size_t clients, std::size_t rooms, std::size_t lobbies,
                             const ProcessFigures& process);

// CPU seconds used by this process so far (user + system).
double processCpuSeconds();

}  // namespace sf::service
