#pragma once
// The player template, built in code and registered under "Player" (the match controller's
// playerTemplate): NetworkView first, PlayerNetwork, FPSController, the yaw look, the
// movement capsule (height 2, radius 0.4, centre (0, 1, 0), step 0.4, slope 45, skin 0.05,
// layer 2), and as children the team-1 / team-2 first-person rigs ("WeaponC" / "WeaponT",
// each with its camera, the camera's pitch look and the inventory), the third-person soldier
// bodies ("PlayerC" / "PlayerT") with their hit boxes (layer 8, off until the spawn shield
// ends), the side markers, the carried bomb, the throw point, the name label and the audio.

#include "content/maps/map_loader.h"
#include "platform/core/device.h"

namespace sitefall::content {

inline constexpr const char* kPlayerTemplate = "Player";
// Layer of the hit boxes; the movement code makes it and the player layer ignore each other.
inline constexpr int kHitBoxLayer = 8;
// Local height of the first-person rig (the standing eye point).
inline constexpr float kEyeHeight = 1.7f;

void registerPlayerTemplate(sf::Device& device);

// The behaviours maps ask for that the player code provides ("LadderScript").
void addPlayerMapComponents(sf::maps::MapBuildOptions& options);

}  // namespace sitefall::content
