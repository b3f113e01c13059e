#pragma once
// What a player asks of the match it plays in. The match sits above the player: its controller
// implements MatchHooks and registers them on its device while it lives, and the bomb objective
// registers its plant request, so the player reaches the match through these tables and never through
// the match's headers.

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/device.h"
#include "platform/math/math.h"

namespace sf {
class NetworkView;
struct RpcInfo;
}  // namespace sf

namespace sitefall {

class PlayerNetwork;
class BuyInventory;

class MatchHooks {
 public:
  // The damage-direction markers of the local player (1 front, 2 back, 3 left, 4 right).
  virtual void DoHitDetector(int direction) = 0;
  virtual void PrepareRespawn(int team, bool switched) = 0;
  virtual void AddKillCash(int bodyPart) = 0;
  // The identity the activity reports are sent on.
  virtual sf::NetworkView* reportView() = 0;
  // How far the overview camera stands behind the followed player.
  virtual void setFollowDistance(float distance) = 0;
  // A remote player's copy finished its set-up.
  virtual void addOtherPlayer(PlayerNetwork& player) = 0;
  // The team of the local player and the room's mode, as the controller holds them.
  virtual int localTeam() const = 0;
  virtual const std::string& gameMode() const = 0;
  // The buy menu: the local inventory it sells into, and a rebuild of its lists.
  virtual void setLocalInventory(BuyInventory* inventory, sf::GameObject* owner) = 0;
  virtual BuyInventory* localInventory() const = 0;
  virtual void refreshBuyLists() = 0;

 protected:
  ~MatchHooks() = default;
};

// The hooks of the device's live match controller, or nullptr.
MatchHooks* matchHooks(sf::Device& device);
// Registers `hooks`, valid while `owner` lives; nullptr unregisters when `owner` is the one registered.
void setMatchHooks(sf::Device& device, sf::Behaviour& owner, MatchHooks* hooks);

// The bomb objective's plant request (match/objective.h), set when the bomb's templates are
// registered on the device; unset, a plant does nothing.
struct ObjectiveCalls {
  std::function<void(sf::Device&, sf::Vec3 position, sf::Quat rotation)> requestPlant;
};
void setObjectiveCalls(sf::Device& device, ObjectiveCalls calls);
void requestPlant(sf::Device& device, sf::Vec3 position, sf::Quat rotation);

}  // namespace sitefall
