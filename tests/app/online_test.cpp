// The start-up services against real loopback servers: the visit counters, the server time and the
// analytics start-up.
#include "app/online/time_manager.hpp"
#include "app/online/track.hpp"
#include "engine/core/log.hpp"
#include "engine/net/web_service.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "tests/app/app_rig.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace zc::test {
namespace {

// The two counter requests are compared with this string whole, so each character counts,
// including the space that ends the first piece where the literals join.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Linux; Android 7.0; SM-G892A Build/NRD90M; wv) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Version/4.0 Chrome/60.0.3112.107 Mobile Safari/537.36";

// One GET as the server received it, copied out of the request because that object does not
// outlive its handler call.
struct Visit {
  std::string path;
  std::string referer;
  std::string user_agent;
};

// Counts every GET with its headers; /missing answers 404.
class Counters {
public:
  // The pattern ".*" catches every path, so a visit to an address that should have stayed silent,
  // such as /ios, is recorded too instead of vanishing in an unmatched route. The handler keeps
  // `this`, so the object must stay where it was built.
  Counters() {
    server_.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the test thread polls visits(), so both take the
      // lock.
      std::lock_guard lock(mutex_);
      visits_.push_back(
          {req.path, req.get_header_value("referer"), req.get_header_value("User-Agent")});
      // The visit is already stored at this point, so a request answered with 404 still counts as
      // a visit.
      res.status = req.path == "/missing" ? 404 : 200;
      res.set_content("1", "text/plain");
    });
  }
  // Returns a copy made under the lock, which lets the caller loop over it while further requests
  // arrive.
  std::vector<Visit> visits() const {
    std::lock_guard lock(mutex_);
    return visits_;
  }
  std::string url(const std::string& path) const { return server_.url(path); }

private:
  mutable std::mutex mutex_;
  std::vector<Visit> visits_;
  // Declared last so that it is built after, and destroyed before, the mutex and the vector that
  // its handler uses.
  TestServer server_;
};

// Adds only the outer braces: the caller supplies quoted names, values and any commas between
// members. An empty argument gives "{}".
std::string settings_with(const std::string& members) { return "{" + members + "}"; }

struct VisitCase {
  const char* name;
  const char* android_path;
  // False writes "ios_stat" as an empty string; the member itself stays in the config.
  bool ios_set;
  bool warned;
};

class Visits : public ::testing::TestWithParam<VisitCase> {};

// One boot with both scenes must produce exactly two requests: one to the Android address from the
// config file and one to the widget address from the settings.
TEST_P(Visits, EveryStartVisitsTheAppCounterAndTheWidgetOnceWithTheBrowserHeaders) {
  const VisitCase& c = GetParam();
  Counters counters;
  // The first raw string ends with the opening quote of the JSON value and the last literal closes
  // it, so the address lands between them.
  AppRig rig(settings_with(R"("visitorCounterUrl": ")" + counters.url("/widget") + "\""));
  rig.write_config(R"("android_stat": ")" + counters.url(c.android_path) + R"(", "ios_stat": ")" +
                   (c.ios_set ? counters.url("/ios") : "") + "\"");
  // Capturing starts before the boot, otherwise a warning logged during start-up would be missed
  // and the count below would be 0.
  log::Capture log;
  rig.boot(R"([{"name": "Shell", "components": [
      {"type": "ZorbelManager", "zorbelConfig": "config/zorbel.json"}]}])",
           R"([{"name": "Services", "components": [{"type": "Track"}]}])");
  // Waiting for "at least two" ends as soon as both have arrived; surplus visits are caught by the
  // exact comparison of paths further down.
  ASSERT_TRUE(rig.frames_until([&] { return counters.visits().size() >= 2; }));
  rig.frames_until([] { return false; }, 0.3); // anything more would arrive now

  std::vector<std::string> paths;
  for (const Visit& v : counters.visits()) {
    paths.push_back(v.path);
    EXPECT_EQ(v.referer, "Zorbel Clicker Android") << v.path;
    EXPECT_EQ(v.user_agent, kUserAgent) << v.path;
  }
  // The two requests may arrive in either order. Sorting makes the list comparable, and both
  // Android paths in the table sort before "/widget".
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{c.android_path, "/widget"})) << "none to iOS";
  // The count is exact, so a warning repeated within the same start fails as well.
  EXPECT_EQ(log.count(log::Level::warning, "DON'T FORGET TO ADD STATCOUNTER!"), c.warned ? 1 : 0);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("404"), std::string::npos)
        << "an HTTP error is not logged: " << line.text;
  }
}

