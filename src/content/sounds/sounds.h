#pragma once
// Every sound of the game, synthesised in code and registered by name in a device's clip
// registry (generated on first use). Names:
//
//   weapons   "fire_rifle" "fire_pistol" "fire_shotgun" "fire_sniper" "fire_autosniper"
//             "fire_smg" "fire_dual" "fire_m246" "knife_slash" "knife_hit" "grenade_pin"
//             "grenade_explode" "flashbang" (the bang with its ringing) "empty_click"
//   handling  "clip_out" "clip_in" "clip_pull" "shell_in" "pump" "take_in"
//             "c4_key1" "c4_key2" "c4_key3" (keypad presses while planting)
//   bomb      "bomb_beep" "bomb_planted" "explosion" "bomb_disarm"
//   player    "step_1".."step_4" "ladder_1".."ladder_3" "hit"
//   interface "click" "cash_register"
//   ambience  "thunder"
//   announcer "headShot" "killingSpree" "DoubleKill" "Hattrick" "Unstoppable" "MonsterKill"
//             "MegaKill" "UltraKill" "GodLike" (each with its stinger, rising with the streak),
//             "DiffuseTake" "Diffuse" (defusing, defused), "ctWin" "tWin" (jingle and words)

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"

namespace sf::sounds {

// Every name above, in a fixed order.
std::vector<std::string> generatedSoundNames();
// The clip for a name (22050 Hz mono), nullptr for an unknown name. Deterministic.
std::shared_ptr<AudioClip> generateSound(std::string_view name);
// Registers a generator for every name.
void registerGeneratedSounds(AudioClipRegistry& registry);
// Adds the device's AudioSystem in `config`'s form with every generated sound registered.
// Call while setting the device up, not from inside one of its frames.
AudioSystem& installSounds(Device& device, AudioConfig config = {});

}  // namespace sf::sounds
