#pragma once
// Checks a match event log (docs/events.md) against the match's rules: the clocks of rounds,
// matches and the bomb, cash changes by reason, one result per round, scores that follow the
// results, and kill credit.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sitefall::testing {

struct LoggedEvent {
  double t = 0;
  std::string ev;
  nlohmann::json j;
};

// One event a line; a line that is not a JSON object with "t" and "ev" is reported in `errors`.
std::vector<LoggedEvent> readEventLog(const std::string& text, std::vector<std::string>& errors);

struct MatchRules {
  std::string mode = "NORMAL";
  double roundSeconds = 240;  // a round ("NORMAL") or the match ("TDM", "FFA")
};

// The broken rules, one line each; empty when the log keeps them all.
std::vector<std::string> checkMatchRules(const std::vector<LoggedEvent>& log, const MatchRules& rules);

// Events of a kind.
std::vector<const LoggedEvent*> eventsOf(const std::vector<LoggedEvent>& log, const std::string& ev);

}  // namespace sitefall::testing
