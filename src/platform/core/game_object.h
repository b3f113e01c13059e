#pragma once
// Scene objects: a name, a tag, a layer, an active flag, a transform and components.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/transform.h"

namespace sf {

class Device;
class Component;

namespace detail {
// The component as T, or nullptr; defined in component.h (which every T's header includes).
template <class T>
T* componentAs(Component* c);
}  // namespace detail

class GameObject : public Object {
 public:
  GameObject(Device& device, std::string name);
  ~GameObject() override;

  Device& device() const { return *device_; }
  int instanceId() const { return instanceId_; }

  const std::string& name() const { return name_; }
  void setName(std::string n);
  const std::string& tag() const { return tag_; }
  void setTag(std::string t);
  bool compareTag(std::string_view t) const { return tag_ == t; }
  // Layer 0..31; out-of-range values are clamped.
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  // Cached: kept up to date by setActive and re-parenting.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Adds a component; it wakes (and is enabled) at once when the object is active in the hierarchy.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (!isDetached(*c))
        if (auto* t = detail::componentAs<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!isDetached(*c))
        if (auto* t = detail::componentAs<T>(c.get())) out.push_back(t);
    return out;
  }
  // The first component of type T for which pred holds (no list is built).
  template <class T, class Pred>
  T* findComponent(Pred&& pred) const {
    for (const auto& c : components_)
      if (!isDetached(*c))
        if (auto* t = detail::componentAs<T>(c.get()); t && pred(*t)) return t;
    return nullptr;
  }
  // Depth-first from this object; inactive objects are skipped unless includeInactive.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (auto* t = ch->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject().getComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool pendingDestroy() const { return pendingDestroy_; }
  bool keptAcrossLoads() const { return keepAcrossLoads_; }

 private:
  friend class Device;
  friend class Component;
  friend class Transform;
  void attach(std::unique_ptr<Component> c);
  static bool isDetached(const Component& c);
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (Transform* ch : transform_.children()) ch->gameObject().collectInChildren<T>(out, includeInactive);
  }
  // Propagates a change of active-in-hierarchy to components of this subtree.
  void propagateActive(bool nowActive);
  // Recomputes the cached active-in-hierarchy state from the parent's, and below if it changed.
  void refreshActiveInHierarchy();

  Device* device_;
  int instanceId_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool pendingDestroy_ = false;
  bool keepAcrossLoads_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace sf
