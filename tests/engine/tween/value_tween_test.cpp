#include "engine/tween/value_tween.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zc::test {
namespace {

class Owner : public Component {};

class ValueTween : public ::testing::Test {
protected:
  // A quarter of a second per frame: progress steps are exact.
  World world{0.25};
  SceneObject& panel = world.runtime.create_object("Panel");
  Owner& owner = panel.add_component<Owner>();
  std::vector<float> values;
  std::function<void(float)> record = [this](float v) { values.push_back(v); };
};

TEST_F(ValueTween, SetsOneValueAFrameEndsExactlyOnToAndIsGone) {
  tween_value(owner, 0, 10, 1, record, Ease::linear);
  EXPECT_EQ(values, std::vector<float>{0});
  EXPECT_EQ(owner.routine_count(), 1u);
  world.frames(4);
  EXPECT_EQ(values, (std::vector<float>{0, 2.5f, 5, 7.5f, 10}));
  EXPECT_EQ(owner.routine_count(), 0u);
  world.frames(2);
  EXPECT_EQ(values.size(), 5u);

  // A duration the frames don't divide still ends on `to`, in the first frame past it.
  values.clear();
  tween_value(owner, 1, 3, 0.6f, record);
  world.frames(3);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values.back(), 3.0f);
  EXPECT_EQ(owner.routine_count(), 0u);
}

TEST_F(ValueTween, TweenToStartsFromWhatTheGetterReads) {
  Vec2 scroll{0, 40};
  tween_to(
      owner, [&] { return scroll; }, [&](Vec2 v) { scroll = v; }, Vec2(0, 400), 0.5f,
      Ease::in_quad);
  EXPECT_EQ(scroll, Vec2(0, 40));
  world.frames(1);
  EXPECT_FLOAT_EQ(scroll.y, 40 + 360 * 0.25f);
  world.frames(1);
  EXPECT_EQ(scroll, Vec2(0, 400));
  EXPECT_EQ(owner.routine_count(), 0u);
}

TEST_F(ValueTween, StopsWithItsOwnerOrByItsId) {
  struct Case {
    const char* name;
    std::function<void(RoutineId)> stop;
  };
  const Case cases[] = {
      {"deactivate", [this](RoutineId) { panel.set_active(false); }},
      {"stop_routine", [this](RoutineId id) { owner.stop_routine(id); }},
  };
  for (const Case& c : cases) {
    values.clear();
    const RoutineId id = tween_value(owner, 0, 1, 1, record);
    world.frames(1);
    c.stop(id);
    EXPECT_EQ(owner.routine_count(), 0u) << c.name;
    panel.set_active(true);
    world.frames(4);
    EXPECT_EQ(values.size(), 2u) << c.name;
  }
}

} // namespace
} // namespace zc::test
