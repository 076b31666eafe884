// What the training log shows for a fixed set of sessions: the bars, the totals and the CSV.
#include "app/training/log_chart.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace zc::test {
namespace {

using app::ChartBar;
using app::StoredSession;

// Days are local days: these tests run on UTC.
struct OnUtc {
  // The old value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  OnUtc() {
    const char* was = std::getenv("TZ");
    saved = was ? was : "";
    had = was != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again, so local-time conversions follow the new value.
    tzset();
  }
  // An unset TZ and an empty one are different states, so `had` decides between restoring the text
  // and removing the variable.
  ~OnUtc() {
    if (had) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved;
  bool had = false;
};

// 2027-01-14T12:00:00Z, and the start of a day of January 2027 at an hour.
constexpr std::int64_t kNow = 1799928000000;
// Days count from 1, so at(1, 0) is the base itself and at(3, 9) adds two days and nine hours. The
// LL suffix keeps the products in 64 bits; 25 days in milliseconds would already pass the 32-bit
// maximum.
constexpr std::int64_t at(int day, int hour) {
  return 1798761600000 + (day - 1) * 86400000LL + hour * 3600000LL;
}

// The end is derived from the length in seconds. The sound is fixed at "1", and a dog of 0 means
// that none is assigned.
StoredSession session(std::int64_t id, std::int64_t start, int seconds, int clicks,
                      std::int64_t dog = 0) {
  return {id, start, start + seconds * 1000LL, clicks, "1", dog};
}

TEST(LogChart, OneBarASessionInItsDayScaledToTheMostClicks) {
  const OnUtc utc;
  // With noon on the 14th as now, the log begins at midnight on the 1st: fourteen days including
  // today, so a day's index is its date minus one.
  ASSERT_EQ(app::log_from_ms(kNow), at(1, 0));
  // Session 4 starts at 23:59:59 and ends on the 4th, yet belongs to the 3rd, because the start
  // decides the day.
  const std::vector<StoredSession> sessions = {
      session(1, at(1, 0), 60, 10),   session(2, at(3, 9), 120, 40, 7),
      session(3, at(3, 18), 30, 20),  session(4, at(3, 23) + 3599000, 60, 5, 7),
      session(5, at(14, 11), 90, 30), session(6, at(15, 0), 60, 99), // tomorrow: none of the log's
  };
  struct Case {
    const char* name;
    std::int64_t dog;
    std::vector<int> days;
    std::vector<int> clicks;
    int most;
    app::LogTotals totals;
  };
  // For every dog the clicks are 10 + 40 + 20 + 5 + 30 = 105 and the lengths 60 + 120 + 30 + 60 +
  // 90 = 360 s. A filter of 0 selects all dogs; dog 7 keeps sessions 2 and 4, with 45 clicks in
  // 180 s.
  const Case cases[] = {
      {"every dog", 0, {0, 2, 2, 2, 13}, {10, 40, 20, 5, 30}, 40, {5, 105, 360000}},
      {"one dog", 7, {2, 2}, {40, 5}, 40, {2, 45, 180000}},
      {"a dog with none", 8, {}, {}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::LogChart chart = app::build_chart(sessions, kNow, c.dog);
    std::vector<int> days;
    std::vector<int> clicks;
    for (const ChartBar& b : chart.bars) {
      days.push_back(b.day);
      clicks.push_back(b.clicks);
      // Within its day's fourteenth of the width, and as tall as its share of the most clicks.
      EXPECT_GE(b.x, static_cast<float>(b.day) / 14);
      EXPECT_LE(b.x + b.width, static_cast<float>(b.day + 1) / 14);
      // The row with a maximum of 0 has no bars, so this division is not reached with a zero.
      EXPECT_FLOAT_EQ(b.height, static_cast<float>(b.clicks) / static_cast<float>(c.most));
    }
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(chart.most_clicks, c.most);
    EXPECT_EQ(chart.totals.sessions, c.totals.sessions);
    EXPECT_EQ(chart.totals.clicks, c.totals.clicks);
    EXPECT_EQ(chart.totals.milliseconds, c.totals.milliseconds);
    // A day's bars side by side, left to right in start order.
    for (std::size_t i = 1; i < chart.bars.size(); ++i) {
      // Only neighbours in the same day are compared; bars of different days are already kept
      // apart by the bounds above.
      if (chart.bars[i].day == chart.bars[i - 1].day) {
        EXPECT_GE(chart.bars[i].x, chart.bars[i - 1].x + chart.bars[i - 1].width);
      }
    }
  }
  const app::LogChart chart = app::build_chart(sessions, kNow, 0);
  EXPECT_EQ(chart.day_of_month.front(), 1);
  EXPECT_EQ(chart.day_of_month.back(), 14);
  EXPECT_EQ(app::duration_text(chart.totals.milliseconds), "6:00");
  // 105 clicks in six minutes are 17.5 a minute, shown as 18.
  EXPECT_EQ(app::rate_text(chart.totals), "18");
}

// Puts six sessions more than a day can draw into one day, a minute apart, with clicks numbered
// from 1 so that each bar reveals which session it shows.
TEST(LogChart, ACrowdedDayShowsItsLatestSessionsAndCountsThemAll) {
  const OnUtc utc;
  std::vector<StoredSession> sessions;
  sessions.reserve(app::kMaxBarsPerDay + 6);
  for (int i = 0; i < app::kMaxBarsPerDay + 6; ++i) {
    sessions.push_back(session(i + 1, at(5, 8) + i * 60000LL, 30, i + 1));
  }
  const app::LogChart chart = app::build_chart(sessions, kNow, 0);
  ASSERT_EQ(chart.bars.size(), static_cast<std::size_t>(app::kMaxBarsPerDay));
  EXPECT_EQ(chart.sessions_not_drawn, 6);
  // The six earliest sessions, with 1 to 6 clicks, are left out, so the first bar has 7. The
  // totals still include them.
  EXPECT_EQ(chart.bars.front().clicks, 7);
  EXPECT_EQ(chart.bars.back().clicks, app::kMaxBarsPerDay + 6);
  EXPECT_EQ(chart.totals.sessions, app::kMaxBarsPerDay + 6);
  for (std::size_t i = 1; i < chart.bars.size(); ++i) {
    // Strictly greater: even in a full day a gap must remain between bars.
    EXPECT_GT(chart.bars[i].x, chart.bars[i - 1].x + chart.bars[i - 1].width) << i;
  }
  // The 5th has index 4, so its share of the width ends at 5/14.
  EXPECT_LE(chart.bars.back().x + chart.bars.back().width, 5.0f / 14);
}

TEST(LogChart, TotalsAsText) {
  // Parts of a second are cut off, not rounded, so 59999 ms stays at 0:59. The hours field appears
  // once needed: 3725000 ms is 1 h, 2 min and 5 s.
  const std::pair<std::int64_t, const char*> durations[] = {
      {0, "0:00"}, {59999, "0:59"}, {65000, "1:05"}, {3725000, "1:02:05"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(app::duration_text(ms), text);
  // A session of 999 ms yields a dash instead of a rate; five clicks in 20 s scale to 15 a minute.
  EXPECT_EQ(app::rate_text({1, 5, 999}), "-");
  EXPECT_EQ(app::rate_text({1, 5, 20000}), "15");
}

TEST(LogChart, CsvQuotesNamesWithCommasAndQuotes) {
  TempDir dir;
  // Declared after the directory, so the store is destroyed before the directory that holds its
  // file.
  app::SessionStore store(dir / "sessions.db");
  const std::int64_t luna = store.add_dog("Luna, \"the\" pup");
  const std::int64_t rex = store.add_dog("Rex");
  // The first session lasts 600 ms, so its start and end print as the same second while its length
  // reads 0.6. The last has no length, no clicks and no dog.
  const std::vector<StoredSession> sessions = {
      {1, at(3, 9), at(3, 9) + 600, 3, "1", luna},
      {2, at(4, 10) + 5000, at(4, 10) + 185000, 41, "Tick", rex},
      {3, at(5, 0), at(5, 0), 0, "wood, \"soft\"", 0},
  };
  // A field with a comma or quote is wrapped in quotes and its inner quotes are doubled. With dog
  // 0 the last field is empty, so that row ends in a comma.
  EXPECT_EQ(app::sessions_csv(sessions, store, 0),
            "start,end,clicks,seconds,sound,dog\n"
            "2027-01-03T09:00:00Z,2027-01-03T09:00:00Z,3,0.6,1,\"Luna, \"\"the\"\" pup\"\n"
            "2027-01-04T10:00:05Z,2027-01-04T10:03:05Z,41,180,Tick,Rex\n"
            "2027-01-05T00:00:00Z,2027-01-05T00:00:00Z,0,0,\"wood, \"\"soft\"\"\",\n");
  // Filtering by dog keeps the header and drops the other rows, including the one without a dog.
  EXPECT_EQ(app::sessions_csv(sessions, store, rex),
            "start,end,clicks,seconds,sound,dog\n"
            "2027-01-04T10:00:05Z,2027-01-04T10:03:05Z,41,180,Tick,Rex\n");
}

} // namespace
} // namespace zc::test
