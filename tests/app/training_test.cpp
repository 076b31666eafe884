#include "app/clicker/app_manager.hpp"
#include "app/training/session_manager.hpp"
#include "app/training/session_store.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zc::test {
namespace {

using app::APPManager;
using app::SessionManager;
using app::StoredSession;

struct Step {
  double t;
  enum class Kind { click, back, front } kind = Kind::click;
};

struct Length {
  int clicks;
  double seconds; // from the first click to the last
};

struct TimerCase {
  const char* name;
  float gap_seconds;
  float end_seconds;
  std::vector<Step> steps;
  double until;
  std::vector<Length> sessions;
  bool open_at_the_end;
};

std::string scene(float gap, float end) {
  return R"([{"name": "App", "components": [{"type": "APPManager"}]},
             {"name": "Sessions", "components": [{"type": "SessionManager", "gapSeconds": )" +
         std::to_string(gap) + R"(, "endSeconds": )" + std::to_string(end) + "}]}]";
}

void run_until(AppRig& rig, double t) {
  while (rig.world.runtime.time().time() < t - 1e-6) rig.world.frames(1);
}

TEST(Sessions, StartAndEndByTheTimersAndTheAppGoingToTheBack) {
  using K = Step::Kind;
  const TimerCase cases[] = {
      {"clicks within two minutes make one session",
       120,
       120,
       {{1}, {60}, {179}},
       200,
       {{3, 178}},
       true},
      {"two minutes without a click end it; the wait is no part of it",
       120,
       120,
       {{1}, {30}},
       150.1,
       {{2, 29}},
       false},
      {"one frame short of two minutes it still runs",
       120,
       120,
       {{1}, {30}},
       149.98,
       {{2, 29}},
       true},
      {"the first click after the end starts another",
       120,
       120,
       {{1}, {2}, {200}},
       201,
       {{2, 1}, {1, 0}},
       true},
      {"going to the back ends it; the first click in front starts another",
       120,
       120,
       {{1}, {2}, {3, K::back}, {4, K::front}, {5}},
       6,
       {{2, 1}, {1, 0}},
       true},
      {"a shorter gap starts a new one before the old has ended",
       30,
       120,
       {{1}, {20}, {51}},
       52,
       {{2, 19}, {1, 0}},
       true},
      {"a shorter end closes it before the gap",
       120,
       10,
       {{1}, {5}, {16}},
       17,
       {{2, 4}, {1, 0}},
       true},
  };
  for (const TimerCase& c : cases) {
    AppRig rig;
    rig.load(scene(c.gap_seconds, c.end_seconds));
    rig.world.frames(1);
    for (const Step& step : c.steps) {
      run_until(rig, step.t);
      switch (step.kind) {
      case K::click:
        APPManager::Instance->clicked.invoke();
        break;
      case K::back:
      case K::front:
        rig.input->set_in_front(step.kind == K::front);
        rig.world.frames(1);
        break;
      }
    }
    run_until(rig, c.until);
    const SessionManager& manager = *SessionManager::Instance;
    const auto& stored = manager.store()->sessions();
    ASSERT_EQ(stored.size(), c.sessions.size()) << c.name;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].clicks, c.sessions[i].clicks) << c.name << ", session " << i;
      EXPECT_EQ(stored[i].end_ms - stored[i].start_ms, std::llround(c.sessions[i].seconds * 1000))
          << c.name << ", session " << i;
    }
    EXPECT_EQ(manager.session_open(), c.open_at_the_end) << c.name;
  }
}

TEST(Sessions, AreReadBackFromTheirFile) {
  TempDir data;
  {
    AppRig rig;
    rig.load(scene(120, 120));
    rig.world.frames(1);
    for (int i = 0; i < 3; ++i) {
      APPManager::Instance->clicked.invoke();
      rig.world.frames(5);
    }
    std::filesystem::copy(rig.prefs->file().parent_path() / "sessions.db", data / "sessions.db");
    std::filesystem::copy(rig.prefs->file().parent_path() / "sessions.db-wal",
                          data / "sessions.db-wal");
  }
  const app::SessionStore again(data / "sessions.db");
  ASSERT_EQ(again.sessions().size(), 1u);
  EXPECT_EQ(again.sessions()[0].clicks, 3);
  EXPECT_EQ(again.sessions()[0].end_ms - again.sessions()[0].start_ms, 200);
  EXPECT_EQ(again.sessions()[0].sound, "1");
}

} // namespace
} // namespace zc::test
