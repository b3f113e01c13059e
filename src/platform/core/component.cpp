/*
 * Turns changes of a component's enabled flag into paired onEnable and onDisable calls, and passes
 * a behaviour's sequences and scheduled operations on to its Device, which keeps their state. The
 * Device is also told when a behaviour's state changes, so its phase lists stay right.
 */
#include "platform/core/component.h"

#include "platform/core/device.h"

namespace sf {

void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (isBehaviour_ && owner_) owner_->device().behaviourStateChanged(static_cast<Behaviour&>(*this));
  // Before the component has awoken the flag is just stored, with no callback.
  if (owner_ && awoken_ && !destroyed_) setActiveState(e && owner_->activeInHierarchy());
}

void Component::setActiveState(bool on) {
  // effectiveOn_ changes before the callback, so a callback that switches the component back again
  // gets the matching opposite call.
  if (on && !effectiveOn_) {
    effectiveOn_ = true;
    onEnable();
  } else if (!on && effectiveOn_) {
    effectiveOn_ = false;
    onDisable();
  }
}

Behaviour::~Behaviour() = default;

// Bits add up and nothing here clears them: after one call of a default callback the behaviour
// leaves that phase's list.
void Behaviour::skipPhase(unsigned char phase) {
  skipped_ = static_cast<unsigned char>(skipped_ | phase);
  device().behaviourStateChanged(*this);
}

CoroutineHandle Behaviour::startCoroutine(Task task) { return device().startCoroutine(*this, "", std::move(task)); }
CoroutineHandle Behaviour::startCoroutine(std::string_view name, Task task) {
  return device().startCoroutine(*this, std::string(name), std::move(task));
}
void Behaviour::stopCoroutine(std::string_view name) { device().stopCoroutine(*this, name); }
void Behaviour::stopCoroutine(CoroutineHandle handle) { device().stopCoroutine(handle); }
void Behaviour::stopAllCoroutines() { device().stopAllCoroutines(*this); }
bool Behaviour::isCoroutineRunning(std::string_view name) const { return device().isCoroutineRunning(*this, name); }

void Behaviour::invoke(std::string_view name, float delay, std::function<void()> operation) {
  // The interval of -1 marks an operation that runs once.
  device().invoke(*this, std::string(name), delay, -1.0f, std::move(operation));
}
void Behaviour::invokeRepeating(std::string_view name, float delay, float interval, std::function<void()> operation) {
  device().invoke(*this, std::string(name), delay, interval, std::move(operation));
}
void Behaviour::cancelInvoke(std::string_view name) { device().cancelInvoke(*this, name); }
void Behaviour::cancelInvoke() { device().cancelAllInvokes(*this); }
bool Behaviour::isInvoking(std::string_view name) const { return device().isInvoking(*this, name); }
bool Behaviour::isInvoking() const { return device().isInvoking(*this); }

}  // namespace sf
