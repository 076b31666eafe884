#include "engine/core/random.hpp"

#include <cmath>
#include <random>
#include <utility>

namespace zc {
namespace {
std::mt19937& engine() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}
} // namespace

float Random::range(float min, float max) {
  if (min > max) std::swap(min, max);
  // uniform_real_distribution is half-open; nextafter makes max reachable.
  std::uniform_real_distribution<float> dist(min, std::nextafter(max, INFINITY));
  float value = dist(engine());
  return value > max ? max : value;
}

void Random::seed(std::uint32_t seed) { engine().seed(seed); }

} // namespace zc
