#pragma once
// Validates a map for play in every mode: the reference objects the front end and the match
// look up by name, spawn points on walkable ground with room to stand, bomb sites reachable
// on foot from both teams' bomb-mode spawns, and ladders that connect floors.
//
// The map is built into a scratch headless device and probed with its own physics world, so
// the checker sees exactly the geometry the game gets.

#include <string>
#include <vector>

#include "content/maps/map_document.h"

namespace sf::maps {

// The player's movement capsule, as the player template sets it up. The walkability search
// moves such a capsule: it walks up steps of stepOffset and slopes up to slopeLimit, drops
// down anything up to maxDrop and passes where a crouched capsule (height / 1.5) fits.
// Jumps are not counted on.
struct MoverConstraints {
  float height = 2.0f;
  float radius = 0.4f;
  float stepOffset = 0.4f;
  float slopeLimit = 45.0f;
  float skinWidth = 0.05f;
  float maxDrop = 10.0f;            // falls from higher hurt
  float standUpClearance = 2.3f;    // nothing this close above a spawn's feet
  float cell = 0.5f;                // walkability grid spacing
  float crouchHeight() const { return height / 1.5f; }
};

struct CheckIssue {
  std::string rule;     // "format", "names", "spawn-ground", "spawn-clear", "spawn-headroom", "sites", "ladders", "spots"
  std::string where;    // the object concerned ("_ReferencePoints/SpawnPoints/TeamASpawn2"), or empty
  std::string message;
  int line = 0;         // in the map file, when known
};

struct CheckReport {
  std::string file;
  std::string scene;
  std::vector<CheckIssue> issues;
  int walkableCells = 0;  // size of the walkability grid that was explored
  bool passed() const { return issues.empty(); }
  // One line per issue: "file:line: rule: where: message".
  std::vector<std::string> lines() const;
};

CheckReport checkMap(const MapDocument& map, const MoverConstraints& mover = {});
// Reads and checks a file; read errors come back as "format" issues.
CheckReport checkMapFile(const std::string& file, const MoverConstraints& mover = {});

}  // namespace sf::maps
