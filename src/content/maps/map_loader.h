#pragma once
// Turns a map document into scene objects of a device: one root object per top-level node
// (so "_ReferencePoints" and "C4Point" are found by name and their children by path),
// static colliders with their tags and layers, trigger volumes, lights, render components,
// and an "Environment" root carrying the sky and fog settings. Maps become scenes the
// front end loads by the name in "MapName".

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/maps/map_document.h"
#include "platform/core/device.h"

namespace sf::maps {

struct MapBuildOptions {
  // Behaviours a map may ask for by name. Ladders ask for "LadderScript"; any node may
  // list more in "components". A name nobody registered is logged and skipped.
  std::map<std::string, std::function<void(GameObject&)>, std::less<>> components;
  // Attach mesh renderers, lights and the scene settings (off for the checker).
  bool visuals = true;
};

// Layers the loader uses unless a node names its own.
inline constexpr int kGeometryLayer = 0;
inline constexpr int kVolumeLayer = 2;  // triggers, sites, ladders, water: default casts pass them

// Creates the map's objects in the device's current scene; returns the root objects made.
std::vector<GameObject*> buildMap(Device& device, const MapDocument& map, const MapBuildOptions& options = {});

struct MapFolder {
  std::vector<MapDocument> maps;  // sorted by file name
  std::vector<MapError> errors;   // files that failed to read, with their problems
};
// Reads every "*.json" file of a folder.
MapFolder loadMapFolder(const std::filesystem::path& folder);

// Registers each map as a scene named after it, with build indices firstBuildIndex,
// firstBuildIndex + 1, ... in the given order. Returns the scene names.
std::vector<std::string> registerMapScenes(Device& device, const std::vector<MapDocument>& maps, int firstBuildIndex,
                                           MapBuildOptions options = {});

}  // namespace sf::maps
