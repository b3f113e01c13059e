#pragma once
// Every room and player property key the game uses, in one place, and the property rules the
// room service enforces for the game, built from the same keys. No platform dependency, so the
// dedicated server links it too.

#include <string>
#include <vector>

#include "service/property_policy.h"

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
// Bots in the room (written at creation, and by the master in the room): at most "BotSeats"
// seats go to bots of skill "BotSkill" (one of botSkills()), and always one seat stays free, so
// a person can join; a person who joins takes a bot's seat. 0 or absent: no bots.
inline constexpr const char* BotSeats = "BotSeats";
inline constexpr const char* BotSkill = "BotSkill";
// True on a player played by a bot (practice), shown beside its name on the scoreboard.
inline constexpr const char* IsBot = "Bot";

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

// The values of "BotSkill", easiest first.
inline constexpr const char* BotSkillEasy = "easy";
inline constexpr const char* BotSkillNormal = "normal";
inline constexpr const char* BotSkillHard = "hard";
inline const std::vector<std::string>& botSkills() {
  static const std::vector<std::string> skills{BotSkillEasy, BotSkillNormal, BotSkillHard};
  return skills;
}

// The lobby-visible keys given at room creation.
inline const std::vector<std::string>& lobbyKeys() {
  static const std::vector<std::string> keys{MapName, GameMode, SpecMode, RoundDuration, KillLimit};
  return keys;
}

// The service's property rules for this game: the lobby keys are creation keys; "HowPlayer" is
// any member's, with a count of the room's players; "Kills" and "Deaths" only grow; "PlayerHP"
// is the master's, the owner writes only -1 (not spawned); every other room key is the
// master's ("BotSeats" and "BotSkill" among them: only the master fills the room with bots),
// every other player key its owner's.
sf::service::PropertyPolicy servicePolicy();

}  // namespace sitefall::props
