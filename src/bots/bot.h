#pragma once
// A bot: a device system that plays the device's match through the controls a person uses.
// Every frame, before the device reads its input, it decides and queues keys, mouse motion
// and clicks (and nothing else): it picks a team on the scoreboard, buys in the buy menu
// during the buy time, walks the navigation mesh with the movement keys while turning with
// the mouse, fires, reloads, switches weapons, and holds Use to plant or defuse. So every rule
// of the match applies to it exactly as to a player (docs/bots.md).
//
// What it knows is what a player on the device could know: its own player, the copies of
// the others it can see (a line of sight inside its field of view), the match controller's
// clock, cash and bomb state, and the map (sites, the planted bomb). To find fights in team
// and free-for-all modes it heads for the nearest opponent, as a player follows the sound.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bots/nav_mesh.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/object.h"

namespace sitefall {
class PlayerNetwork;
class RoomController;
}  // namespace sitefall

namespace sitefall::bots {

enum class Skill { Easy, Normal, Hard };

// How a skill plays: seconds from first sight to the first shot, aim error (degrees, a new
// offset every half second), turn speed (degrees a second), the health under which it backs
// off out of sight, whether it crouches to shoot.
struct SkillProfile {
  float reaction = 0.45f;
  float aimError = 2.5f;
  float turnRate = 360.0f;
  int coverHp = 35;
  bool crouchToShoot = false;
  float burst = 0.35f, pause = 0.25f;
};
SkillProfile profileOf(Skill s);
// "easy", "normal", "hard"; false for anything else.
bool parseSkill(std::string_view text, Skill& out);
const char* skillName(Skill s);

// Navigation meshes by map scene, built on first use and shared by the bots of one process.
class NavLibrary {
 public:
  // The mesh of the device's current scene (built now if needed); nullptr when it cannot be
  // built (the reason is logged once on the device).
  NavMesh* forScene(sf::Device& device);

 private:
  std::map<std::string, std::unique_ptr<NavMesh>> meshes_;
  std::map<std::string, bool> failed_;
};

struct BotOptions {
  Skill skill = Skill::Normal;
  // The team to pick: 1 "Counter", 2 "Terorist", 0 the smaller one (ties: by actor number).
  int team = 0;
  bool buy = true;
  std::uint64_t seed = 1;
  std::shared_ptr<NavLibrary> nav;  // shared meshes; one of its own when empty
  // For a device nobody watches: the bot has its screen drawn (sf::Device::setDrawing) only
  // while it reads or clicks it (menus, the team choice, the buy menu) and a few frames after,
  // and otherwise leaves frames undrawn (what the last drawn frame showed stays: the match's
  // view without windows).
  bool drawOnDemand = false;
};

class Bot : public sf::DeviceSystem {
 public:
  Bot(sf::Device& device, BotOptions options);

  void onInput() override;
  int order() const override { return -1000; }  // queues before the backends' events are read

  // What the bot is doing, for logs and tests: "idle", "team", "buy", "move", "climb", "fight",
  // "cover", "plant", "defuse", "dead".
  const std::string& activity() const { return activity_; }
  // Walk to this point instead of the mode's objective (tests); cleared by clearGoal.
  void setGoal(sf::Vec3 p) {
    forcedGoal_ = true;
    goal_ = p;
    replanAt_ = 0;
  }
  void clearGoal() { forcedGoal_ = false; }
  // Fight nobody (tests of movement and the bomb).
  void setPeaceful(bool p) { peaceful_ = p; }
  // Let go of every control and do nothing until unfrozen (a training level won).
  void setFrozen(bool f) { frozen_ = f; }
  bool frozen() const { return frozen_; }
  const std::vector<PathCorner>& path() const { return path_; }
  const BotOptions& options() const { return options_; }

 private:
  struct Target {
    PlayerNetwork* player = nullptr;
    sf::Vec3 aim;
    float distance = 0;
  };
  float random01();
  void hold(sf::Key k, bool down);
  void releaseAll();
  void tap(sf::Key k);
  void look(sf::Vec3 eye, sf::Vec3 target, float dt, float maxRate);
  bool chooseTeam(RoomController& rc);
  bool buyStep(RoomController& rc, PlayerNetwork& me);
  Target pickTarget(PlayerNetwork& me);
  // The opponent in sight: looked for ten times a second, followed in between.
  Target sight(PlayerNetwork& me, sf::Vec3 eye);
  sf::Vec3 objective(PlayerNetwork& me);
  void walk(PlayerNetwork& me, sf::Vec3 eye, float dt);
  void newLife(PlayerNetwork& me);
  // Asks for the screen to be drawn from this frame on; true when the last frame was drawn,
  // so what the bot reads on it is current.
  bool needScreen();
  void updateDrawing();

  sf::Device& device_;
  BotOptions options_;
  SkillProfile skill_;
  std::uint64_t rng_;
  std::string activity_ = "idle";

  std::map<sf::Key, bool> held_;  // keys (and Mouse0) the bot holds down
  std::vector<sf::Key> tapped_;   // keys pressed this frame, let go the next
  bool clickPending_ = false;
  sf::Vec2 clickAt_;
  float clickCooldown_ = 0;
  float teamWait_ = -1;
  bool markedAsBot_ = false;  // the room knows this player as a bot
  int drawFrames_ = 0;        // frames still to draw (drawOnDemand)
  bool drewLast_ = true;      // the last frame was drawn

  const void* life_ = nullptr;  // the player object of the current life (identity only)
  float lifeTime_ = 0;
  bool bought_ = false;
  int buyStage_ = 0;
  float buyTimer_ = 0;
  int site_ = 0;  // 0 A, 1 B
  sf::Vec3 sites_[2];
  bool hasSites_ = false;
  sf::Vec3 bomb_;
  bool hasBomb_ = false;
  float bombLookAt_ = 0;

  bool forcedGoal_ = false;
  bool peaceful_ = false;
  bool frozen_ = false;
  sf::Vec3 goal_;
  std::vector<PathCorner> path_;
  size_t corner_ = 0;
  float replanAt_ = 0;
  float clock_ = 0;
  sf::Vec3 progressFrom_;
  float progressAt_ = 0;
  float unstickUntil_ = 0;
  float strafe_ = 0;

  std::vector<Target> candidates_;  // pickTarget's, kept for its storage
  const void* seen_ = nullptr;  // the target in sight (identity only)
  sf::Ref<PlayerNetwork> sighted_;  // what the last look found
  float lookAt_ = 0;                // the next look
  float seenFor_ = 0;
  sf::Vec3 aimOffset_;
  float aimOffsetAt_ = 0;
  float burstClock_ = 0;
  float useHeld_ = 0;
  bool wantCrouch_ = false;
};

// The nearest of `candidates` (anything with a `distance`; ties: the first in the list) for
// which `clear` holds, or nullptr. `clear` (a line of sight) is asked nearest first and for no
// candidate beyond the first that holds. Reorders the list.
template <class T, class Clear>
const T* nearestClear(std::vector<T>& candidates, Clear&& clear) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const T& a, const T& b) { return a.distance < b.distance; });
  for (const T& c : candidates)
    if (clear(c)) return &c;
  return nullptr;
}

// Adds a bot to a device set up by content::setupGameDevice.
Bot& addBot(sf::Device& device, BotOptions options = {});

}  // namespace sitefall::bots
