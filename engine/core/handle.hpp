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

// Anchors are made and dropped by the thousand when templates are copied: they come from
// fixed-size blocks kept on a free list per thread (a block freed on another thread joins that
// thread's list). Blocks are never given back; the pool holds as many as were ever live at once.
void* take_anchor_block(std::size_t size);
void give_anchor_block(void* block, std::size_t size) noexcept;

template <class T> struct AnchorAllocator {
  using value_type = T;
  AnchorAllocator() = default;
  template <class U> AnchorAllocator(const AnchorAllocator<U>&) noexcept {} // NOLINT
  T* allocate(std::size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(take_anchor_block(sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    give_anchor_block(p, sizeof(T));
  }
  template <class U> bool operator==(const AnchorAllocator<U>&) const noexcept { return true; }
};

template <class T>
using AnchorBase = std::conditional_t<std::is_same_v<T, SceneObject>, SceneObject, Component>;

// Owned by the object it anchors; made when the first handle to the object is, and cleared on
// destruction. Most objects and components of a template copy never get a handle.
template <class Base> class Lifetime {
public:
  Lifetime() = default;
  ~Lifetime() {
    if (anchor_) anchor_->target = nullptr;
  }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  // Scene objects and components belong to the main thread, so making the anchor needs no lock.
  const std::shared_ptr<Anchor<Base>>& anchor(Base* self) const {
    if (!anchor_) {
      anchor_ =
          std::allocate_shared<Anchor<Base>>(AnchorAllocator<Anchor<Base>>{}, Anchor<Base>{self});
    }
    return anchor_;
  }

private:
  mutable std::shared_ptr<Anchor<Base>> anchor_;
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
