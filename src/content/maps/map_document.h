#pragma once
// A map as read from its JSON file (docs/maps.md describes the format): environment,
// named materials and a tree of nodes (geometry, volumes, lights and reference points).
// Parsing checks types and values and reports every problem with the file, line and the
// path of the value in the document ("objects[3].children[0].size").

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace sf::maps {

inline constexpr int kFormatVersion = 1;

struct MapError {
  std::string file;
  int line = 0;          // 1-based; 0 when not known
  std::string path;      // where in the document; empty for the whole file
  std::string message;
  // "file:line: path: message"
  std::string toString() const;
};

enum class NodeType : std::uint8_t { Group, Box, Ramp, Stairs, Trigger, Site, Ladder, Water, Light, Point };
const char* nodeTypeName(NodeType t);

struct MapMaterial {
  std::string name;
  Color color = Color::white();
  std::string pattern = "none";  // a renderer pattern name: concrete, metal, planks, water, ...
  float repeat = 2.0f;           // world units per pattern repeat
  std::string tag = "Untagged";  // the surface tag given to boxes of this material
  bool transparent = false;      // alpha-blended (colour alpha below 1)
  Vec2 scroll;                   // pattern scroll per second (water)
  bool unlit = false;
  Color emission = Color::black();
  float friction = 1.0f;    // neutral: a thrown object's own material decides
  float bounciness = 1.0f;
};

enum class MapLightType : std::uint8_t { Directional, Point, Spot };

struct MapNode {
  NodeType type = NodeType::Group;
  std::string name;
  Vec3 position;
  Vec3 rotation;  // Euler degrees (applied z, x, y)
  std::optional<std::string> tag;
  std::optional<int> layer;
  bool active = true;
  std::vector<std::string> components;  // behaviours to attach, by registered name

  // Box, Trigger, Site, Ladder, Water: full extents. Ramp, Stairs: see from/to.
  Vec3 size{1, 1, 1};
  std::string material;  // Box, Ramp, Stairs, Water
  bool solid = true;     // Box, Ramp, Stairs: has a collider
  bool visible = true;   // Box, Ramp, Stairs, Site marker, Ladder rails

  // Ramp: the top surface runs from `from` to `to` (centre line); Stairs: from the foot of
  // the first step to the top of the last.
  Vec3 from, to;
  float width = 2.0f;
  float thickness = 0.3f;  // Ramp
  int steps = 4;           // Stairs

  std::string site;              // Site: "A" or "B" (also the tag)
  Color markerColor{0.9f, 0.3f, 0.1f, 1};

  // Light.
  MapLightType light = MapLightType::Point;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;
  float spotAngle = 30.0f;
  bool shadows = false;

  std::vector<MapNode> children;  // Group, Point

  // Where the node was written.
  int line = 0;
  std::string path;
};

struct MapEnvironment {
  Color sky{0.36f, 0.56f, 0.82f, 1};
  Color horizon{0.78f, 0.84f, 0.90f, 1};
  Color ground{0.42f, 0.40f, 0.37f, 1};
  Color ambient{0.45f, 0.47f, 0.52f, 1};
  bool fog = true;
  Color fogColor{0.74f, 0.80f, 0.86f, 1};
  float fogStart = 40.0f, fogEnd = 260.0f;
};

struct MapDocument {
  std::string file;         // where it was read from (for messages)
  int format = kFormatVersion;
  std::string scene;        // the scene name: the value of the room property "MapName"
  std::string title;        // shown to players; the scene name when absent
  std::string description;
  MapEnvironment environment;
  std::map<std::string, MapMaterial, std::less<>> materials;
  std::vector<MapNode> objects;  // root objects of the scene

  const MapMaterial* material(std::string_view name) const;
};

struct ParseResult {
  std::optional<MapDocument> map;  // set when there are no errors
  std::vector<MapError> errors;
};

// `fileName` is only used in messages.
ParseResult parseMap(std::string_view text, std::string fileName);
ParseResult loadMapFile(const std::filesystem::path& file);

// A scene name the front end can carry in "MapName": 1..32 letters, digits, '_' or '-'.
bool isValidSceneName(std::string_view name);

}  // namespace sf::maps
