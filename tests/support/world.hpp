#pragma once
#include "engine/core/runtime.hpp"

namespace zc::test {

// A runtime stepped with a fixed frame delta.
struct World {
  explicit World(double dt = 0.02) { runtime.time().set_fixed_delta(dt); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) runtime.run_frame(0);
  }
  Runtime runtime;
};

} // namespace zc::test
