/*
 * Builds a match scene's working objects out of its marker transforms. The controller comes first,
 * because the grenade spots then take a pointer to it and the spawn markers go into its lists. A
 * missing marker group costs only its own objects or position and does not stop the rest, so the
 * caller still gets whatever controller could be made, or nullptr.
 */
#include "frontend/match_level_setup.h"

#include <vector>

#include "frontend/grenade_spot.h"
#include "match/room_controller.h"

namespace sitefall {

namespace {
bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
}  // namespace

// Reads only the character right after the prefix: with prefix "TeamANormal", "TeamANormal8"
// passes, "TeamANormal9" and the bare prefix fail, and "TeamANormal12" passes on its 1.
bool isNormalSpawnName(const std::string& name, const std::string& prefix) {
  if (!startsWith(name, prefix) || name.size() <= prefix.size()) return false;
  const char d = name[prefix.size()];
  return d >= '1' && d <= '8';
}

RoomController* setUpMatchLevel(sf::Device& d, const MatchLevelTemplates& templates) {
  sf::GameObject* refs = d.find("_ReferencePoints");
  sf::Transform* root = refs ? &refs->transform() : nullptr;
  if (!root) d.log().error("level set-up: no \"_ReferencePoints\" in scene " + d.activeSceneName());
  auto group = [&](const char* name) -> sf::Transform* { return root ? root->find(name) : nullptr; };

  sf::Transform* welcome = group("WelcomeCamera");
  const sf::Vec3 pos = welcome ? welcome->position() : sf::Vec3{};
  const sf::Quat rot = welcome ? welcome->rotation() : sf::Quat{};
  sf::GameObject* rcObject = d.instantiate(templates.roomController, pos, rot);
  RoomController* rc = rcObject ? rcObject->getComponent<RoomController>() : nullptr;
  if (!rc) d.log().error("level set-up: template \"" + templates.roomController + "\" has no match controller");

  // Tests rcObject, not rc: the minimap needs only a position, so it appears even when the
  // template lacks a RoomController. A missing minimap template is skipped without an error.
  if (rcObject && d.hasTemplate(templates.minimap))
    d.instantiate(templates.minimap, rcObject->transform().position(), rcObject->transform().rotation());

  if (sf::Transform* spots = group("Hegrenades")) {
    const std::vector<sf::Transform*> children = spots->children();
    for (sf::Transform* child : children) {
      sf::GameObject* spot = d.instantiate(templates.grenadeSpot, child->position(), child->rotation());
      if (!spot) continue;
      if (auto* g = spot->getComponent<GrenadeSpot>()) {
        // rc is null here when no controller was made; the spots are still placed.
        g->rc = rc;
        g->thisT = &spot->transform();
      }
    }
  }
  if (rc) {
    if (sf::Transform* spawns = group("SpawnPoints"))
      for (sf::Transform* child : spawns->children()) {
        const std::string& n = child->gameObject().name();
        // A bare prefix test, so the rest of the name does not matter, unlike the numbered names
        // below.
        if (startsWith(n, "TeamASpawn"))
          rc->teamASpawnPoints.push_back(child);
        else if (startsWith(n, "TeamBSpawn"))
          rc->teamBSpawnPoints.push_back(child);
      }
    if (sf::Transform* normals = group("SpawnPointsNormal"))
      for (sf::Transform* child : normals->children()) {
        const std::string& n = child->gameObject().name();
        if (isNormalSpawnName(n, "TeamANormal"))
          rc->teamANormalPoints.push_back(child);
        else if (isNormalSpawnName(n, "TeamBNormal"))
          rc->teamBNormalPoints.push_back(child);
      }
  }
  return rc;
}

}  // namespace sitefall
