/*
 * Checks how clicks are grouped into sessions, how sessions and dogs are kept in an SQLite file,
 * and how the back key leaves a training card. The session tests drive a running scene: they
 * advance game time frame by frame, fire the click event or send the app to the back, then compare
 * the manager's store with expected counts and lengths. The store tests open the same file again
 * after the first store is gone, so what they read has come from disk.
 */
#include "app/clicker/app_manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "app/training/session_manager.hpp"
#include "app/training/session_store.hpp"
#include "engine/storage/sqlite.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace zc::test {
namespace {

using app::APPManager;
using app::SessionManager;
using app::StoredSession;

struct Step {
  // Game time in seconds. Steps run in list order and time does not go back, so these must ascend.
  double t;
  enum class Kind { click, back, front } kind = Kind::click;
};

struct Length {
  int clicks;
  double seconds; // from the first click to the last
};

struct TimerCase {
  const char* name;
  // Longest wait between two clicks of one session: with 30, clicks at 20 and 51 fall into two.
  int gap_seconds;
  // Wait after the last click that closes the session even when no further click comes.
  int end_seconds;
  std::vector<Step> steps;
  double until;
  std::vector<Length> sessions;
  bool open_at_the_end;
};

constexpr const char* kScene = R"([{"name": "App", "components": [{"type": "APPManager"}]},
    {"name": "Sessions", "components": [{"type": "SessionManager"}]}])";

// The idle times as the settings rows store them.
void load_with_times(AppRig& rig, int gap, int end) {
  rig.prefs->set_int(app::pref::kSessionStartAfter, gap);
  rig.prefs->set_int(app::pref::kSessionEndAfter, end);
  rig.load(kScene);
}

// Runs whole frames until game time reaches t. The microsecond of slack keeps rounding in the
// summed frame times from adding one frame too many; a t already past runs none.
void run_until(AppRig& rig, double t) {
  while (rig.world.runtime.time().time() < t - 1e-6) rig.world.frames(1);
}

TEST(Sessions, StartAndEndByTheTimersAndTheAppGoingToTheBack) {
  using K = Step::Kind;
  // With clicks at 1 and 30 and an end time of 120 s, the session closes at 150 but is stored as
  // 29 s long: its end is the last click, not the moment of closing.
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
       30,
       {{1}, {5}, {36}},
       37,
       {{2, 4}, {1, 0}},
       true},
  };
  for (const TimerCase& c : cases) {
    AppRig rig;
    load_with_times(rig, c.gap_seconds, c.end_seconds);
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
    // The loop below indexes both lists by the same i, so a difference in size has to stop the
    // test here.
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
    rig.load(kScene);
    rig.world.frames(1);
    for (int i = 0; i < 3; ++i) {
      APPManager::Instance->clicked.invoke();
      rig.world.frames(5);
    }
    // The copy is made while the app still has the database open. SQLite may hold recent commits
    // in the write-ahead log alone, so the -wal file has to go along or clicks could be lacking.
    std::filesystem::copy(rig.prefs->file().parent_path() / "sessions.db", data / "sessions.db");
    std::filesystem::copy(rig.prefs->file().parent_path() / "sessions.db-wal",
                          data / "sessions.db-wal");
  }
  const app::SessionStore again(data / "sessions.db");
  ASSERT_EQ(again.sessions().size(), 1u);
  EXPECT_EQ(again.sessions()[0].clicks, 3);
  // Three clicks with 5 frames after each: 10 frames lie between the first and the last, 20 ms
  // apiece.
  EXPECT_EQ(again.sessions()[0].end_ms - again.sessions()[0].start_ms, 200);
  EXPECT_EQ(again.sessions()[0].sound, "1");
}

// Each training card, open over the main screen: the back key closes it and returns to the main
// screen, where the next press asks to exit.
TEST(TrainingCards, TheBackKeyClosesTheCardOnTop) {
  for (const char* state : {"SESSION", "DOGS", "TRAINING_LOG"}) {
    AppRig rig;
    rig.write_config();
    rig.boot(
        R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
        "exitPopUp": "#exit", "zorbelConfig": "config/zorbel.json"}],
        "children": [{"name": "Exit", "id": "exit", "active": false}]}])",
        std::string(R"([{"name": "Card", "active": false, "components": [{"type": "TrainingCard",
        "state": ")") +
            state + R"("}]}])");
    app::ZorbelManager& shell = rig.get<app::ZorbelManager>("/ZorbelManager");
    // Set by hand, so the menu is the state the card opens over and has to return to.
    shell.State = app::screen::kMenu;
    ASSERT_TRUE(rig.frames_until([&] { return rig.world.runtime.find_path("Card") != nullptr; }));
    SceneObject& card = rig.object("Card");
    card.set_active(true);
    EXPECT_EQ(shell.State, state);
    rig.back();
    EXPECT_FALSE(card.active_self()) << state;
    EXPECT_EQ(shell.State, app::screen::kMenu) << state;
    rig.back();
    EXPECT_EQ(shell.State, app::screen::kExit) << state;
  }
}

