/*
 * Carries a plant from request to bomb. requestPlant sends the request to all devices, the handler
 * on the master puts it to the judge, and a grant makes each receiver run plantHere. registerRpcs
 * must have run on a view before it can handle either call.
 */
#include "match/objective.h"

#include "match/bomb.h"
#include "match/room_controller.h"
#include "platform/core/device.h"
#include "platform/net/network.h"
#include "player/judge.h"
#include "player/match_hooks.h"
#include "player/player_network.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"

namespace sitefall::objective {

namespace {
void plantHere(sf::Device& device, sf::Vec3 position, sf::Quat rotation) {
  // Also makes a repeated grant harmless: while a bomb of that name is found, no second one is
  // created.
  if (device.find(bomb::kPlantedName)) return;  // one bomb a round
  if (sf::GameObject* o = bomb::plantBomb(device, position, rotation)) o->setActive(true);
}
}  // namespace

void requestPlant(sf::Device& device, sf::Vec3 position, sf::Quat rotation) {
  sf::NetworkClient* c = net(device);
  const GameSettings& gs = settings(device);
  sf::NetworkView* view = gs.rc ? gs.rc->getComponent<sf::NetworkView>() : nullptr;
  // With no room, or no controller view to send through, there is no master to ask, so the bomb is
  // planted locally.
  if (!c || !c->inRoom() || !view) {
    plantHere(device, position, rotation);
    return;
  }
  view->rpc(kPlantRequest, sf::RpcTarget::All, {position, rotation});
}

void registerRpcs(sf::Device& device, sf::NetworkView& view) {
  // The handlers keep these pointers, so the device and the view must outlive them.
  sf::Device* d = &device;
  sf::NetworkView* v = &view;
  view.addRpc(kPlantRequest, [d, v](const sf::RpcArgs& args, const sf::RpcInfo& info) {
    sf::NetworkClient* c = net(*d);
    if (!c || !c->isMasterClient()) return;  // the master decides
    // The size is tested before args[0] and args[1] are touched; get_if then gives null for a
    // wrong type.
    const auto* pos = args.size() == 2 ? std::get_if<sf::Vec3>(&args[0]) : nullptr;
    const auto* rot = args.size() == 2 ? std::get_if<sf::Quat>(&args[1]) : nullptr;
    if (!pos || !rot) {
      d->log().warning("Ignored malformed " + std::string(kPlantRequest) + " from actor " +
                       std::to_string(info.senderActor));
      return;
    }
    Judge& j = judge(*d);
    sf::Vec3 at = *pos;
    if (auto why = j.judgePlant(info.senderActor, at)) {
      j.refuse(info.senderActor, kPlantRequest, *why);
      return;
    }
    // Only the turn about the vertical axis is kept, so the bomb stands level: angles (10, 90, 5)
    // are granted as (0, 90, 0).
    const sf::Vec3 e = rot->eulerAngles();
    v->rpc(kPlantGrant, sf::RpcTarget::All, {at, sf::Quat::euler(0, e.y, 0)});
  });
  // Master only (checked on receipt by the service client, docs/protocol.md).
  view.addRpc(kPlantGrant, [d](const sf::RpcArgs& args, const sf::RpcInfo&) {
    const auto* pos = args.size() == 2 ? std::get_if<sf::Vec3>(&args[0]) : nullptr;
    const auto* rot = args.size() == 2 ? std::get_if<sf::Quat>(&args[1]) : nullptr;
    if (pos && rot) plantHere(*d, *pos, *rot);
  });
}

// Players reach requestPlant through this hook and so need not know this module.
void connectPlayers(sf::Device& device) {
  ObjectiveCalls calls;
  calls.requestPlant = [](sf::Device& d, sf::Vec3 position, sf::Quat rotation) {
    objective::requestPlant(d, position, rotation);
  };
  sitefall::setObjectiveCalls(device, std::move(calls));
}

}  // namespace sitefall::objective
