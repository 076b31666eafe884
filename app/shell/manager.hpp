#pragma once
// The live instance of one of the app's managers. Their static fields keep the names that content
// binds events to (`Instance`, `instance`, `sharedInstance`); C++ code reaches them only here.
#include "engine/core/instance.hpp"

#include <concepts>

namespace zc::app {

template <class T> Handle<T>& instance_field() {
  if constexpr (requires {
                  { &T::Instance } -> std::same_as<Handle<T>*>;
                }) {
    return T::Instance;
  } else if constexpr (requires {
                         { &T::instance } -> std::same_as<Handle<T>*>;
                       }) {
    return T::instance;
  } else {
    return T::sharedInstance;
  }
}

// Null while no instance of T lives.
template <class T> T* manager() { return instance_field<T>().get(); }

} // namespace zc::app
