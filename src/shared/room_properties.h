#pragma once
// Every room and player property key the game uses, in one place, with typed reads that
// apply each key's documented default when it is absent.

#include <algorithm>
#include <string>

#include "platform/net/network.h"

namespace sitefall::props {

// Room properties. The first five (and "KillLimit" in free for all) are written once by the
// creating client; the rest by the master client, with the exceptions the match code notes.
inline constexpr const char* MapName = "MapName";
inline constexpr const char* GameMode = "GameMode";
inline constexpr const char* SpecMode = "SpecMode";
inline constexpr const char* RoundDuration = "RoundDuration";
inline constexpr const char* KillLimit = "KillLimit";
inline constexpr const char* ReferenceTime = "ReferenceTime";
inline constexpr const char* GameStatus = "GameStatus";
inline constexpr const char* TeamAScore = "TeamAScore";
inline constexpr const char* TeamBScore = "TeamBScore";
inline constexpr const char* TeamANormalScore = "TeamANormalScore";
inline constexpr const char* TeamBNormalScore = "TeamBNormalScore";
inline constexpr const char* C4Who = "C4Who";
inline constexpr const char* HowPlayer = "HowPlayer";
inline constexpr const char* WinningPlayer = "WinningPlayer";
// True with the status of a bomb round ended because a side that had nobody in it got players:
// no winner, the next round is the first with both sides.
inline constexpr const char* RoundOpening = "RoundOpening";
// True on a player played by a bot (practice), shown beside its name on the scoreboard.
inline constexpr const char* IsBot = "Bot";
// Bots in the room (written at creation, and by the master in the room): at most "BotSeats"
// seats go to bots of skill "BotSkill" ("easy", "normal", "hard"), and always one seat stays
// free, so a person can join; a person who joins takes a bot's seat. 0 or absent: no bots.
inline constexpr const char* BotSeats = "BotSeats";
inline constexpr const char* BotSkill = "BotSkill";

// Player properties, written by the player's own client except "Kills", "Deaths" and
// "PlayerHP", which the master client writes for everyone.
inline constexpr const char* Team = "Team";
inline constexpr const char* Kills = "Kills";
inline constexpr const char* Deaths = "Deaths";
inline constexpr const char* Ping = "Ping";
inline constexpr const char* PlayerHP = "PlayerHP";

// Game modes and the privacy values of "SpecMode".
inline constexpr const char* ModeBomb = "NORMAL";
inline constexpr const char* ModeTeam = "TDM";
inline constexpr const char* ModeFreeForAll = "FFA";
inline constexpr const char* PublicRoom = "CLOSE";
inline constexpr const char* PrivateRoom = "OPEN";

// The lobby-visible keys given at room creation.
inline const std::vector<std::string>& lobbyKeys() {
  static const std::vector<std::string> keys{MapName, GameMode, SpecMode, RoundDuration, KillLimit};
  return keys;
}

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
inline std::string botSkill(const sf::Properties& r) { return r.getString(BotSkill, "normal"); }
// How many bots a room holds: up to "BotSeats", leaving one seat free beside the people.
inline int botsWanted(int botSeats, int maxPlayers, int people) {
  return std::max(0, std::min(botSeats, maxPlayers - 1 - people));
}
// None (actor number 0) when absent.
inline sf::NetPlayerRef winningPlayer(const sf::Properties& r) { return r.getPlayer(WinningPlayer); }

}  // namespace sitefall::props
