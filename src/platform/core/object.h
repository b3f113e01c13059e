#pragma once
// Liveness of runtime objects and the weak reference game code keeps to them.
// A destroyed object's memory is freed at the end of the frame; a Ref outlives it
// safely and reads as empty from then on.

#include <cassert>
#include <cstddef>
#include <memory>

namespace sf {

struct Life {
  bool alive = true;
};

// Base of every runtime object (scene objects and components).
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  bool isAlive() const { return life_->alive; }
  const std::shared_ptr<Life>& lifeToken() const { return life_; }

 protected:
  // Refs read as empty from here on, before the memory is released.
  void markDead() { life_->alive = false; }

 private:
  friend class Device;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

// A weak, checkable reference to an Object-derived T.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->lifeToken() : nullptr) {}
  template <class U>
  Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.token()) {}

  bool alive() const { return ptr_ != nullptr && life_ && life_->alive; }
  explicit operator bool() const { return alive(); }
  T* get() const { return alive() ? ptr_ : nullptr; }
  T* operator->() const {
    assert(alive() && "dereferencing a destroyed object");
    return ptr_;
  }
  T& operator*() const {
    assert(alive() && "dereferencing a destroyed object");
    return *ptr_;
  }
  void reset() { ptr_ = nullptr; life_.reset(); }
  // Identity comparison; two empty refs compare equal, a dead ref equals nullptr.
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.alive(); }

  T* raw() const { return ptr_; }
  const std::shared_ptr<Life>& token() const { return life_; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
};

}  // namespace sf
