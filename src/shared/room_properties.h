#pragma once
// Typed reads of the room and player properties (keys in shared/room_keys.h) that apply each
// key's documented default when it is absent.

#include <algorithm>
#include <string>

#include "platform/net/network.h"
#include "shared/room_keys.h"

namespace sitefall::props {

// Team of a player: 1 or 2, and 0 for absent or any other value (spectator).
inline int team(const sf::Properties& p) {
  const int t = p.getInt(Team, 0);
  return t == 1 || t == 2 ? t : 0;
}
inline int kills(const sf::Properties& p) { return p.getInt(Kills, 0); }
inline int deaths(const sf::Properties& p) { return p.getInt(Deaths, 0); }
inline int ping(const sf::Properties& p) { return p.getInt(Ping, 0); }
// Health as damage sees it: absent counts as 100.
inline int hpForDamage(const sf::Properties& p) { return p.getInt(PlayerHP, 100); }
// Round end by elimination: absent or below 1 counts as dead.
inline bool aliveForRoundEnd(const sf::Properties& p) { return p.has(PlayerHP) && p.getInt(PlayerHP, -1) >= 1; }
inline bool isBot(const sf::Properties& p) { return p.getBool(IsBot, false); }
// Waiting for the next round: a team picked mid-round ("PlayerHP" -1 until the spawn) or no
// health at all. A kill writes at least 0.
inline bool waitingForRound(const sf::Properties& p) { return p.getInt(PlayerHP, -1) == -1; }
// Spectator camera: above 0 counts as alive, absent as not alive.
inline bool aliveForSpectating(const sf::Properties& p) { return p.has(PlayerHP) && p.getInt(PlayerHP, -1) > 0; }

// Room reads.
inline std::string gameMode(const sf::Properties& r) { return r.getString(GameMode, ""); }
inline int gameStatus(const sf::Properties& r) { return r.getInt(GameStatus, 0); }
// Absent (every mode but free for all): -1, no limit.
inline int killLimit(const sf::Properties& r) { return r.getInt(KillLimit, -1); }
inline float roundDuration(const sf::Properties& r) { return r.getFloat(RoundDuration, 0.0f); }
inline float referenceTime(const sf::Properties& r) { return r.getFloat(ReferenceTime, 0.0f); }
inline std::string c4Who(const sf::Properties& r) { return r.getString(C4Who, ""); }
inline int howPlayer(const sf::Properties& r) { return r.getInt(HowPlayer, 0); }
inline int botSeats(const sf::Properties& r) { return std::max(0, r.getInt(BotSeats, 0)); }
// One of botSkills(); "normal" when absent or unknown.
inline std::string botSkill(const sf::Properties& r) {
  const std::string s = r.getString(BotSkill, BotSkillNormal);
  const auto& all = botSkills();
  return std::find(all.begin(), all.end(), s) != all.end() ? s : std::string(BotSkillNormal);
}
// How many bots a room holds: up to "BotSeats", leaving one seat free beside the people.
inline int botsWanted(int botSeats, int maxPlayers, int people) {
  return std::max(0, std::min(botSeats, maxPlayers - 1 - people));
}
// None (actor number 0) when absent.
inline sf::NetPlayerRef winningPlayer(const sf::Properties& r) { return r.getPlayer(WinningPlayer); }

}  // namespace sitefall::props
