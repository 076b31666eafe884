#include "app/clicker/smooth_touch_rotate.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"

#include <algorithm>

namespace zc::app {

namespace {

constexpr float kRestDecay = 0.02f;

// Normalised linear interpolation along the shorter arc: q and -q are the same rotation, and
// blending toward the far sign would pass through (near) zero.
Quat nlerp(const Quat& from, Quat to, float t) {
  if (glm::dot(from, to) < 0) to = -to;
  return glm::normalize(from * (1 - t) + to * t);
}

} // namespace

void SmoothTouchRotate::describe(Describer<SmoothTouchRotate>& d) {
  d.field("rotationSpeed", &SmoothTouchRotate::rotationSpeed)
      .state("theSpeed", &SmoothTouchRotate::theSpeed)
      .state("isDragging", &SmoothTouchRotate::isDragging)
      .field("slowRotationSpeed", &SmoothTouchRotate::slowRotationSpeed);
}

void SmoothTouchRotate::update() {
  const Input& input = require<Input>();
  if (input.touch_count() == 1) {
    const Touch& touch = input.touch(0);
    switch (touch.phase) {
    case TouchPhase::began:
      isDragging = true;
      break;
    case TouchPhase::moved:
      isDragging = true;
      theSpeed = Vec3(touch.delta.x, 0, 0);
      break;
    case TouchPhase::stationary:
      isDragging = false;
      theSpeed = glm::mix(theSpeed, Vec3(0), kRestDecay);
      break;
    case TouchPhase::ended:
    case TouchPhase::canceled:
      break;
    }
  }

  if (input.touch_count() == 0) {
    isDragging = false;
    const float t = std::clamp(slowRotationSpeed * time().delta(), 0.0f, 1.0f);
    transform().set_rotation(nlerp(transform().rotation(), Quat(1, 0, 0, 0), t));
  }

  if (isDragging) transform().rotate(-transform().up() * theSpeed.x * rotationSpeed);
}

} // namespace zc::app
