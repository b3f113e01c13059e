#pragma once
// Every stored-preference key of the game's own code, with the default each reader uses when
// the key is absent. The advertising and room services keep keys of their own in the same
// store; those are theirs.

namespace sitefall::prefkeys {

// string; absent: a generated "Gamer" + five digits. Written by the profile window.
inline constexpr const char* PlayerName = "PlayerName";
// string; the nick name " " + name + " " of the last join or create.
inline constexpr const char* JoinPlayerName = "JoinPlayerName";
// int index into 2, 4 ... 14; absent: 3 (8 players).
inline constexpr const char* SelectedPlayerLimit = "SelectedPlayerLimit";
inline constexpr int kDefaultPlayerLimit = 3;
// int index into "NORMAL", "TDM", "FFA"; absent: 0.
inline constexpr const char* SelectedGameMode = "SelectedGameMode";
// int index into "CLOSE", "OPEN"; absent: 0.
inline constexpr const char* SelectedSpecRoom = "SelectedSpecRoom";
// int index into the maps a room can be created on; absent: 0.
inline constexpr const char* SelectedMap = "SelectedMap";
// The practice panel's last choices (indices of mode, map and skill; the number of bots).
inline constexpr const char* PracticeMode = "PracticeMode";
inline constexpr const char* PracticeMap = "PracticeMap";
inline constexpr const char* PracticeBots = "PracticeBots";
inline constexpr const char* PracticeSkill = "PracticeSkill";
// int language index (0 English); absent: 0.
inline constexpr const char* SelectedLanguages = "SelectedLanguages";
// int country index; absent: 0.
inline constexpr const char* SelectedFrom = "SelectedFrom";
// int starting cash, written as 1600 at every front-end start; absent: 0.
inline constexpr const char* StartMoney = "StartMoney";
inline constexpr int kStartMoney = 1600;
// int quality level; absent or out of range: number of levels / 2.
inline constexpr const char* Quality = "Quality";
// float look sensitivity; absent: 1.7.
inline constexpr const char* MouseSensitivity = "MouseSensitivity";
inline constexpr float kDefaultMouseSensitivity = 1.7f;
// string: the key table, one sf::keyName per action joined by commas; absent: the defaults.
// Written by the options window's key page (shared/key_bindings.h).
inline constexpr const char* KeyBindings = "KeyBindings";
// int 1 / 0: the vertical look inverted; absent: 0.
inline constexpr const char* InvertLook = "InvertLook";
// float look sensitivity of a finger on the touch screen; absent or out of 0.1..7: the stored
// "MouseSensitivity" (the one look sensitivity before), else 1.7.
inline constexpr const char* TouchLookSensitivity = "TouchLookSensitivity";
// string: the player's touch layout (shared/touch_layout.h); absent: the default places.
inline constexpr const char* TouchLayout = "TouchLayout";
// int highest unlocked training level (0..9, may reach 10); absent: 0.
inline constexpr const char* EgitimLevel = "EgitimLevel";
// int training level being played; absent: 0.
inline constexpr const char* EgitimSeciliLevel = "EgitimSeciliLevel";

// int 1 / 0: the weapon fires by itself while an enemy is under the crosshair; absent: 1.
// Written by the options window.
inline constexpr const char* AutoFire = "AutoFire";
inline constexpr int kDefaultAutoFire = 1;

// int 1 / 0: the net graph (ping, jitter, loss, tick, frame rate) in the HUD's top-left
// corner; absent: 0. Written by the options window and the net graph's key (F3).
inline constexpr const char* NetGraph = "NetGraph";
inline constexpr int kDefaultNetGraph = 0;
// int 1 / 0: the death recap after a death; absent: 1. Written by the options window.
inline constexpr const char* DeathRecap = "DeathRecap";
inline constexpr int kDefaultDeathRecap = 1;

// int 1 / 0: the main menu's ambient sound switch; absent: 1 (on). Written by the switch.
inline constexpr const char* MenuSound = "MenuSound";
// int 1 / 0: the room service run inside the game listens on this machine only; absent: 0
// (open to the local network). Written by the main menu's switch; read at the next start.
inline constexpr const char* ServiceLocalOnly = "ServiceLocalOnly";

// The training level whose reach opens online play.
inline constexpr int kLastTrainingLevel = 9;

}  // namespace sitefall::prefkeys
