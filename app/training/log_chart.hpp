#pragma once
// What the training log shows, worked out from the stored sessions apart from any screen: the
// last 14 days' sessions as bars (one a session, grouped by day, oldest day at the left), their
// totals, and the same sessions as CSV for the share sheet.
#include "app/training/session_store.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zc::app {

inline constexpr int kLogDays = 14;
// Past this many sessions in a day, the day shows its latest ones (bars thinner than this would
// not be told apart); the totals count them all.
inline constexpr int kMaxBarsPerDay = 24;

struct ChartBar {
  int day = 0; // 0 for the oldest day, kLogDays - 1 for today
  // Fractions of the chart's width and height, from its bottom-left corner.
  float x = 0;
  float width = 0;
  float height = 0;
  int clicks = 0;
};

struct LogTotals {
  int sessions = 0;
  std::int64_t clicks = 0;
  std::int64_t milliseconds = 0;
};

struct LogChart {
  std::vector<ChartBar> bars;
  LogTotals totals;
  int sessions_not_drawn = 0; // on days past kMaxBarsPerDay
  int most_clicks = 0;        // the tallest bar's
  // Local midnight starting each day, Unix milliseconds; the last entry ends today.
  std::array<std::int64_t, kLogDays + 1> day_starts{};
  std::array<int, kLogDays> day_of_month{};
};

// Local midnight of the day `kLogDays - 1` days before the one holding `now_ms`: the first
// session start the log reads.
std::int64_t log_from_ms(std::int64_t now_ms);

// `sessions`: started at or after log_from_ms(now_ms), ordered by start. `dog` 0 takes all.
LogChart build_chart(const std::vector<StoredSession>& sessions, std::int64_t now_ms,
                     std::int64_t dog);

// Whole minutes and seconds, "12:05"; past an hour "1:02:05".
std::string duration_text(std::int64_t milliseconds);
// Clicks per minute over the totals' time, "-" for less than a second.
std::string rate_text(const LogTotals& totals);
// "2027-01-01T09:05:03Z".
std::string iso_utc(std::int64_t unix_ms);
// A header line, then one line a session, fields quoted as CSV wants (RFC 4180), "\n" between
// lines: start,end,clicks,seconds,sound,dog.
std::string sessions_csv(const std::vector<StoredSession>& sessions, const SessionStore& store,
                         std::int64_t dog);

} // namespace zc::app
