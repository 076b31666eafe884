#include "engine/net/poster.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace zc::net {
namespace {

using std::chrono::seconds;

// 1994-11-06 08:49:37 UTC, the date of RFC 9110's examples.
constexpr std::int64_t kNow = 784111777;

TEST(RetryAfter, DelaySecondsAndTheThreeFormsOfAnHttpDate) {
  struct Case {
    const char* value = nullptr;
    std::optional<seconds> wait;
  };
  const Case cases[] = {
      {"120", seconds(120)},
      {"  0 ", seconds(0)},
      {"99999999999999999999", seconds(1'000'000'000)},
      {"Sun, 06 Nov 1994 08:51:37 GMT", seconds(120)},
      {"Sunday, 06-Nov-94 08:51:37 GMT", seconds(120)},
      {"Sun Nov  6 08:51:37 1994", seconds(120)},
      {"Thu, 01 Jan 2026 00:00:00 GMT", seconds(1767225600 - kNow)},
      {"Sat, 05 Nov 1994 08:49:37 GMT", seconds(0)}, // past: no wait
      {"Tuesday, 29-Feb-00 00:00:00 GMT", seconds(951782400 - kNow)},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_retry_after(c.value, kNow), c.wait);
    // The dates read as libcurl reads them, which read them before.
    if (c.wait && std::string_view(c.value).find(':') != std::string_view::npos) {
      const std::int64_t wait = static_cast<std::int64_t>(curl_getdate(c.value, nullptr)) - kNow;
      EXPECT_EQ(seconds(std::max<std::int64_t>(wait, 0)), c.wait);
    }
  }
}

} // namespace
} // namespace zc::net
