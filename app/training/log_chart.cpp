/*
 * Places sessions on a 14-day bar chart and turns their figures into text. build_chart first fixes
 * the local day boundaries, then makes one pass over the sessions that gives each a day and adds
 * up the totals, and a second over its own bars that sets their geometry. It relies on the input
 * being ordered by start. sessions_csv applies the same dog filter but neither the day window nor
 * the bar limit, so its caller decides the range.
 */
#include "app/training/log_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zc::app {
namespace {

// Of a day's width, what the bars take together; the rest parts the days.
constexpr float kDayFill = 0.8f;
// A bar is never drawn thinner than this fraction of a day, even on a busy day.
constexpr float kThinnestBar = 0.02f;

// Local midnight `days_back` days before the day holding `unix_ms`, and that day's date.
std::int64_t local_midnight(std::int64_t unix_ms, int days_back, int* day_of_month = nullptr) {
  const std::time_t at = static_cast<std::time_t>(unix_ms / 1000);
  std::tm local{};
  localtime_r(&at, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // The day may fall to zero or below, and mktime carries it into the month before: 5 March less
  // 13 days is -8, which becomes 20 February (21 in a leap year). Counting calendar days, not
  // 24-hour spans, stays right across a clock change.
  local.tm_mday -= days_back;
  local.tm_isdst = -1; // whatever holds at that midnight
  const std::time_t midnight = std::mktime(&local);
  // Read after mktime, which has put the date back in range.
  if (day_of_month) *day_of_month = local.tm_mday;
  return static_cast<std::int64_t>(midnight) * 1000;
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Milliseconds as seconds with no trailing zeros: "0.6", "178".
std::string seconds_text(std::int64_t milliseconds) {
  const std::int64_t ms = std::max<std::int64_t>(0, milliseconds);
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 == 0) return text;
  char fraction[8];
  // Padding to three digits keeps the place value: 1050 ms gives ".050", trimmed to ".05", so
  // "1.05". The remainder is not zero here, so the trimming stops at a digit.
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms % 1000));
  std::string digits = fraction;
  while (digits.back() == '0') digits.pop_back();
  return text + digits;
}

} // namespace

std::int64_t log_from_ms(std::int64_t now_ms) { return local_midnight(now_ms, kLogDays - 1); }

LogChart build_chart(const std::vector<StoredSession>& sessions, std::int64_t now_ms,
                     std::int64_t dog) {
  LogChart chart;
  for (int d = 0; d < kLogDays; ++d) {
    chart.day_starts[d] = local_midnight(now_ms, kLogDays - 1 - d, &chart.day_of_month[d]);
  }
  chart.day_starts[kLogDays] = local_midnight(now_ms, -1);
  // One pass takes each session's day, the day's count and the tallest bar; the bars are then
  // placed from those without reading the sessions again.
  std::array<int, kLogDays> per_day{};
  chart.bars.reserve(sessions.size());
  // Moves only forward, which is why the sessions must come ordered by start; the window check
  // below also keeps day + 1 within day_starts.
  int day = 0;
  for (const StoredSession& s : sessions) {
    if (dog != 0 && s.dog != dog) continue;
    if (s.start_ms < chart.day_starts[0] || s.start_ms >= chart.day_starts[kLogDays]) continue;
    while (s.start_ms >= chart.day_starts[day + 1]) ++day;
    ++per_day[day];
    chart.most_clicks = std::max(chart.most_clicks, s.clicks);
    chart.totals.sessions += 1;
    chart.totals.clicks += s.clicks;
    chart.totals.milliseconds += std::max<std::int64_t>(0, s.end_ms - s.start_ms);
    chart.bars.push_back({day, 0, 0, 0, s.clicks});
  }
  constexpr float kDayWidth = 1.0f / kLogDays;
  std::array<int, kLogDays> seen{};
  std::size_t kept = 0;
  // Compacts in place: kept never passes the bar being read, so no unread bar is overwritten. With
  // 30 sessions in a day, skipped is 6, the first 6 are passed over and n is 24.
  for (const ChartBar& from : chart.bars) {
    const int skipped = std::max(0, per_day[from.day] - kMaxBarsPerDay);
    if (seen[from.day]++ < skipped) continue; // an earlier session of a crowded day
    ChartBar& bar = chart.bars[kept++];
    bar = from;
    const int n = per_day[bar.day] - skipped;
    const int i = seen[bar.day] - 1 - skipped;
    const float slot = kDayWidth * kDayFill / static_cast<float>(n);
    // At 24 bars the width is 0.025 of a day, still above the 0.02 floor, which would take over
    // past 30 bars.
    bar.width = std::max(slot * 0.75f, kDayWidth * kThinnestBar);
    // Left edge of the day, half the gap between days, the slots before this one, then centring
    // within the slot. A lone bar is 0.6 of a day wide and starts 0.2 into it.
    bar.x = kDayWidth * (static_cast<float>(bar.day) + (1 - kDayFill) / 2) +
            slot * static_cast<float>(i) + (slot - bar.width) / 2;
    bar.height = chart.most_clicks > 0
                     ? static_cast<float>(bar.clicks) / static_cast<float>(chart.most_clicks)
                     : 0;
  }
  // Taken before the resize, while bars still counts the skipped ones.
  chart.sessions_not_drawn = static_cast<int>(chart.bars.size() - kept);
  chart.bars.resize(kept);
  return chart;
}

std::string duration_text(std::int64_t milliseconds) {
  const std::int64_t seconds = std::max<std::int64_t>(0, milliseconds) / 1000;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

std::string rate_text(const LogTotals& totals) {
  if (totals.milliseconds < 1000) return "-";
  return std::to_string(std::llround(static_cast<double>(totals.clicks) * 60000.0 /
                                     static_cast<double>(totals.milliseconds)));
}

std::string iso_utc(std::int64_t unix_ms) {
  const std::time_t at = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string sessions_csv(const std::vector<StoredSession>& sessions, const SessionStore& store,
                         std::int64_t dog) {
  std::string csv = "start,end,clicks,seconds,sound,dog\n";
  for (const StoredSession& s : sessions) {
    if (dog != 0 && s.dog != dog) continue;
    const Dog* owner = store.dog(s.dog);
    csv += iso_utc(s.start_ms) + ',' + iso_utc(s.end_ms) + ',' + std::to_string(s.clicks) + ',' +
           seconds_text(s.end_ms - s.start_ms) + ',' + csv_field(s.sound) + ',' +
           csv_field(owner ? owner->name : std::string()) + '\n';
  }
  return csv;
}

} // namespace zc::app