// An empty iOS address brings the warning, while a counter that answers 404 does not: the warning
// depends on the configuration and not on the reply.
INSTANTIATE_TEST_SUITE_P(Table, Visits,
                         ::testing::Values(VisitCase{"BothCountersSet", "/android", true, false},
                                           VisitCase{"NoIosCounter", "/android", false, true},
                                           VisitCase{"ACounterAnswering404", "/missing", true,
                                                     false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The time endpoint: answers the queued bodies in order (a status of 0 means 200 with the body).
class TimeServer {
public:
  // Needs at least one answer, since the handler subtracts one from the size to find the last
  // index.
  explicit TimeServer(std::vector<std::pair<int, std::string>> answers)
      : answers_(std::move(answers)) {
    server_.routes().Get("/time", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Once the queue is used up the last answer repeats: with two answers, requests 1, 2 and 3
      // get answers 0, 1 and 1. The references stay valid because the vector does not change after
      // construction.
      const auto& [status, body] = answers_[std::min(served_, answers_.size() - 1)];
      ++served_;
      res.status = status == 0 ? 200 : status;
      res.set_content(body, "text/plain");
    });
  }
  // Counts requests that reached the handler, which can be slightly ahead of the client having
  // read the reply.
  std::size_t served() const {
    std::lock_guard lock(mutex_);
    return served_;
  }
  std::string url() const { return server_.url("/time"); }

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::string>> answers_;
  // Has the same type as answers_.size() because std::min needs both arguments to be of one type.
  std::size_t served_ = 0;
  TestServer server_;
};

struct TimeCase {
  const char* name;
  const char* body;
  std::int32_t date;               // getCurrentDateNow()
  std::optional<std::string> time; // getCurrentTimeNow()
  // Null means the line is not looked for; it does not assert that no number was logged.
  const char* logged_number;       // the info line after the fetch; null for none
  const char* error;               // an error line, or null
};

class ServerTime : public ::testing::TestWithParam<TimeCase> {};

// Each row makes one fetch with one body and then checks the parsed values, the log lines and that
// no second request follows.
TEST_P(ServerTime, TheResponseGivesTheDateNumberAndTheTimeText) {
  const TimeCase& c = GetParam();
  TimeServer server({{0, c.body}});
  AppRig rig(settings_with(R"("serverTimeUrl": ")" + server.url() + "\""));
  log::Capture log;
  rig.load(R"([{"name": "Time", "components": [{"type": "TimeManager"}]}])");
  auto& time = rig.get<app::TimeManager>("/Time");
  // The request count alone is not enough: it rises before the body is sent. Waiting for the
  // routine to finish as well ensures the response has been handled before the getters are read.
  ASSERT_TRUE(rig.frames_until([&] { return server.served() == 1 && time.routine_count() == 0; }));

  EXPECT_EQ(time.getCurrentDateNow(), c.date);
  EXPECT_EQ(time.getCurrentTimeNow(), c.time);
  if (c.logged_number) {
    EXPECT_TRUE(log.contains(log::Level::info, c.logged_number));
  }
  if (c.error) {
    EXPECT_TRUE(log.contains(log::Level::error, c.error)) << c.error;
  } else {
    // Rows without an expected error must log nothing at error level, from whatever source.
    for (const auto& line : log.lines()) EXPECT_NE(line.level, log::Level::error) << line.text;
  }
  // The condition is never true, so this simply runs frames for the given time and gives an
  // immediate repeat the chance to show up.
  rig.frames_until([] { return false; }, 0.2);
  EXPECT_EQ(server.served(), 1u) << "a fetch that arrived is not repeated";
}

constexpr const char* kNotDigits = "server time: the date is not three fields of decimal digits";
constexpr const char* kTooBig = "server time: the date's digits do not fit in a 32-bit number";

// The date number is the three fields written one after another: 2021, 03 and 05 give 20210305. A
// missing slash is an error but still yields the date, only without a time. A bad date gives 0 and
// keeps the time. In the last row the joined digits are 2021123456789, beyond the 32-bit maximum
// of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerTime,
    ::testing::Values(
        TimeCase{"DateAndTime", "2021-03-05/10:20:30", 20210305, "10:20:30", "20210305", nullptr},
        TimeCase{"ATrailingThirdPart", "2021-03-05/10:20:30/x", 20210305, "10:20:30", "20210305",
                 nullptr},
        TimeCase{"NoSlash", "2021-03-05", 20210305, std::nullopt, nullptr,
                 "server time: the response has no \"/\" between the date and the time"},
        TimeCase{"TwoDateFields", "2021-03/10:20", 0, "10:20", "0", kNotDigits},
        TimeCase{"NotDigits", "2021-O3-05/10:20", 0, "10:20", "0", kNotDigits},
        TimeCase{"MoreThan32Bits", "2021-123-456789/10:20", 0, "10:20", "0", kTooBig}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The first request gets a 503 and the second a good body, so a single retry is enough to succeed.
TEST(ServerTimeRetry, AFailedFetchSaysInternetOffAndTriesAgainTenSecondsLater) {
  TimeServer server({{503, "busy"}, {0, "2024-12-24/08:00:00"}});
  AppRig rig(settings_with(R"("serverTimeUrl": ")" + server.url() + "\""));
  log::Capture log;
  rig.load(R"([{"name": "Time", "components": [{"type": "TimeManager"}]}])");
  ASSERT_TRUE(rig.frames_until([&] { return log.contains(log::Level::info, "INTERNET OFF"); }));
  // Taken from the runtime's own clock, so the ten seconds are measured in the time the frames
  // advance and not in wall time.
  const double failed_at = rig.world.runtime.time().time();
  ASSERT_TRUE(rig.frames_until([&] { return log.contains(log::Level::info, "20241224"); }, 30));
  EXPECT_NEAR(rig.world.runtime.time().time() - failed_at, 10, 0.5);
  const auto lines = log.lines();
  std::vector<std::string> infos;
  for (const auto& line : lines) {
    // Other info lines are dropped so that only the order of these three is compared.
    if (line.level == log::Level::info &&
        (line.text == "INTERNET OFF" || line.text == "0" || line.text == "20241224")) {
      infos.push_back(line.text);
    }
  }
  EXPECT_EQ(infos, (std::vector<std::string>{"INTERNET OFF", "0", "20241224"}))
      << "the date number of the failed attempt is logged when the next one starts";
  // Two requests in all: the wait contained no extra attempts.
  EXPECT_EQ(server.served(), 2u);
}

// Runs the same start against every kind of fault, with a new server and rig for each so that
// counts start from zero.
TEST(ServerTimeFaults, ABrokenServerNeverFreezesAFrameAndTheFetchKeepsRetrying) {
  for (const auto& [name, fault] : kEveryFault) {
    FaultServer server(fault);
    // The short limits make a silent peer fail within 400 ms, so several attempts fit into one
    // test.
    AppRig rig(settings_with(R"("serverTimeUrl": ")" + server.url() +
                             R"(", "web": {"connectTimeoutMs": 300, "totalTimeoutMs": 400,
                                 "maxResponseBytes": 65536})"));
    log::Capture log;
    rig.load(R"([{"name": "Time", "components": [{"type": "TimeManager"}]}])");
    std::chrono::steady_clock::duration slowest{};
    // The third "INTERNET OFF" can only come after two retries, which shows that the loop survives
    // a failure more than once.
    const bool retried = rig.frames_until(
        [&] { return log.count(log::Level::info, "INTERNET OFF") >= 3; }, 20, &slowest);
    EXPECT_TRUE(retried) << name << ": three failed fetches, each followed by another";
    // Shows that the attempts reached the server and did not fail before connecting.
    EXPECT_GE(server.connections(), 3u) << name;
    // The bound lies well under the 300 ms and 400 ms limits, so a frame that blocked until a
    // timeout would exceed it.
    EXPECT_LT(slowest, std::chrono::milliseconds(100)) << name << ": no frame waits for the peer";
    EXPECT_EQ(rig.get<app::TimeManager>("/Time").getCurrentDateNow(), 0) << name;
  }
}

// Covers both forms of "not set": the settings lack the addresses altogether, while the config
// file holds empty strings.
TEST(Addresses, ThatAreNotSetSendNothingToTheNetworkOrTheResolver) {
  AppRig rig("{}");
  rig.write_config(R"("android_stat": "", "ios_stat": "")");
  log::Capture log;
  rig.boot(R"([{"name": "Shell", "components": [
      {"type": "ZorbelManager", "zorbelConfig": "config/zorbel.json"}]}])",
           R"([{"name": "Services", "components": [{"type": "Track"}, {"type": "TimeManager"},
                {"type": "Crosspromotion"}]}])");
  net::WebClient& web = rig.world.runtime.service<WebService>()->client();
  std::size_t most_active = 0;
  for (int frame = 0; frame < 1500; ++frame) { // 30 s: three retry periods
    rig.world.frames(1);
    // The peak is kept from frame to frame because a transfer that started and ended early would
    // be invisible in a single look at the end.
    most_active = std::max(most_active, web.active_count());
  }
  EXPECT_EQ(most_active, 0u) << "no transfer was started";
  // Exactly one line each over the whole run: an absent address is reported once and not again in
  // every retry period.
  EXPECT_EQ(log.count(log::Level::info, "cross-promotion feed: no feed address is configured"), 1);
  EXPECT_EQ(log.count(log::Level::info, "server time: no address is configured"), 1);
  EXPECT_EQ(log.count(log::Level::warning, "DON'T FORGET TO ADD STATCOUNTER!"), 1);
  // A missing address must not be treated as a failed fetch, which would log this line and
  // schedule another try.
  EXPECT_EQ(log.count(log::Level::info, "INTERNET OFF"), 0);
  EXPECT_EQ(log.count(log::Level::warning, "JSON DOWNLOAD ERROR, TRYING AGAIN in 10s..."), 0);
}

