/*
 * Keeps each scene object's cached active-in-hierarchy flag and its components' wake and enable
 * state in step. A call to setActive makes two walks: the first recomputes the flags down the
 * subtree, the second wakes, enables or disables components, so their callbacks start from settled
 * flags. For a component added to an already active object, attach runs the same wake steps at
 * once.
 */
#include "platform/core/game_object.h"

#include <algorithm>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/device.h"

namespace sf {

GameObject::GameObject(Device& device, std::string name)
    : device_(&device), instanceId_(0), name_(std::move(name)), transform_(*this) {
  transform_.changes_ = device.transformChangeCounter();
  transform_.hierarchy_ = device.hierarchyChangeCounter();
}

GameObject::~GameObject() {
  // Components go first; their owner pointer stays valid while they are released.
  components_.clear();
}

void GameObject::setName(std::string n) {
  if (n == name_) return;
  // The device is told after the swap, so it sees the new name on the object and gets the old one
  // as an argument.
  const std::string old = std::exchange(name_, std::move(n));
  device_->objectRenamed(*this, old);
}

void GameObject::setTag(std::string t) {
  if (t == tag_) return;
  const std::string old = std::exchange(tag_, std::move(t));
  device_->objectRetagged(*this, old);
}

void GameObject::setLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void GameObject::refreshActiveInHierarchy() {
  const Transform* p = transform_.parent();
  const bool now = activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
  if (now == activeInHierarchy_) return;  // the subtree below depends only on this value
  activeInHierarchy_ = now;
  device_->objectActivationChanged(*this);
  for (Transform* ch : transform_.children()) ch->gameObject().refreshActiveInHierarchy();
}

void GameObject::setActive(bool active) {
  if (active == activeSelf_) return;
  // Under an inactive parent only activeSelf_ changes: the effective state is false before and
  // after, so components hear nothing.
  const bool was = activeInHierarchy_;
  activeSelf_ = active;
  refreshActiveInHierarchy();
  const bool now = activeInHierarchy_;
  if (was != now) propagateActive(now);
}

void GameObject::propagateActive(bool nowActive) {
  if (!nowActive) device_->onObjectDeactivated(*this);
  // Index loop: an awake or enable callback may add components.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (nowActive && !c->awoken_) {
      // Set before onAwake so that a nested activation from inside the callback can't wake the
      // component twice.
      c->awoken_ = true;
      if (c->isBehaviour_) device_->behaviourStateChanged(static_cast<Behaviour&>(*c));
      c->onAwake();
    }
    // The hierarchy flag is read again because onAwake may have deactivated this object.
    c->setActiveState(c->enabled_ && nowActive && activeInHierarchy());
  }
  auto kids = transform_.children();
  // A child switched off by its own flag was inactive before and stays so, hence its subtree is
  // skipped.
  for (Transform* ch : kids)
    if (ch->gameObject().activeSelf_) ch->gameObject().propagateActive(nowActive);
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  device_->registerComponent(*raw);
  if (raw->isBehaviour_) device_->registerBehaviour(static_cast<Behaviour&>(*raw));
  if (activeInHierarchy()) {
    raw->awoken_ = true;
    if (raw->isBehaviour_) device_->behaviourStateChanged(static_cast<Behaviour&>(*raw));
    raw->onAwake();
    // onAwake may have destroyed or disabled the component or deactivated the object, so all three
    // are tested afterwards.
    if (!raw->destroyed_ && raw->enabled_ && activeInHierarchy()) raw->setActiveState(true);
  }
}

bool GameObject::isDetached(const Component& c) { return c.destroyed_; }

}  // namespace sf
