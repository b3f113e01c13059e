/*
 * Turns what happens in the running match into done or not-done answers for the level controller.
 * The target, grenade and bomb goals latch flags as they poll the match each frame, and plates
 * also report hits through a callback from their hit boxes. The purchase and opponent goals keep
 * no flags and work the answer out afresh on every isAlive() call. Two goals also act on the
 * match: the purchase goal holds the buy time open, and the defusing lesson has the bomb granted.
 */
#include "frontend/training_goals.h"

#include <algorithm>

#include "frontend/training_service.h"
#include "match/bomb.h"
#include "match/objective.h"
#include "match/room_controller.h"
#include "platform/net/network.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "player/fps_weapon.h"
#include "player/grenade.h"
#include "player/hit_box.h"
#include "player/player_network.h"
#include "player/player_weapons.h"
#include "shared/game_settings.h"
#include "shared/net_access.h"
#include "shared/room_properties.h"

namespace sitefall {

PlayerWeapons* localWeapons(sf::Device& d) {
  // The chain from settings to controller to player may be empty at any link while a level is
  // starting, so callers must expect nullptr.
  RoomController* rc = settings(d).rc.get();
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  return me ? me->playerWeapons.get() : nullptr;
}

// ---- Targets -------------------------------------------------------------------------------

namespace {
sf::Material flat(sf::Color c) {
  sf::Material m;
  m.color = c;
  return m;
}
const sf::Color kPlate = sf::Color::bytes(236, 226, 200);
const sf::Color kStruck = sf::Color::bytes(200, 40, 30);
}  // namespace

sf::GameObject& TrainingTargets::addTarget(sf::Vec3 position, float yaw) {
  sf::Device& d = device();
  const size_t index = plates_.size();
  sf::GameObject& root = d.createObject("Target" + std::to_string(index + 1));
  root.transform().setPosition({position.x, 0, position.z});
  root.transform().setEulerAngles({0, yaw, 0});
  sf::GameObject& post = d.createObject("Post", &root.transform());
  post.transform().setLocalPosition({0, (position.y - 0.45f) * 0.5f, 0});
  post.transform().setLocalScale({0.12f, std::max(0.1f, position.y - 0.45f), 0.12f});
  post.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, flat(sf::Color::bytes(70, 60, 50)));
  // The plate: a hit box bound to no player, tagged as a body so bullets stop in it.
  sf::GameObject& plate = d.createObject("Plate", &root.transform());
  plate.setTag("Body");
  plate.transform().setLocalPosition({0, position.y, 0});
  plate.transform().setLocalScale({0.7f, 0.9f, 0.08f});
  plate.addComponent<sf::BoxCollider>(sf::Vec3{1, 1, 1});
  plate.addComponent<sf::MeshRenderer>(sf::PrimitiveType::Box, flat(kPlate));
  auto& box = plate.addComponent<HitBox>();
  // The callback holds a reference it can test, since the hit box may report after this goal is
  // gone. It carries an index, not a Plate pointer, because plates_ may move its elements as it
  // grows; nothing is removed, so the index stays right.
  const sf::Ref<TrainingTargets> self(this);
  box.onStruck = [self, index](BodyPart, sf::Vec3) {
    if (self) self->strike(index);
  };
  plates_.push_back({&root, false});
  return root;
}

void TrainingTargets::strike(size_t index) {
  if (index >= plates_.size() || plates_[index].down) return;
  // A hit that comes too early in the drill changes nothing, so the same plate can still be struck
  // later.
  if (drill && !(reloaded_ && switched_)) return;
  Plate& p = plates_[index];
  // Marked before the object check, so a plate whose object is gone still counts as fallen.
  p.down = true;
  if (!p.object) return;
  // Knocked flat; bullets pass over it from now on.
  sf::Transform* plate = p.object->transform().find("Plate");
  // The name must match the one addTarget gives the child.
  if (plate) {
    if (auto* c = plate->gameObject().getComponent<sf::BoxCollider>()) c->setEnabled(false);
    if (auto* r = plate->gameObject().getComponent<sf::MeshRenderer>()) r->material.color = kStruck;
  }
  p.object->transform().setEulerAngles(p.object->transform().eulerAngles() + sf::Vec3{80, 0, 0});
}

int TrainingTargets::standing() const {
  return static_cast<int>(std::count_if(plates_.begin(), plates_.end(), [](const Plate& p) { return !p.down; }));
}

// With no plates this is false at once, so the plates must be added before the level controller
// first asks.
bool TrainingTargets::isAlive() const { return standing() > 0; }

