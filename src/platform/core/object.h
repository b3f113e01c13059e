#pragma once
// Liveness of runtime objects and the weak reference game code keeps to them.
// A destroyed object's memory is freed at the end of the frame; a Ref outlives it
// safely and reads as empty from then on.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Thrown by a Ref dereferenced after its object was destroyed, in every build: the game then
// stops with "dereferencing a destroyed <type>" (an uncaught exception ends in std::terminate,
// which prints it) instead of reading freed or dead memory. Code that may outlive its objects
// tests the Ref (or uses get()) first; this is the programming error left over.
class DeadRefError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
// The readable name of T, taken from the compiler's signature of this function.
template <class T>
constexpr std::string_view typeName() {
  constexpr std::string_view f = __PRETTY_FUNCTION__;  // "... typeName() [T = sf::Transform]"
  constexpr auto b = f.find("T = ");
  if (b == std::string_view::npos) return "object";
  constexpr auto e = f.find_first_of(";]", b + 4);
  return f.substr(b + 4, e == std::string_view::npos ? std::string_view::npos : e - b - 4);
}

// What a dereference of a Ref returns: the object while it lives, else a DeadRefError naming it.
template <class T>
T* checkedTarget(T* ptr, bool alive) {
  if (!alive) throw DeadRefError("dereferencing a destroyed " + std::string(typeName<T>()));
  return ptr;
}
}  // namespace detail

// A weak, checkable reference to an Object-derived T. `->` and `*` on an empty or destroyed
// ref throw DeadRefError (see there), debug and release alike.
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
  T* operator->() const { return detail::checkedTarget(ptr_, alive()); }
  T& operator*() const { return *detail::checkedTarget(ptr_, alive()); }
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
