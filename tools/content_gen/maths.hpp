#pragma once
// Angles for the generators' geometry and patterns.
#include <numbers>

namespace zc::content {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTau = 2 * std::numbers::pi_v<float>;

} // namespace zc::content
