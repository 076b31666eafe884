#pragma once
// Managers that exist once: the first live component of the type takes its static instance; a
// later duplicate destroys its own object and does nothing more. The instance reads as null once
// its component is gone, as every Handle does.
#include "engine/core/scene_object.hpp"

namespace zc {

// Returns whether `self` is now the instance.
template <class T> bool claim_instance(Handle<T>& instance, T& self) {
  if (instance && instance.get() != &self) {
    self.object().destroy();
    return false;
  }
  instance = &self;
  return true;
}

} // namespace zc
