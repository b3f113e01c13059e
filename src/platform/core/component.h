#pragma once
// Components and behaviours. A component lives on one scene object; a behaviour is a
// component with the per-frame callbacks, timed sequences and scheduled operations.

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/task.h"

namespace sf {

class Device;
class Collider;
struct Collision;
struct ControllerColliderHit;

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
  void setActiveState(bool activeAndEnabled);
  GameObject* owner_ = nullptr;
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
  virtual void onUpdate() {}
  virtual void onLateUpdate() {}
  virtual void onFixedUpdate() {}
  // Once per GUI pass (layout, input events, repaint).
  virtual void onGui() {}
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

 private:
  friend class Device;
  bool started_ = false;
};

}  // namespace sf
