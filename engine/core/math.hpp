#pragma once
// Vector maths (glm) and the engine's colour type.
#define GLM_FORCE_XYZW_ONLY
#include <glm/ext/quaternion_float.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <concepts>
#include <limits>

namespace zc {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Four floats, each 0 to 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

// A half-line in world space; `direction` is of unit length.
struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
  Vec3 at(float distance) const { return origin + direction * distance; }
};

// `v` towards zero as an I, NaN as 0 and values beyond I's range as its nearest end: a float from
// layout, content or code never reaches the undefined float-to-integer conversion.
template <std::integral I> constexpr I clamped_cast(double v) {
  constexpr double kLow = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<I>::max());
  if (!(v == v)) return 0;
  if (v <= kLow) return std::numeric_limits<I>::min();
  if (v >= kHigh) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// Rotation from Euler angles in degrees, applied Z, then X, then Y (the usual game-engine order).
Quat quat_from_euler_degrees(const Vec3& degrees);
// Euler angles in degrees, each in [0, 360), for the same convention.
Vec3 euler_degrees_from_quat(const Quat& q);

} // namespace zc
