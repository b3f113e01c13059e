#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/device.h"

namespace sf {

GameObject::GameObject(Device& device, std::string name)
    : device_(&device), instanceId_(0), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Components go first; their owner pointer stays valid while they are released.
  components_.clear();
}

void GameObject::setLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject().activeSelf_) return false;
  return true;
}

void GameObject::setActive(bool active) {
  if (active == activeSelf_) return;
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  const bool now = activeInHierarchy();
  if (was != now) propagateActive(now);
}

void GameObject::propagateActive(bool nowActive) {
  if (!nowActive) device_->onObjectDeactivated(*this);
  // Index loop: an awake or enable callback may add components.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (nowActive && !c->awoken_) {
      c->awoken_ = true;
      c->onAwake();
    }
    c->setActiveState(c->enabled_ && nowActive && activeInHierarchy());
  }
  auto kids = transform_.children();
  for (Transform* ch : kids)
    if (ch->gameObject().activeSelf_) ch->gameObject().propagateActive(nowActive);
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  if (auto* b = dynamic_cast<Behaviour*>(raw)) device_->registerBehaviour(*b);
  if (activeInHierarchy()) {
    raw->awoken_ = true;
    raw->onAwake();
    if (!raw->destroyed_ && raw->enabled_ && activeInHierarchy()) raw->setActiveState(true);
  }
}

bool GameObject::isDetached(const Component& c) { return c.destroyed_; }

}  // namespace sf