TEST(SessionStore, AFileFromBeforeDogsKeepsItsSessionsAndThenKeepsDogs) {
  TempDir dir;
  const auto file = dir / "sessions.db";
  {
    // The table has no dog column. The handle closes with this block, before the store opens the
    // same file.
    auto old = sqlite::open(file, {.flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE});
    ASSERT_TRUE(old.db.exec(
        "CREATE TABLE sessions (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms INTEGER "
        "NOT NULL, clicks INTEGER NOT NULL, sound TEXT NOT NULL);"
        "INSERT INTO sessions VALUES (1, 1000, 61000, 12, '1'), (2, 90000, 95000, 3, 'Tick')"));
  }
  std::int64_t rex = 0;
  {
    app::SessionStore store(file);
    ASSERT_TRUE(store.persistent());
    ASSERT_EQ(store.sessions().size(), 2u);
    EXPECT_EQ(store.sessions()[1].clicks, 3);
    EXPECT_EQ(store.sessions()[1].sound, "Tick");
    EXPECT_EQ(store.sessions()[0].dog, 0);
    rex = store.add_dog("  Rex ");
    const std::int64_t luna = store.add_dog("Luna");
    EXPECT_EQ(store.add_dog("   "), 0) << "an empty name is no dog";
    const std::int64_t id = store.begin(100000, "1", rex);
    store.update(id, 101000, 2);
    store.begin(200000, "1", luna);
    // The quotes and the comma would upset SQL built by pasting the name in.
    EXPECT_TRUE(store.rename_dog(luna, "Luna, \"the\" pup"));
    store.delete_dog(luna);
  }
  const app::SessionStore again(file);
  ASSERT_EQ(again.sessions().size(), 4u);
  EXPECT_EQ(again.sessions()[2].dog, rex);
  EXPECT_EQ(again.sessions()[2].clicks, 2);
  EXPECT_EQ(again.sessions()[3].dog, 0) << "a deleted dog's sessions stay, with no dog";
  ASSERT_EQ(again.dogs().size(), 1u);
  EXPECT_EQ(again.dogs()[0].name, "Rex");
  // Start times are 1000, 90000, 100000 and 200000. The second session ended at 95000 but started
  // before it, so two are left.
  const auto recent = again.started_since(95000);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].start_ms, 100000);
}

TEST(SessionStore, NamesAreTrimmedAndCut) {
  // The cut is at 24 characters, not bytes: four times "Möhre " is 24 characters but 28 bytes. The
  // space left at its end shows that no trimming follows the cut. A line break inside a name is
  // dropped without a space in its place.
  const std::pair<const char*, const char*> cases[] = {
      {"  Rex\t", "Rex"},
      {"Luna\nBelle", "LunaBelle"},
      {"Abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnopqrstuvwx"},
      {"Möhre Möhre Möhre Möhre Möhre", "Möhre Möhre Möhre Möhre "},
      {" \n ", ""},
  };
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(app::SessionStore::clean_name(typed), stored) << typed;
  }
}

TEST(Sessions, IdleTimesStepRoundAndTakeOnlyTheirSteps) {
  EXPECT_EQ(SessionManager::next_idle_step(30), 60);
  EXPECT_EQ(SessionManager::next_idle_step(120), 180);
  EXPECT_EQ(SessionManager::next_idle_step(300), 30);
  AppRig rig;
  // 45 and 0 are not among the steps, so 120 is taken instead; 180 is a step and is kept.
  for (const auto& [stored, taken] : {std::pair{45, 120}, {180, 180}, {0, 120}}) {
    rig.prefs->set_int(app::pref::kSessionEndAfter, stored);
    EXPECT_EQ(SessionManager::idle_seconds(*rig.prefs, app::pref::kSessionEndAfter), taken);
  }
}

} // namespace
} // namespace zc::test
