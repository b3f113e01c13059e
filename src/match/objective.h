#pragma once
// The bomb's round decisions as requests the master grants (docs/bomb.md, "Authority").
//
// A plant is asked for by the planter's device ("PlantC4Request", position and rotation, on
// the match controller's identity 100); the master's judge grants it only to the living
// carrier (or, once the carrier is dead, a living team-2 player) who has stood in a bomb site
// for the plant time, and answers "PlantC4" (master only), on which every device creates its
// copy of the bomb. A defusal ("DiffuseC4Now" from the defuser's own object) is granted by the
// master only to a living team-1 player who has been within reach of the bomb for the defuse
// time; the master's bomb then announces it ("Difuse2").

#include "platform/math/math.h"

namespace sf {
class Device;
class NetworkView;
struct RpcInfo;
}  // namespace sf

namespace sitefall {

class PlayerNetwork;

namespace objective {

inline constexpr const char* kPlantRequest = "PlantC4Request";
inline constexpr const char* kPlantGrant = "PlantC4";

// The planter's device asks the master; outside a room the bomb is planted at once.
void requestPlant(sf::Device& device, sf::Vec3 position, sf::Quat rotation);
// The two calls on the match controller's identity.
void registerRpcs(sf::Device& device, sf::NetworkView& controllerView);
// Hands the plant request to the device's players (player/match_hooks.h), which ask through it.
// The defusal's grant is the judge's (player/judge.h, grantDefuse).
void connectPlayers(sf::Device& device);

}  // namespace objective
}  // namespace sitefall
