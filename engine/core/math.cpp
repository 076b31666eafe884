#include "engine/core/math.hpp"

#include <cmath>

namespace zc {
namespace {

float wrap_degrees(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0) wrapped += 360.0f;
  if (wrapped >= 359.9995f) wrapped = 0;
  return wrapped;
}

} // namespace

Quat quat_from_euler_degrees(const Vec3& degrees) {
  const Vec3 r = glm::radians(degrees);
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 euler_degrees_from_quat(const Quat& q) {
  // Inverse of R = Ry * Rx * Rz; m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float sin_x = glm::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sin_x);
  float y = 0;
  float z = 0;
  if (std::abs(sin_x) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold the whole yaw into y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {wrap_degrees(glm::degrees(x)), wrap_degrees(glm::degrees(y)),
          wrap_degrees(glm::degrees(z))};
}

} // namespace zc
