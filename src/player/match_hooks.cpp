/*
 * Keeps one slot per device with the match controller's hooks and the bomb objective's plant
 * request. Setters create the slot on first use, while readers only look it up and do nothing, or
 * return null, when it is absent.
 */
#include "player/match_hooks.h"

namespace sitefall {

namespace {

class MatchHooksSlot : public sf::DeviceSystem {
 public:
  sf::Ref<sf::Behaviour> owner;
  MatchHooks* hooks = nullptr;
  ObjectiveCalls objective;
};

MatchHooksSlot& slotOf(sf::Device& device) {
  if (auto* slot = device.system<MatchHooksSlot>()) return *slot;
  return device.addSystem<MatchHooksSlot>();
}

}  // namespace

MatchHooks* matchHooks(sf::Device& device) {
  auto* slot = device.system<MatchHooksSlot>();
  // `hooks` is a plain pointer, so it is handed out only while `owner` still refers to a live
  // object.
  return slot && slot->owner ? slot->hooks : nullptr;
}

void setMatchHooks(sf::Device& device, sf::Behaviour& owner, MatchHooks* hooks) {
  MatchHooksSlot* slot = &slotOf(device);
  if (!hooks) {
    // If a new controller has registered already, the old one's late unregistration must not
    // remove it.
    if (slot->owner.get() != &owner) return;
    slot->owner = nullptr;
    slot->hooks = nullptr;
    return;
  }
  slot->owner = &owner;
  slot->hooks = hooks;
}

void setObjectiveCalls(sf::Device& device, ObjectiveCalls calls) { slotOf(device).objective = std::move(calls); }

void requestPlant(sf::Device& device, sf::Vec3 position, sf::Quat rotation) {
  auto* slot = device.system<MatchHooksSlot>();
  if (slot && slot->objective.requestPlant) slot->objective.requestPlant(device, position, rotation);
}

}  // namespace sitefall
