#pragma once
// Where map data becomes render components (mesh renderers, lights, scene settings).
// Internal to the map loader; geometry and physics never depend on it.

#include "content/maps/map_document.h"
#include "platform/core/game_object.h"

namespace sf::maps::detail {

// A unit box mesh scaled by the object's transform, drawn with the map material
// (`tint` multiplies its colour, for markers and rails).
void attachBoxVisual(GameObject& object, const MapMaterial& material, Color tint = Color::white());
void attachLight(GameObject& object, const MapNode& node);
void attachEnvironment(GameObject& object, const MapEnvironment& environment);

}  // namespace sf::maps::detail
