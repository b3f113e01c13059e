#pragma once
// Components and behaviours. A component lives on one scene object; a behaviour is a
// component with the per-frame callbacks, timed sequences and scheduled operations.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/task.h"

namespace sf {

class Device;
class Collider;
struct Collision;
struct ControllerColliderHit;

namespace detail {
// A per-type key without any state: the address of an immutable per-type constant.
template <class T>
struct TypeKey {
  static constexpr char tag = 0;
};
template <class T>
constexpr const void* typeKey() {
  return &TypeKey<T>::tag;
}

struct TypeRegistry;

// What one concrete component type converts to, learnt on the device once per pair of types,
// so lookups by type test a short list instead of running a dynamic_cast per component.
struct TypeRecord {
  std::vector<std::pair<const void*, bool>> casts;
  // The device's registries that components of this type belong to.
  std::vector<TypeRegistry*> registries;
  bool registriesKnown = false;
  bool isBehaviour = false;

  template <class F>
  bool converts(const void* key, F&& test) {
    for (const auto& [k, yes] : casts)
      if (k == key) return yes;
    const bool yes = test();
    casts.emplace_back(key, yes);
    return yes;
  }
};
}  // namespace detail

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return owner_->transform(); }
  Device& device() const { return owner_->device(); }
  const std::string& name() const { return owner_->name(); }
  const std::string& tag() const { return owner_->tag(); }
  bool compareTag(std::string_view t) const { return owner_->compareTag(t); }

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy() && awoken_; }

  template <class T>
  T* getComponent() const { return owner_->getComponent<T>(); }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return owner_->getComponentInChildren<T>(includeInactive);
  }
  template <class T>
  T* getComponentInParent() const { return owner_->getComponentInParent<T>(); }

 protected:
  // Once, when the object is first active in the hierarchy (at once if it already is).
  virtual void onAwake() {}
  // Each time the component becomes enabled and active in the hierarchy, and the reverse.
  virtual void onEnable() {}
  virtual void onDisable() {}
  // When the component or its object is destroyed (after onDisable).
  virtual void onDestroy() {}

 private:
  friend class GameObject;
  friend class Device;
  friend struct detail::TypeRegistry;
  template <class T>
  friend T* detail::componentAs(Component* c);
  void setActiveState(bool activeAndEnabled);
  GameObject* owner_ = nullptr;
  detail::TypeRecord* typeRecord_ = nullptr;  // set when attached
  std::uint64_t attachOrder_ = 0;             // device-wide, increasing
  bool isBehaviour_ = false;
  bool enabled_ = true;
  bool awoken_ = false;
  bool effectiveOn_ = false;  // onEnable delivered and not yet matched by onDisable
  bool destroyed_ = false;
  bool pendingDestroy_ = false;
};

struct CoroutineHandle {
  unsigned long long id = 0;
  explicit operator bool() const { return id != 0; }
};

class Behaviour : public Component {
 public:
  ~Behaviour() override;

  // Before the first update in which the behaviour is enabled and active.
  virtual void onStart() {}
  // The defaults tell the device the behaviour has nothing to do in that phase, so the frame
  // stops visiting it there (overrides never call them).
  virtual void onUpdate() { skipPhase(kUpdatePhase); }
  virtual void onLateUpdate() { skipPhase(kLateUpdatePhase); }
  virtual void onFixedUpdate() { skipPhase(kFixedUpdatePhase); }
  // Once per GUI pass (layout, input events, repaint).
  virtual void onGui() { skipPhase(kGuiPhase); }
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*collision*/) {}
  virtual void onControllerColliderHit(const ControllerColliderHit& /*hit*/) {}

  // Timed sequences. The name is the one stopCoroutine(name) stops; anonymous sequences
  // only end by themselves, by stopAllCoroutines, or with the behaviour.
  CoroutineHandle startCoroutine(Task task);
  CoroutineHandle startCoroutine(std::string_view name, Task task);
  void stopCoroutine(std::string_view name);
  void stopCoroutine(CoroutineHandle handle);
  void stopAllCoroutines();
  bool isCoroutineRunning(std::string_view name) const;

  // Operations scheduled by name, in scaled game time. Stopping timed sequences leaves them alone.
  void invoke(std::string_view name, float delay, std::function<void()> operation);
  void invokeRepeating(std::string_view name, float delay, float interval, std::function<void()> operation);
  void cancelInvoke(std::string_view name);
  void cancelInvoke();
  bool isInvoking(std::string_view name) const;
  bool isInvoking() const;

  bool started() const { return started_; }
  // False once the behaviour turned out to have no onGui of its own.
  bool drawsGui() const { return (skipped_ & kGuiPhase) == 0; }

 private:
  friend class Device;
  static constexpr unsigned char kUpdatePhase = 1, kLateUpdatePhase = 2, kFixedUpdatePhase = 4, kGuiPhase = 8;
  void skipPhase(unsigned char phase);
  bool started_ = false;
  unsigned char skipped_ = 0;  // phases whose callback is the default (does nothing)
  unsigned char listed_ = 0;   // the device's phase lists this behaviour is in
};

namespace detail {
template <class T>
T* componentAs(Component* c) {
  if constexpr (std::is_same_v<T, Component>) {
    return c;
  } else if constexpr (std::is_base_of_v<Component, T>) {
    if (!c->typeRecord_) return dynamic_cast<T*>(c);
    return c->typeRecord_->converts(typeKey<T>(), [c] { return dynamic_cast<T*>(c) != nullptr; })
               ? static_cast<T*>(c)
               : nullptr;
  } else {
    // Interfaces mixed into components: the pointer needs the cast's adjustment.
    if (c->typeRecord_ && !c->typeRecord_->converts(typeKey<T>(), [c] { return dynamic_cast<T*>(c) != nullptr; }))
      return nullptr;
    return dynamic_cast<T*>(c);
  }
}
}  // namespace detail

}  // namespace sf
