#include "engine/core/field_codec.hpp"
#include "engine/tween/ease.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

TEST(TweenEase, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
  for (const auto& [name, ease] : enum_names(Ease{})) {
    EXPECT_EQ(evaluate_ease(ease, 0), 0.0f) << name;
    EXPECT_EQ(evaluate_ease(ease, 1), 1.0f) << name;
    EXPECT_EQ(evaluate_ease(ease, -0.5f), 0.0f) << name << " clamps below";
    EXPECT_EQ(evaluate_ease(ease, 2), 1.0f) << name << " clamps above";
  }
}

struct Sample {
  Ease ease;
  float t;
  float expected;
};

TEST(TweenEase, CurvesHaveTheirTextbookValues) {
  const Sample samples[] = {
      {Ease::linear, 0.25f, 0.25f},           {Ease::in_quad, 0.25f, 0.0625f},
      {Ease::out_quad, 0.25f, 0.4375f},       {Ease::in_out_quad, 0.25f, 0.125f},
      {Ease::in_out_quad, 0.75f, 0.875f},     {Ease::in_cubic, 0.5f, 0.125f},
      {Ease::out_cubic, 0.5f, 0.875f},        {Ease::in_out_cubic, 0.25f, 0.0625f},
      {Ease::in_sine, 0.5f, 0.2928932f},      {Ease::out_sine, 0.5f, 0.7071068f},
      {Ease::in_out_sine, 0.25f, 0.1464466f}, {Ease::in_back, 0.5f, -0.0876975f},
      {Ease::out_back, 0.5f, 1.0876975f},     {Ease::in_out_back, 0.25f, -0.0996818f},
      {Ease::in_expo, 0.5f, 0.03125f},        {Ease::out_expo, 0.5f, 0.96875f},
      {Ease::in_out_expo, 0.25f, 0.015625f},
  };
  for (const auto& s : samples) {
    EXPECT_NEAR(evaluate_ease(s.ease, s.t), s.expected, 1e-6f)
        << dump_value(s.ease) << " at " << s.t;
  }
}

} // namespace
} // namespace zc::test
