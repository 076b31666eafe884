#include "engine/tween/ease.hpp"

#include <cmath>
#include <numbers>

namespace zc {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The usual back overshoot (about 10 %).
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

float in_out(float t, float (*in)(float)) {
  return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}
float quad(float t) { return t * t; }
float cubic(float t) { return t * t * t; }
float sine(float t) { return 1 - std::cos(t * kPi / 2); }
float back_curve(float t) { return (kBack + 1) * t * t * t - kBack * t * t; }
float back_in_out_curve(float t) { return t * t * ((kBackInOut + 1) * t - kBackInOut); }
float expo(float t) { return t == 0 ? 0 : std::exp2(10 * t - 10); }

} // namespace

float evaluate_ease(Ease ease, float t) {
  // The curves only approach their ends in floating point; pin them so tweens land exactly.
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  switch (ease) {
  case Ease::linear:
    return t;
  case Ease::in_quad:
    return quad(t);
  case Ease::out_quad:
    return 1 - quad(1 - t);
  case Ease::in_out_quad:
    return in_out(t, quad);
  case Ease::in_cubic:
    return cubic(t);
  case Ease::out_cubic:
    return 1 - cubic(1 - t);
  case Ease::in_out_cubic:
    return in_out(t, cubic);
  case Ease::in_sine:
    return sine(t);
  case Ease::out_sine:
    return std::sin(t * kPi / 2);
  case Ease::in_out_sine:
    return (1 - std::cos(t * kPi)) / 2;
  case Ease::in_back:
    return back_curve(t);
  case Ease::out_back:
    return 1 - back_curve(1 - t);
  case Ease::in_out_back:
    return in_out(t, back_in_out_curve);
  case Ease::in_expo:
    return expo(t);
  case Ease::out_expo:
    return 1 - expo(1 - t);
  case Ease::in_out_expo:
    return in_out(t, expo);
  }
  return t;
}

} // namespace zc
