#pragma once
#include <cstdint>

namespace zc {

// The engine's random numbers (main thread only).
class Random {
public:
  // Uniform in the closed range [min, max]; the bounds may come in either order.
  static float range(float min, float max);
  static void seed(std::uint32_t seed);
};

} // namespace zc
