// Retry-After, as both forms of Poster read it: no libcurl here, the browser's build has none.
#include "engine/net/poster.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace zc::net {
namespace {

// Far beyond any wait a client would keep to, small enough to add to a clock in milliseconds.
constexpr std::int64_t kLongestRetryAfterSeconds = 1'000'000'000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int> number(std::string_view text, std::size_t min_digits, std::size_t max_digits) {
  if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> month(std::string_view name) {
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto* found = std::find(kMonths.begin(), kMonths.end(), name);
  if (found == kMonths.end()) return std::nullopt;
  return static_cast<int>(found - kMonths.begin()) + 1;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "hh:mm:ss" as seconds into the day.
std::optional<std::int64_t> time_of_day(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto h = number(text.substr(0, 2), 2, 2);
  const auto m = number(text.substr(3, 2), 2, 2);
  const auto s = number(text.substr(6, 2), 2, 2);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

// The three forms HTTP dates take (RFC 9110, 5.6.7), as Unix seconds:
//   IMF-fixdate  Sun, 06 Nov 1994 08:49:37 GMT
//   RFC 850      Sunday, 06-Nov-94 08:49:37 GMT
//   asctime      Sun Nov  6 08:49:37 1994
std::optional<std::int64_t> http_date(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" ,-", at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > at) words.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  std::optional<int> day, mon, year;
  std::optional<std::int64_t> seconds;
  if (words.size() == 6 && words[5] == "GMT") {
    day = number(words[1], 1, 2);
    mon = month(words[2]);
    year = number(words[3], 2, 4);
    seconds = time_of_day(words[4]);
    // A two-digit year more than 50 years ahead is in the past century.
    if (year && words[3].size() == 2) *year += *year < 70 ? 2000 : 1900;
  } else if (words.size() == 5) {
    mon = month(words[1]);
    day = number(words[2], 1, 2);
    seconds = time_of_day(words[3]);
    year = number(words[4], 4, 4);
  }
  if (!day || !mon || !year || !seconds || *day < 1 || *day > 31) return std::nullopt;
  return days_from_civil(*year, *mon, *day) * 86400 + *seconds;
}

} // namespace

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::int64_t now_unix_s) {
  value = trimmed(value);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t seconds = kLongestRetryAfterSeconds;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (ec != std::errc() || seconds > kLongestRetryAfterSeconds)
      seconds = kLongestRetryAfterSeconds;
    return std::chrono::seconds(seconds);
  }
  const auto at = http_date(value);
  if (!at) return std::nullopt;
  return std::chrono::seconds(
      std::clamp<std::int64_t>(*at - now_unix_s, 0, kLongestRetryAfterSeconds));
}

} // namespace zc::net
