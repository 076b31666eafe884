#include "engine/core/log.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zc::test {
namespace {

// Counts live instances, so a test can see a routine's locals being destroyed.
struct Guard {
  explicit Guard(int& live) : live_(live) { ++live_; }
  ~Guard() { --live_; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  int& live_;
};

class Routines : public Component {
public:
  std::vector<std::string> steps;
  int live_guards = 0;
  int attempts = 0;

  Routine steps_with(detail::RoutineAwait (*wait)(), int count) {
    for (int i = 0; i < count; ++i) {
      steps.push_back("step " + std::to_string(i) + " @" + std::to_string(time().frame_count()));
      co_await wait();
    }
    steps.push_back("done @" + std::to_string(time().frame_count()));
  }
  Routine sleep_for(double seconds) {
    steps.push_back("sleep @" + std::to_string(time().frame_count()));
    co_await wait_seconds(seconds);
    steps.push_back("woke @" + std::to_string(time().frame_count()));
  }
  Routine guarded() {
    Guard guard(live_guards);
    for (;;) co_await next_frame();
  }
  // Retries by starting a fresh copy of itself, as retrying routines do.
  Routine retry() {
    ++attempts;
    co_await wait_seconds(0.1);
    if (attempts < 5) start_routine(retry());
  }
  Routine at_end_of_frame() {
    steps.push_back("before end");
    co_await end_of_frame();
    steps.push_back("end of frame @" + std::to_string(time().frame_count()));
  }

protected:
  void update() override { steps.push_back("update @" + std::to_string(time().frame_count())); }
};

Routines& make(World& world, bool run_start = true) {
  auto& r = world.runtime.create_object("owner").add_component<Routines>();
  if (run_start) world.frames(1); // frame 1: start + update
  r.steps.clear();
  return r;
}

TEST(Routine, FirstStepRunsInsideTheCallAndNextFrameWaitsAFrame) {
  World world;
  Routines& r = make(world);
  r.start_routine(r.steps_with(next_frame, 2));
  EXPECT_EQ(r.steps, (std::vector<std::string>{"step 0 @1"}));
  world.frames(2);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"step 0 @1", "update @2", "step 1 @2", "update @3",
                                               "done @3"}));
  EXPECT_EQ(r.routine_count(), 0u);
}

TEST(Routine, SecondsFollowTheFixedDelta) {
  World world(0.02);
  Routines& r = make(world);
  r.start_routine(r.sleep_for(0.1));
  world.frames(5);
  // Started at frame 1 (time 0); time 0.1 is frame 6.
  EXPECT_EQ(r.steps.front(), "sleep @1");
  EXPECT_EQ(r.steps.back(), "woke @6");
}

TEST(Routine, ScaledTimeStretchesTheWait) {
  World world(0.02);
  Routines& r = make(world);
  world.runtime.time().set_time_scale(0.5f);
  r.start_routine(r.sleep_for(0.1));
  world.frames(9);
  EXPECT_EQ(r.steps.back(), "update @10");
  world.frames(1);
  EXPECT_EQ(r.steps.back(), "woke @11");
}

TEST(Routine, EndOfFrameResumesAfterUpdatesOfTheSameFrame) {
  World world;
  Routines& r = make(world);
  r.start_routine(r.at_end_of_frame());
  world.frames(1);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"before end", "update @2", "end of frame @2"}));
}

TEST(Routine, DeactivatingOrDestroyingTheOwnerDestroysTheFrame) {
  for (bool destroy : {false, true}) {
    World world;
    Routines& r = make(world);
    int& live = r.live_guards;
    r.start_routine(r.guarded());
    r.start_routine(r.guarded());
    world.frames(2);
    ASSERT_EQ(live, 2);
    if (destroy) {
      Handle<Routines> handle(r);
      r.object().destroy();
      world.frames(1);
      EXPECT_FALSE(handle);
    } else {
      r.object().set_active(false);
      EXPECT_EQ(live, 0);
      EXPECT_EQ(r.routine_count(), 0u);
      r.object().set_active(true);
      world.frames(2);
      EXPECT_EQ(live, 0) << "stopped routines stay stopped";
    }
  }
}

TEST(Routine, StopRoutineEndsOnlyThatOne) {
  World world;
  Routines& r = make(world);
  const RoutineId first = r.start_routine(r.guarded());
  r.start_routine(r.guarded());
  r.stop_routine(first);
  EXPECT_EQ(r.live_guards, 1);
  r.stop_all_routines();
  EXPECT_EQ(r.live_guards, 0);
}

TEST(Routine, ARoutineStartsItsSuccessor) {
  World world(0.02);
  Routines& r = make(world);
  r.start_routine(r.retry());
  world.frames(40);
  EXPECT_EQ(r.attempts, 5);
  EXPECT_EQ(r.routine_count(), 0u);
}

TEST(Routine, StartingOnAnInactiveObjectLogsAnErrorAndDoesNothing) {
  World world;
  Routines& r = make(world);
  r.object().set_active(false);
  log::Capture capture;
  EXPECT_EQ(r.start_routine(r.sleep_for(1)), 0u);
  EXPECT_TRUE(r.steps.empty());
  EXPECT_TRUE(capture.contains(
      log::Level::error, "Routine couldn't be started because the object 'owner' is inactive"));
}

TEST(Routine, WaitUntilGoesOnWhenTheConditionHolds) {
  World world;
  auto& owner = make(world);
  bool ready = false;
  bool resumed = false;
  struct Waiter {
    static Routine run(bool& flag, bool& out) {
      co_await wait_until([&flag] { return flag; });
      out = true;
    }
  };
  owner.start_routine(Waiter::run(ready, resumed));
  world.frames(3);
  EXPECT_FALSE(resumed);
  ready = true;
  world.frames(1);
  EXPECT_TRUE(resumed);
}

} // namespace
} // namespace zc::test
