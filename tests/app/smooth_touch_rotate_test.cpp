#include "app/clicker/smooth_touch_rotate.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zc::test {
namespace {

constexpr Vec2 kStart{100, 400};

struct Turning : AppRig {
  // `fields` are extra SmoothTouchRotate fields, `rotation` the model's Euler angles.
  void start(const std::string& fields = "", const std::string& rotation = "[0, 0, 0]") {
    load(R"([{"name": "Model", "rotation": )" + rotation +
         R"(, "components": [{"type": "SmoothTouchRotate")" + fields + "}]}]");
    world.frames(1);
  }
  Transform& model() { return object("/Model").transform(); }
  // Signed turn about the world's up axis, positive when forward swings to the right.
  float yaw() {
    const Vec3 f = model().forward();
    return glm::degrees(std::atan2(f.x, f.z));
  }
  // Angle to the identity rotation, degrees.
  float off_rest() { return glm::degrees(glm::angle(model().rotation())); }
  float finger_x = kStart.x;
  void drag(float dx, int finger = 0) {
    finger_x += dx;
    input->touch_move(finger, {finger_x, kStart.y});
    world.frames(1);
  }
};

TEST(SmoothTouchRotate, ASteadyDragTurnsTwoDegreesAFramePerTenPixels) {
  Turning t;
  t.start(R"(, "slowRotationSpeed": 0)");
  t.input->touch_down(0, kStart);
  t.world.frames(1);
  EXPECT_NEAR(t.yaw(), 0, 1e-4) << "a first touch has no speed yet";
  for (int i = 1; i <= 3; ++i) {
    t.drag(10);
    EXPECT_NEAR(t.yaw(), -2.0f * i, 1e-3) << "frame " << i;
  }
  t.drag(-5);
  EXPECT_NEAR(t.yaw(), -5, 1e-3) << "leftwards turns back";
}

TEST(SmoothTouchRotate, RestingStopsAtOnceAndDecaysTheSpeedForTheNextTouch) {
  Turning t;
  t.start(R"(, "slowRotationSpeed": 0)");
  t.input->touch_down(0, kStart);
  t.world.frames(1);
  t.drag(10);
  t.world.frames(3); // resting
  EXPECT_NEAR(t.yaw(), -2, 1e-3);
  EXPECT_NEAR(t.object("/Model").get_component<app::SmoothTouchRotate>()->speed().x,
              10 * std::pow(0.98f, 3), 1e-4);
  t.input->touch_up(0, {t.finger_x, kStart.y});
  t.world.frames(3);
  EXPECT_NEAR(t.yaw(), -2, 1e-3) << "a resting finger lifts without a turn";
  t.input->touch_down(0, kStart);
  t.world.frames(1);
  EXPECT_NEAR(t.yaw(), -2 - 2 * std::pow(0.98f, 3), 1e-3) << "a new touch turns once, leftover";
}

TEST(SmoothTouchRotate, LiftingAMovingFingerTurnsOneMoreStepThenEasesBack) {
  Turning t;
  t.start();
  t.input->touch_down(0, kStart);
  t.world.frames(1);
  t.drag(10);
  t.drag(10);
  t.input->touch_up(0, {t.finger_x + 10, kStart.y});
  t.world.frames(1);
  EXPECT_NEAR(t.yaw(), -6, 1e-3) << "the lift frame turns with the last speed";
  const float before = t.off_rest();
  t.world.frames(1);
  // 0.2 per second over a 0.02 s frame: 0.4 % of the way back.
  EXPECT_NEAR(t.off_rest(), before * (1 - 0.004f), 1e-3);
  EXPECT_LT(t.yaw(), 0) << "eases, does not swing past rest";
}

TEST(SmoothTouchRotate, ASecondFingerKeepsTheLastSpeedGoing) {
  Turning t;
  t.start(R"(, "slowRotationSpeed": 0)");
  t.input->touch_down(0, kStart);
  t.world.frames(1);
  t.drag(10);
  t.input->touch_down(1, {400, 400});
  t.world.frames(4);
  EXPECT_NEAR(t.yaw(), -10, 1e-3) << "one drag frame and four with two fingers";
  t.input->touch_up(1, {400, 400});
  t.world.frames(1); // the second finger's last frame: still two touches, one more turn
  t.world.frames(3); // one finger, resting
  EXPECT_NEAR(t.yaw(), -12, 1e-3);
}

struct EaseRow {
  const char* rotation;
  float slow;
  int frames;
  float off_rest; // degrees left
};

TEST(SmoothTouchRotate, WithoutTouchesEndsAtRestWhateverTheSceneGaveIt) {
  for (const EaseRow& row :
       {EaseRow{"[30, 90, 10]", 100, 1, 0}, // clamped to the whole way
        EaseRow{"[0, 90, 0]", 0.2f, 4000, 0.01f}, EaseRow{"[0, 0, 0]", 0.2f, 10, 0}}) {
    Turning t;
    t.start(R"(, "slowRotationSpeed": )" + std::to_string(row.slow), row.rotation);
    t.world.frames(row.frames - 1);
    EXPECT_NEAR(t.off_rest(), 0, row.off_rest + 1e-3) << row.rotation;
  }
}

TEST(SmoothTouchRotate, EasesBackAlongTheShorterWay) {
  // 190 degrees about up is -170; its quaternion has a negative w, and a plain blend toward the
  // identity would turn the long way round (or through nothing, from the identity's negative).
  for (const float degrees : {190.0f, 360.0f}) {
    Turning t;
    t.start(R"(, "slowRotationSpeed": 25)"); // half the way in a 0.02 s frame
    t.model().set_rotation(glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)));
    t.world.frames(1);
    const Quat q = t.model().rotation();
    EXPECT_FALSE(std::isnan(q.w)) << degrees;
    EXPECT_NEAR(t.yaw(), degrees == 190.0f ? -85.0f : 0.0f, 0.5f) << degrees;
  }
}

} // namespace
} // namespace zc::test
