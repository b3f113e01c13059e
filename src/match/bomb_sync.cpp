#include "match/bomb_sync.h"

#include "match/bomb.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/net/network.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

void PlantedBombState::onUpdate() {
  const RoomController* rc = getComponent<RoomController>();
  sf::NetworkClient* client = net(device());
  const sf::NetRoom* room = client ? client->currentRoom() : nullptr;
  if (!rc || !rc->doneSetup || !room) return;
  const sf::Properties& props = room->customProperties();
  const float plantedAt = props.getFloat(bomb::kPlantedAtKey, -1.0f);

  sf::GameObject* planted = device().find(bomb::kPlantedName);
  C4* c4 = planted ? planted->getComponent<C4>() : nullptr;
  const bool live = c4 && c4->enabled() && !c4->diffuse;

  if (!joinChecked_) {
    // Only at this device's match start: later, the planter's fire call plants here too.
    joinChecked_ = true;
    const sf::NetValue* pos = props.find(bomb::kPlantedPosKey);
    const sf::Vec3* at = pos ? std::get_if<sf::Vec3>(pos) : nullptr;
    if (!live && at && plantedAt >= 0 && props::gameStatus(props) == 0) {
      if (sf::GameObject* o = bomb::plantBomb(device(), *at, sf::Quat::identity())) {
        if (C4* copy = o->getComponent<C4>()) {
          const float elapsed = static_cast<float>(client->time()) - plantedAt;
          copy->bombTime = 1.0f - sf::mathf::clamp(elapsed, 0.0f, bomb::kCountdown) / bomb::kCountdown;
        }
        device().log().info("Joined with the bomb planted");
      }
    }
  }

  if (!client->isMasterClient()) {
    written_ = -1;
    return;
  }
  const int want = live ? 1 : 0;
  if (written_ == -1) written_ = plantedAt >= 0 ? 1 : 0;
  if (want == written_) return;
  written_ = want;
  if (live) {
    const float since = (1.0f - c4->bombTime) * bomb::kCountdown;
    client->setRoomProperties({{bomb::kPlantedPosKey, planted->transform().position()},
                               {bomb::kPlantedAtKey, static_cast<float>(client->time()) - since}});
  } else {
    client->setRoomProperties({{bomb::kPlantedAtKey, -1.0f}});
  }
}

}  // namespace sitefall
