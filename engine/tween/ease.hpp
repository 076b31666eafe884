#pragma once
// Easing curves: progress 0..1 in, eased progress out. Every curve maps 0 to exactly 0 and 1 to
// exactly 1, so a tween lands on its end values; back curves overshoot in between.
#include <array>
#include <utility>

namespace zc {

enum class Ease {
  linear,
  in_quad,
  out_quad,
  in_out_quad,
  in_cubic,
  out_cubic,
  in_out_cubic,
  in_sine,
  out_sine,
  in_out_sine,
  in_back,
  out_back,
  in_out_back,
  in_expo,
  out_expo,
  in_out_expo
};

constexpr auto enum_names(Ease) {
  return std::array{
      std::pair{"Linear", Ease::linear},           std::pair{"InQuad", Ease::in_quad},
      std::pair{"OutQuad", Ease::out_quad},        std::pair{"InOutQuad", Ease::in_out_quad},
      std::pair{"InCubic", Ease::in_cubic},        std::pair{"OutCubic", Ease::out_cubic},
      std::pair{"InOutCubic", Ease::in_out_cubic}, std::pair{"InSine", Ease::in_sine},
      std::pair{"OutSine", Ease::out_sine},        std::pair{"InOutSine", Ease::in_out_sine},
      std::pair{"InBack", Ease::in_back},          std::pair{"OutBack", Ease::out_back},
      std::pair{"InOutBack", Ease::in_out_back},   std::pair{"InExpo", Ease::in_expo},
      std::pair{"OutExpo", Ease::out_expo},        std::pair{"InOutExpo", Ease::in_out_expo}};
}

// `t` is clamped to 0..1.
float evaluate_ease(Ease ease, float t);

} // namespace zc
