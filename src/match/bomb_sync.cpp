/*
 * Gives a device that joins during a round its own copy of a bomb planted earlier. Once its match
 * is set up, it asks the others; the master answers with the position and the elapsed seconds if a
 * bomb is live. The asker then plants a copy and sets its countdown to match. An answer counts
 * only while waiting_ is set, which ends with the first answer, a live bomb of its own or the time
 * limit.
 */
#include "match/bomb_sync.h"

#include "match/bomb.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/net/network.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

namespace {
// A joiner stops waiting for an answer after this (no bomb planted: the master says nothing).
constexpr float kWaitSeconds = 5.0f;

// An exploded or defused bomb can still be found by name until it is destroyed, so both states are
// ruled out here.
C4* livePlantedBomb(sf::Device& d) {
  sf::GameObject* planted = d.find(bomb::kPlantedName);
  C4* c4 = planted ? planted->getComponent<C4>() : nullptr;
  return c4 && c4->enabled() && !c4->diffuse ? c4 : nullptr;
}
}  // namespace

void PlantedBombState::onAwake() {
  auto* nv = getComponent<sf::NetworkView>();
  if (!nv) return;
  nv->addRpc(bomb::kStateAsk, [this](const sf::RpcArgs&, const sf::RpcInfo&) {
    sf::NetworkClient* client = net(device());
    if (client && client->isMasterClient()) answer();
  });
  nv->addRpc(bomb::kStateTell, [this](const sf::RpcArgs& args, const sf::RpcInfo& info) {
    sf::NetworkClient* client = net(device());
    const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
    if (!room || info.senderActor != room->masterClientId()) {
      device().log().warning("Ignored '" + std::string(bomb::kStateTell) + "' from actor " +
                             std::to_string(info.senderActor) + ", not the master client");
      return;
    }
    // A message with the wrong number or types of arguments leaves a pointer null and is dropped.
    const sf::Vec3* at = args.size() == 2 ? std::get_if<sf::Vec3>(&args[0]) : nullptr;
    const float* elapsed = args.size() == 2 ? std::get_if<float>(&args[1]) : nullptr;
    if (at && elapsed) told(*at, *elapsed);
  });
}

// With bombTime at 0.6 the elapsed time is 0.4 * 45 = 18 seconds. The reply goes to all others,
// and told discards it on devices that are not waiting.
void PlantedBombState::answer() {
  C4* c4 = livePlantedBomb(device());
  auto* nv = getComponent<sf::NetworkView>();
  if (!c4 || !nv) return;
  const float elapsed = (1.0f - c4->bombTime) * bomb::kCountdown;
  nv->rpc(bomb::kStateTell, sf::RpcTarget::Others, {c4->transform().position(), elapsed});
}

void PlantedBombState::told(sf::Vec3 at, float elapsed) {
  if (!waiting_) return;  // present at the plant, or already answered
  waiting_ = false;
  if (livePlantedBomb(device())) return;
  const sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  // The round may have moved on since the question, so a copy is made only while the game status
  // is 0.
  if (!room || props::gameStatus(room->customProperties()) != 0) return;
  if (sf::GameObject* o = bomb::plantBomb(device(), at, sf::Quat::identity())) {
    // Reverses the sum in answer: 18 seconds give 1 - 18 / 45 = 0.6. The clamp keeps the result
    // between 0 and 1.
    if (C4* copy = o->getComponent<C4>())
      copy->bombTime = 1.0f - sf::mathf::clamp(elapsed, 0.0f, bomb::kCountdown) / bomb::kCountdown;
    device().log().info("Joined with the bomb planted");
  }
}

void PlantedBombState::onUpdate() {
  if (waiting_) {
    waitedFor_ += device().time().deltaTime();
    if (waitedFor_ > kWaitSeconds || livePlantedBomb(device())) waiting_ = false;
  }
  if (asked_) return;
  const RoomController* rc = getComponent<RoomController>();
  sf::NetworkClient* client = net(device());
  auto* nv = getComponent<sf::NetworkView>();
  // Until all of this is ready, asked_ stays false and the next frame tries again.
  if (!rc || !rc->doneSetup || !client || !client->inRoom() || !nv) return;
  // Once, at this device's match start: afterwards the plant grant reaches this device too.
  asked_ = true;
  if (client->isMasterClient() || rc->currentGameMode != props::ModeBomb) return;
  // Set before sending, so that told accepts the reply however soon it comes.
  waiting_ = true;
  nv->rpc(bomb::kStateAsk, sf::RpcTarget::Others);
}

}  // namespace sitefall