TEST(Analytics, TheStartTurnsCrashCollectionOnAndReportsAnUnresolvedDependency) {
  struct Case {
    // The whole settings document for the case; it also labels any failure through SCOPED_TRACE.
    const char* settings;
    const char* error; // null: nothing at error level
    // Set only for the switched-off case, so it doubles below as the sign that telemetry is
    // disabled.
    const char* info;  // null: not looked for
  };
  for (const Case& c : {
           Case{R"({"analyticsUrl": "ftp://collector.example", "analyticsKey": "phc_k"})",
                "Could not resolve all analytics dependencies: MalformedAnalyticsUrl", nullptr},
           Case{R"({"analyticsUrl": "http://127.0.0.1:9/", "analyticsKey": ""})",
                "Could not resolve all analytics dependencies: MissingAnalyticsKey", nullptr},
           Case{R"({"analyticsUrl": ""})", nullptr, nullptr},
           // A deployment's choice, not a failure.
           Case{R"({"telemetryEnabled": false})", nullptr,
                "analytics: switched off (telemetryEnabled: false); no events or crash reports"},
       }) {
    SCOPED_TRACE(c.settings);
    AppRig rig(c.settings);
    log::Capture log;
    rig.load(R"([{"name": "Analytics", "components": [{"type": "AnalyticsManager"}]}])");
    auto& telemetry = *rig.world.runtime.service<Telemetry>();
    // The switched-off case is awaited through its log line; the others, even those with unusable
    // settings, must still turn crash collection on.
    if (c.info) {
      EXPECT_TRUE(rig.frames_until([&] { return log.contains(log::Level::info, c.info); }));
    } else {
      ASSERT_TRUE(rig.frames_until([&] { return telemetry.crash_collection_active(); }));
    }
    if (c.error) {
      EXPECT_TRUE(rig.frames_until([&] { return log.contains(log::Level::error, c.error); }));
    } else {
      // With no error to wait for, a few more frames run so that a late one would be caught.
      rig.frames_until([] { return false; }, 0.3);
      for (const auto& line : log.lines()) EXPECT_NE(line.level, log::Level::error) << line.text;
    }
    telemetry.record("still_recorded", {{"while", "checking"}});
    // Events are kept in every case but the switched-off one, so an unresolved dependency does not
    // stop recording.
    EXPECT_EQ(telemetry.recorded().empty(), c.info != nullptr);
  }
}

} // namespace
} // namespace zc::test