// Works out the two drill conditions in order: a reload must have been seen before a switch can
// count. firstWeapon_ keeps the first valid weapon index, with -2 meaning none yet. If index 1 is
// seen first, then a reload, then index 2, switched_ becomes true. Both flags stay set.
void TrainingTargets::onUpdate() {
  if (!drill) return;
  PlayerWeapons* w = localWeapons(device());
  if (!w) return;
  if (FPSWeapon* held = w->currentSelectedWeapon.get(); held && held->isReloading) reloaded_ = true;
  if (firstWeapon_ == -2 && w->globalWeaponIndex >= 0) firstWeapon_ = w->globalWeaponIndex;
  if (reloaded_ && firstWeapon_ >= 0 && w->globalWeaponIndex >= 0 && w->globalWeaponIndex != firstWeapon_)
    switched_ = true;
}

// ---- Grenade ring --------------------------------------------------------------------------

void TrainingGrenade::onUpdate() {
  if (hit_) return;
  std::vector<Seen> now;
  // The pointer is stored only as an identity to compare next frame; it is not followed again, as
  // the grenade may be gone by then.
  for (Grenade* g : device().findObjectsOfType<Grenade>()) now.push_back({g, g->transform().position(), g->exploded});
  // Distance is measured on the ground plane, with height limited separately. For radius 5 around
  // the origin, (3, 1, 4) is exactly 5 away and counts, while the same point at height 3 does not.
  auto inside = [&](sf::Vec3 p) {
    const sf::Vec3 flatTo{p.x - centre.x, 0, p.z - centre.z};
    return radius <= 0 || (flatTo.magnitude() <= radius && std::abs(p.y - centre.y) < 3.0f);
  };
  for (const Seen& s : now)
    if (s.exploded && inside(s.at)) hit_ = true;
  // A grenade that went away since the last frame went off where it was last seen.
  for (const Seen& before : seen_) {
    const bool still = std::any_of(now.begin(), now.end(), [&](const Seen& s) { return s.id == before.id; });
    if (!still && inside(before.at)) hit_ = true;
  }
  seen_ = std::move(now);
}

// ---- Purchase, bomb, opponents ---------------------------------------------------------------

bool TrainingPurchase::isAlive() const {
  // Before the player is spawned there are no weapons, which counts as not bought yet.
  PlayerWeapons* w = localWeapons(const_cast<TrainingPurchase*>(this)->device());
  return !(w && w->hasPrimary());
}

// Written every frame, so the limit returns by itself once a primary weapon is held.
void TrainingPurchase::onUpdate() {
  RoomController* rc = settings(device()).rc.get();
  if (rc) rc->buyTimeWithoutLimit = isAlive();
}

bool TrainingBomb::isAlive() const { return defuse ? !defused_ : !planted_; }

// Called each frame of the defusing lesson. The wait runs down even when the other conditions
// fail, so a new round need not wait a further second.
void TrainingBomb::plantForTheLesson() {
  sf::Device& d = device();
  askAgain_ -= static_cast<float>(d.time().deltaTime());
  GameSettings& gs = settings(d);
  RoomController* rc = gs.rc.get();
  sf::NetworkClient* c = net(d);
  PlayerNetwork* me = rc ? rc->ourPlayer.get() : nullptr;
  // A round under way with the player in it and no bomb yet (a round the bomb ended starts
  // with a new one).
  if (!rc || !rc->doneSetup || !me || me->playerKilled || !c || !c->isMasterClient() || gs.TimeOff || gs.C4on ||
      gs.currentGameMode != props::ModeBomb || !d.findObjectsOfType<C4>().empty() || askAgain_ > 0)
    return;
  sf::NetworkView* view = rc->getComponent<sf::NetworkView>();
  if (!view) return;
  // Sent to all, this device included; onUpdate learns of the bomb by finding it in the scene, not
  // from this call.
  view->rpc(objective::kPlantGrant, sf::RpcTarget::All, {plantAt, sf::Quat::euler(0, plantYaw, 0)});
  askAgain_ = 1.0f;  // the grant comes back through the service
}

void TrainingBomb::onUpdate() {
  sf::Device& d = device();
  if (defuse && !defused_) plantForTheLesson();
  // The planted bomb (this device's copy), and the defusal every device is told of.
  if (!d.findObjectsOfType<C4>().empty()) planted_ = true;
  // A defusal counts only after a bomb has been seen, so the flag alone cannot clear the lesson.
  if (planted_ && settings(d).Diffuse) defused_ = true;
}

int TrainingOpponents::fallen() const {
  sf::Device& d = const_cast<TrainingOpponents*>(this)->device();
  sf::NetworkClient* c = net(d);
  const sf::NetRoom* room = c ? c->currentRoom() : nullptr;
  // Only the level's own room: the last level's may still be there while it is being left.
  const TrainingService* service = d.system<TrainingService>();
  if (!room || !service || room->name() != service->roomName()) return 0;
  int n = 0;
  for (const sf::NetPlayer* p : room->players()) {
    if (p->isLocal()) continue;
    const sf::Properties& props = p->customProperties();
    // Adds one per player however often it died: a bot with three deaths still counts once.
    if (props::team(props) == team && props.getInt(props::Deaths, 0) > 0) ++n;
  }
  return n;
}

bool TrainingOpponents::isAlive() const { return fallen() < count; }

}  // namespace sitefall
