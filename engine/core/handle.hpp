#pragma once
// Liveness-checked references. Every scene object and component owns an anchor that is cleared
// when it is freed; a Handle holds the anchor, so a handle to something destroyed reads as null.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace zc {

class SceneObject;
class Component;

namespace detail {
template <class Base> struct Anchor { Base* target = nullptr; };

template <class T>
using AnchorBase = std::conditional_t<std::is_same_v<T, SceneObject>, SceneObject, Component>;

// Owned by the object it anchors; clears the anchor on destruction.
template <class Base> class Lifetime {
public:
  explicit Lifetime(Base* self) : anchor_(std::make_shared<Anchor<Base>>(Anchor<Base>{self})) {}
  ~Lifetime() { anchor_->target = nullptr; }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  const std::shared_ptr<Anchor<Base>>& anchor() const { return anchor_; }

private:
  std::shared_ptr<Anchor<Base>> anchor_;
};
} // namespace detail

template <class T> class Handle {
  using Base = detail::AnchorBase<T>;

public:
  using element_type = T;

  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) {
    if (target) anchor_ = static_cast<const Base*>(target)->anchor();
  }
  Handle(T& target) : Handle(&target) {}
  template <class U>
  requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Handle(const Handle<U>& other)
      : Handle(other.get()) {}

  T* get() const {
    if (!anchor_ || !anchor_->target) return nullptr;
    return static_cast<T*>(anchor_->target);
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }
  friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }

private:
  std::shared_ptr<detail::Anchor<Base>> anchor_;
};

} // namespace zc
