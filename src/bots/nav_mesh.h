#pragma once
// The bots' navigation mesh of a loaded map, built with Recast from the map's static box
// colliders (every solid block the loader made) and queried with Detour. Ladders (trigger
// volumes tagged "Ladder") become two-way links between the floor in front of their foot and
// the floor beyond their top; water volumes ("Sea") are walkable at a higher cost, so bots
// wade only when it saves a long way round.
//
// The agent is the player's movement capsule (radius 0.4, height 2, step 0.4, slope 45°).

#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace sf {
class Device;
}

namespace sitefall::bots {

// One corner of a path; `ladder` marks the start of a ladder link (climb from here to the
// next corner).
struct PathCorner {
  sf::Vec3 position;
  bool ladder = false;
};

struct NavBuildStats {
  int triangles = 0;
  int polygons = 0;
  int ladders = 0;
  int waterVolumes = 0;
  // Each ladder link: the floor point in front of its foot, the floor point beyond its top.
  std::vector<std::pair<sf::Vec3, sf::Vec3>> ladderLinks;
};

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Builds from the colliders of the device's current scene; nullptr (and `error`) when the
  // scene has no walkable geometry or Recast fails.
  static std::unique_ptr<NavMesh> build(sf::Device& device, std::string* error = nullptr);

  // A path from `from` to `to` on the mesh (straightened corners, the end included); empty
  // when either end is off the mesh or no way joins them.
  std::vector<PathCorner> path(sf::Vec3 from, sf::Vec3 to) const;
  // The nearest point on the mesh within a few units, or false.
  bool nearest(sf::Vec3 p, sf::Vec3& out) const;
  // A point on the mesh picked by two numbers in [0,1) (polygon by area-free index, then a
  // place inside it); false if the mesh is empty.
  bool randomPoint(float u, float v, sf::Vec3& out) const;
  // The point on the mesh reached from `from` toward `to` along the surface (stops at walls).
  sf::Vec3 walkToward(sf::Vec3 from, sf::Vec3 to) const;

  const NavBuildStats& stats() const { return stats_; }

 private:
  NavMesh() = default;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  NavBuildStats stats_;
};

}  // namespace sitefall::bots
