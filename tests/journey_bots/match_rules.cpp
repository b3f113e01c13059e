#include "match_rules.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace sitefall::testing {

std::vector<LoggedEvent> readEventLog(const std::string& text, std::vector<std::string>& errors) {
  std::vector<LoggedEvent> out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("t") || !j.contains("ev") || !j["t"].is_number() ||
        !j["ev"].is_string()) {
      errors.push_back("line " + std::to_string(n) + " is not an event: " + line);
      continue;
    }
    out.push_back({j["t"].get<double>(), j["ev"].get<std::string>(), j});
  }
  return out;
}

std::vector<const LoggedEvent*> eventsOf(const std::vector<LoggedEvent>& log, const std::string& ev) {
  std::vector<const LoggedEvent*> out;
  for (const auto& e : log)
    if (e.ev == ev) out.push_back(&e);
  return out;
}

namespace {

// Devices stamp with their own estimate of the shared clock: a few milliseconds apart.
constexpr double kClockSlack = 0.1;

std::string at(const LoggedEvent& e) {
  std::ostringstream o;
  o << "at " << e.t << " (" << e.j.dump() << ")";
  return o.str();
}

}  // namespace

std::vector<std::string> checkMatchRules(const std::vector<LoggedEvent>& log, const MatchRules& rules) {
  std::vector<std::string> bad;
  auto fail = [&](const std::string& what, const LoggedEvent& e) { bad.push_back(what + " " + at(e)); };
  const bool bomb = rules.mode == "NORMAL";
  const bool ffa = rules.mode == "FFA";

  // The service clock goes forward.
  for (size_t i = 1; i < log.size(); ++i)
    if (log[i].t + kClockSlack < log[i - 1].t) fail("the clock went back", log[i]);

  std::map<int, int> team;             // actor → team
  std::map<int, int> cash;             // actor → cash as the log says
  std::map<int, int> kills;            // actor → kills this match
  int scoreA = 0, scoreB = 0;          // as the results say
  int teamKillsA = 0, teamKillsB = 0;  // kills scored per team this match (team mode)
  int round = 1;
  double roundStart = -1, plantAt = -1;
  // The round clock runs from the reference time: written at the room's start and with every
  // result (a bomb round's clock therefore includes the 4.75 s pause before it), and again
  // when a team-mode match restarts.
  double clockFrom = -1;
  bool roundOpen = true;
  bool matchOver = false;
  const LoggedEvent* lastBuy = nullptr;
  std::vector<const LoggedEvent*> pendingKillCash;  // kills awaiting the killer's cash

  for (size_t i = 0; i < log.size(); ++i) {
    const LoggedEvent& e = log[i];
    const auto& j = e.j;
    if (e.ev == "room") {
      // The match controller writes the first reference time as the device enters the room.
      roundStart = clockFrom = e.t;
    } else if (e.ev == "team") {
      team[j["player"].get<int>()] = j["team"].get<int>();
    } else if (e.ev == "round_start") {
      if (roundOpen && roundStart >= 0) fail("a round started while one was running", e);
      if (j["round"].get<int>() != round + 1) fail("round numbers skip", e);
      round = j["round"].get<int>();
      roundStart = e.t;
      if (!bomb) clockFrom = e.t;
      plantAt = -1;
      roundOpen = true;
      if (matchOver) {
        scoreA = scoreB = teamKillsA = teamKillsB = 0;
        kills.clear();
        matchOver = false;
      }
    } else if (e.ev == "plant") {
      if (!bomb) fail("a bomb planted outside bomb mode", e);
      if (plantAt >= 0) fail("two bombs planted in one round", e);
      if (j.value("site", std::string()) != "A" && j.value("site", std::string()) != "B")
        fail("the bomb is not in a site", e);
      if (team[j["player"].get<int>()] != 2) fail("the bomb planted by a player not of team 2", e);
      plantAt = e.t;
    } else if (e.ev == "explode") {
      // The bomb counts 45 s from the plant.
      if (plantAt < 0) fail("an explosion without a bomb", e);
      else if (std::fabs(e.t - plantAt - 45.0) > 1.0) fail("the bomb exploded " + std::to_string(e.t - plantAt) + " s after the plant", e);
    } else if (e.ev == "defuse") {
      if (plantAt < 0) fail("a defuse without a bomb", e);
      if (team[j["player"].get<int>()] != 1) fail("the bomb defused by a player not of team 1", e);
    } else if (e.ev == "kill") {
      const int killer = j["killer"].get<int>(), victim = j["victim"].get<int>();
      if (killer != victim) {
        if (!ffa && team[killer] == team[victim]) fail("a team mate killed", e);
        ++kills[killer];
        if (!ffa && team[killer] == 1) ++teamKillsA;
        if (!ffa && team[killer] == 2) ++teamKillsB;
        pendingKillCash.push_back(&e);
      }
    } else if (e.ev == "cash") {
      const int p = j["player"].get<int>();
      const std::string reason = j["reason"].get<std::string>();
      const int change = j["change"].get<int>(), now = j["cash"].get<int>();
      if (reason == "start") {
        if (change != 1600 || now != 1600) fail("the start cash is not 1600", e);
      } else {
        if (!cash.count(p)) fail("cash changed before the start cash", e);
        else if (cash[p] + change != now) fail("the cash does not add up", e);
      }
      static const std::map<std::string, int> kFixed{{"kill", 200}, {"headshot", 250}, {"round_win", 250}, {"ffa_win", 500}};
      if (auto it = kFixed.find(reason); it != kFixed.end() && change != it->second)
        fail(reason + " pays " + std::to_string(it->second), e);
      if (reason == "round_win" && !bomb) fail("a round bonus outside bomb mode", e);
      if (reason == "ffa_win" && !ffa) fail("a winner's bonus outside free-for-all", e);
      if (reason == "buy") {
        if (change >= 0) fail("a purchase that costs nothing", e);
        // The purchase follows at once on the same device.
        const LoggedEvent* next = i + 1 < log.size() ? &log[i + 1] : nullptr;
        if (!next || next->ev != "buy" || next->j["player"] != j["player"] ||
            next->j["cash_before"].get<int>() - next->j["cash_after"].get<int>() != -change)
          fail("a purchase's cash without its buy", e);
      }
      if (reason == "kill" || reason == "headshot") {
        bool found = false;
        for (auto it = pendingKillCash.begin(); it != pendingKillCash.end(); ++it) {
          const auto& k = (*it)->j;
          if (k["killer"].get<int>() == p && e.t - (*it)->t < 1.0) {
            if ((reason == "headshot") != k["headshot"].get<bool>()) fail("kill cash for the wrong body part", e);
            pendingKillCash.erase(it);
            found = true;
            break;
          }
        }
        if (!found) fail("kill cash without a kill", e);
      }
      if (reason == "buy" && (now < 0)) fail("cash below zero", e);
      cash[p] = now;
    } else if (e.ev == "buy") {
      lastBuy = &e;
      if (roundStart >= 0 && e.t - roundStart > 16.0 && bomb) fail("a purchase after the buy time", e);
    } else if (e.ev == "round_end") {
      if (!roundOpen) fail("two results for one round", e);
      roundOpen = false;
      if (j["round"].get<int>() != round) fail("the result names another round", e);
      const int winner = j["winner"].get<int>();
      const std::string reason = j["reason"].get<std::string>();
      if (bomb) {
        if (winner == 1) ++scoreA;
        if (winner == 2) ++scoreB;
        if (winner != 1 && winner != 2 && !(winner == 3 && reason == "opening"))
          fail("a bomb round without a winning team", e);
        if (reason == "bomb" && winner != 2) fail("the bomb went off and team 2 did not win", e);
        if (reason == "defuse" && winner != 1) fail("the bomb was defused and team 1 did not win", e);
        if (reason == "time") {
          // The round clock runs out (the result is written a second later).
          // The master sees less than 1 s left and writes the result a second later.
          const double from = j.contains("clock_from") ? j["clock_from"].get<double>() : clockFrom;
          const double length = e.t - from;
          if (from >= 0 && (length < rules.roundSeconds - 0.5 || length > rules.roundSeconds + 1.0))
            fail("a time-out after " + std::to_string(length) + " s", e);
          if (winner != 1) fail("a time-out not won by team 1", e);
        }
        // Every winner gets the round bonus, shortly before the result; nobody else does.
        if (scoreA < 12 && scoreB < 12) {
          std::set<int> paid;
          for (size_t k = 0; k < log.size(); ++k) {
            const LoggedEvent& c = log[k];
            if (c.ev == "cash" && c.j["reason"] == "round_win" && c.t > e.t - 4.0 && c.t <= e.t + kClockSlack)
              paid.insert(c.j["player"].get<int>());
          }
          for (const auto& [actor, t] : team) {
            const bool won = t == winner;
            if (won && !paid.count(actor) && cash.count(actor)) fail("a winner without the round bonus: " + std::to_string(actor), e);
            if (!won && paid.count(actor)) fail("a loser with the round bonus: " + std::to_string(actor), e);
          }
        }
      } else {
        // One result ends the match: when the clock runs out (or the kill limit is reached).
        // The match's clock counts from the room's reference time, which the result reports
        // (the log's first event and a new match's round_start are a few frames off it).
        const double from = j.contains("clock_from") ? j["clock_from"].get<double>() : roundStart;
        const double length = e.t - from;
        // The master ends the match when less than 1 s is left on its clock.
        if (reason == "time" && from >= 0 &&
            (length < rules.roundSeconds - (j.contains("clock_from") ? 1.0 : 1.3) || length > rules.roundSeconds - 0.7))
          fail("the match ended after " + std::to_string(length) + " s", e);
        if (!ffa) {
          if (j["score_a"].get<int>() != teamKillsA || j["score_b"].get<int>() != teamKillsB)
            fail("team scores " + j["score_a"].dump() + ":" + j["score_b"].dump() + " but kills " +
                     std::to_string(teamKillsA) + ":" + std::to_string(teamKillsB),
                 e);
          const int expected = teamKillsA > teamKillsB ? 1 : teamKillsB > teamKillsA ? 2 : 3;
          if (winner != expected) fail("the result is not the team with more kills", e);
        } else {
          int best = -1, bestKills = -1;
          for (const auto& [actor, k] : kills)
            if (k > bestKills) best = actor, bestKills = k;
          if (winner != 3) fail("a free-for-all result that is not 3", e);
          const int wp = j.value("winning_player", 0);
          if (bestKills > 0 && kills[wp] != bestKills) fail("the winning player " + std::to_string(wp) + " does not have the most kills (" + std::to_string(best) + ")", e);
        }
        matchOver = true;
      }
      if (bomb && (j["score_a"].get<int>() != scoreA || j["score_b"].get<int>() != scoreB))
        fail("scores " + j["score_a"].dump() + ":" + j["score_b"].dump() + " but results " + std::to_string(scoreA) +
                 ":" + std::to_string(scoreB),
             e);
      // The next round (or match) starts 4.75 s (bomb) or 5 s (team modes) after the result.
      for (size_t k = i + 1; k < log.size(); ++k)
        if (log[k].ev == "round_start") {
          const double gap = log[k].t - e.t;
          const double expected = bomb ? 4.75 : 5.0;
          if (std::fabs(gap - expected) > 1.1) fail("the next round started " + std::to_string(gap) + " s after the result", log[k]);
          break;
        }
      if (bomb && (scoreA >= 12 || scoreB >= 12)) matchOver = true;
      if (bomb) clockFrom = e.t;
    }
  }
  for (const LoggedEvent* k : pendingKillCash)
    if (k->t < log.back().t - 1.0) fail("a kill without the killer's cash", *k);
  (void)lastBuy;
  return bad;
}

}  // namespace sitefall::testing
