#include "engine/core/log.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "tests/engine/telemetry/support.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <set>

namespace zc::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAreArray;

void prepare_process() {
  // A client hanging up mid-answer makes the server's next write raise SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  setenv("no_proxy", "127.0.0.1", 1);
}

class TelemetryTest : public testing::Test {
protected:
  static void SetUpTestSuite() { prepare_process(); }
  std::filesystem::path data() const { return dir_ / "data"; }

  // Events left in the outbox by a run without a collector.
  void prefill(const std::vector<std::string>& names) {
    Telemetry telemetry(test_config(data(), nullptr));
    for (const auto& name : names) telemetry.record(name, {{"n", name}});
  }

  TempDir dir_;
  Collector collector_;
};

std::vector<std::string> names(const std::string& prefix, int count) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Every event in the accepted requests, in the order they were sent.
std::vector<nlohmann::ordered_json> delivered(const Collector& collector) {
  std::vector<nlohmann::ordered_json> events;
  for (const Received& request : collector.received()) {
    if (request.path != "/batch/" || !request.acknowledged) continue;
    for (const auto& item : batch_items(request.body)) events.push_back(item);
  }
  return events;
}

std::vector<std::string> event_names(const std::vector<nlohmann::ordered_json>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const auto& event : events) out.push_back(event.value("event", ""));
  return out;
}

TEST_F(TelemetryTest, EventsGoOutInBatchesOfFiftyAsPostHogEventsOfOneAnonymousInstall) {
  const EventParams params{{"screen", "main"}, {"button", "skins"}, {"after", "3"}};
  std::vector<RecordedEvent> seen;
  {
    Telemetry telemetry(test_config(data(), nullptr));
    for (int i = 0; i < 120; ++i) telemetry.record("tap" + std::to_string(i), params);
    seen = telemetry.recorded();
  }
  ASSERT_EQ(seen.size(), 120u);
  EXPECT_EQ(seen[7], (RecordedEvent{"tap7", params}));

  {
    Telemetry telemetry(test_config(data(), &collector_));
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
  }
  const auto requests = collector_.received();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const auto& request : requests) {
    EXPECT_EQ(request.content_type, "application/json");
    const auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body["api_key"], "phc_test_key");
    sizes.push_back(body["batch"].size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));

  const auto events = delivered(collector_);
  EXPECT_THAT(event_names(events), ElementsAreArray(names("tap", 120)));
  const std::string install_id = read_file(data() / "install_id");
  ASSERT_THAT(install_id, testing::MatchesRegex("[0-9a-f-]{36}\n"));
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  std::set<std::string> uuids;
  for (const auto& event : events) {
    EXPECT_EQ(event["distinct_id"], install_id.substr(0, 36));
    EXPECT_TRUE(std::regex_match(event["timestamp"].get<std::string>(), iso));
    uuids.insert(event["uuid"].get<std::string>());
    // The recorded parameters first and in order, then PostHog's own.
    std::vector<std::string> keys;
    for (const auto& [key, value] : event["properties"].items()) keys.push_back(key);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"screen", "button", "after"}));
    EXPECT_EQ(event["properties"]["after"], "3");
    EXPECT_EQ(event["properties"]["$process_person_profile"], false);
  }
  EXPECT_EQ(uuids.size(), 120u) << "one de-duplication key per event";

  // The next start sends nothing again, and is the same install.
  {
    Telemetry telemetry(test_config(data(), &collector_));
    telemetry.record("later");
    ASSERT_TRUE(wait_for([&] { return collector_.count() == 4; }));
    std::this_thread::sleep_for(100ms);
  }
  const auto all = delivered(collector_);
  ASSERT_EQ(all.size(), 121u);
  EXPECT_EQ(all.back()["event"], "later");
  EXPECT_EQ(all.back()["distinct_id"], install_id.substr(0, 36));
}

TEST_F(TelemetryTest, AnOutboxOverwrittenOrTruncatedIsSetAsideAndTheNextEventsStillGoOut) {
  // Half of a real outbox with events in it, garbage, and an empty file.
  prefill(names("kept", 200));
  const std::string whole = read_file(data() / "outbox.db");
  const std::pair<const char*, std::string> damages[] = {
      {"half", whole.substr(0, whole.size() / 2)},
      {"garbage", std::string(8192, 'z')},
      {"empty", ""},
  };
  std::size_t sent = 0;
  for (const auto& [name, bytes] : damages) {
    const auto folder = dir_ / name;
    write_file(folder / "outbox.db", bytes);
    {
      Telemetry telemetry(test_config(folder, &collector_));
      telemetry.record(std::string("after_") + name);
      ASSERT_TRUE(wait_for([&] { return delivered(collector_).size() == sent + 1; })) << name;
    }
    ++sent;
    EXPECT_EQ(delivered(collector_).back()["event"], std::string("after_") + name);
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind("outbox.db.broken-", 0) == 0) {
        aside = true;
        EXPECT_EQ(read_file(entry.path()), bytes) << name << ": set aside, never deleted";
      }
    }
    EXPECT_EQ(aside, !bytes.empty()) << name;
  }
}

TEST_F(TelemetryTest, AnInstallIdOrOutboxThatIsNoRegularFileIsLeftAloneAndNeverWaitedOn) {
  struct Case {
    const char* name;
    const char* special;
    std::function<void(const std::filesystem::path&)> make;
    bool delivered; // with an install id of this run alone
  };
  const auto fifo = [](const std::filesystem::path& f) { make_fifo(f); };
  const Case cases[] = {
      {"install_id a FIFO", "install_id", fifo, true},
      {"install_id a link to /dev/zero", "install_id",
       [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); }, true},
      {"outbox.db a FIFO", "outbox.db", fifo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = dir_ / c.name;
    std::filesystem::create_directories(folder);
    c.make(folder / c.special);
    const std::size_t before = delivered(collector_).size();
    log::Capture capture;
    unblocked(folder / c.special, [&] {
      Telemetry telemetry(test_config(folder, &collector_));
      telemetry.record("tap");
      if (c.delivered) {
        EXPECT_TRUE(wait_for([&] { return delivered(collector_).size() > before; }));
      }
      return 0;
    });
    const std::string refused = std::string(c.special) + " is not a regular file";
    const auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const log::Line& line) {
                              return line.level == log::Level::error &&
                                     line.text.find(refused) != std::string::npos;
                            }),
              1);
    EXPECT_FALSE(std::filesystem::is_regular_file(folder / c.special)) << "left as it was";
    if (!c.delivered) continue;
    const auto event = delivered(collector_).back();
    EXPECT_THAT(event["distinct_id"].get<std::string>(), testing::MatchesRegex("[0-9a-f-]{36}"));
  }
}

TEST_F(TelemetryTest, AnEventInTheOutboxSurvivesAKilledProcessAndGoesOutOnceAtTheNextStart) {
  {
    Child child({"record", data().string(), "30"}, dir_ / "child.err");
    ASSERT_EQ(child.read_line(20s), "stored") << read_file(dir_ / "child.err");
    child.kill_now();
    EXPECT_EQ(child.wait().signal, SIGKILL);
  }
  ASSERT_EQ(outbox_names(data()).size(), 30u);
  ASSERT_FALSE(std::filesystem::is_empty(data() / "crash"));
  for (int start = 0; start < 2; ++start) {
    Telemetry telemetry(test_config(data(), &collector_));
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(std::filesystem::is_empty(data() / "crash"))
      << "the killed process's open, empty report file is cleared away";
  const auto events = delivered(collector_);
  ASSERT_EQ(events.size(), 30u);
  std::set<std::string> indices;
  for (const auto& event : events) {
    EXPECT_EQ(event["event"], "child_event");
    indices.insert(event["properties"]["index"].get<std::string>());
  }
  EXPECT_EQ(indices.size(), 30u);
}

// Two processes on one data folder: the one that sends first stays the outbox's one sender and
// sends the other's events too, never a batch twice; killed, it hands over to the other.
TEST_F(TelemetryTest, TwoProcessesOnOneOutboxSendEveryEventOnce) {
  prefill(names("early", 120));
  collector_.hang(true);
  Child child({"send", data().string(), "30", collector_.url()}, dir_ / "child.err");
  ASSERT_EQ(child.read_line(20s), "stored") << read_file(dir_ / "child.err");
  ASSERT_TRUE(wait_for([&] { return collector_.arrived() == 1; })) << "the child sends";
  log::Capture capture;
  {
    Telemetry telemetry(test_config(data(), &collector_));
    for (const auto& name : names("parent", 30)) telemetry.record(name);
    ASSERT_TRUE(wait_for([&] { return telemetry.stored_count() == 30; }));
    // Long enough for a second sender to post the batch the child's is waiting on.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(collector_.arrived(), 1u) << "one sender at a time";
    collector_.hang(false);
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
    child.kill_now();
    EXPECT_EQ(child.wait().signal, SIGKILL);
    telemetry.record("after_the_kill");
    ASSERT_TRUE(wait_for([&] { return delivered(collector_).size() == 181; }));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(capture.count(log::Level::info, "telemetry: another process sends the outbox's events"),
            1);
  std::multiset<std::string> sent;
  std::set<std::string> uuids;
  for (const auto& event : delivered(collector_)) {
    sent.insert(event["event"].get<std::string>());
    uuids.insert(event["uuid"].get<std::string>());
  }
  std::multiset<std::string> expected = {"after_the_kill"};
  for (const auto& prefix : {std::pair{"early", 120}, {"child", 30}, {"parent", 30}}) {
    for (const auto& name : names(prefix.first, prefix.second)) expected.insert(name);
  }
  EXPECT_EQ(sent, expected) << "every event of both, each once";
  EXPECT_EQ(uuids.size(), 181u);
}

struct Answers {
  const char* name;
  std::vector<Reply> replies;         // then 200
  std::vector<std::size_t> sizes;     // of the batches sent, in order
  std::vector<std::string> delivered; // events the collector acknowledged, in order
  const char* error; // how the one error line (at the app's log level) begins; null: none
  std::chrono::milliseconds first_retry_at_least{0};
  std::chrono::milliseconds first_retry_at_most{10'000};
};

void PrintTo(const Answers& row, std::ostream* out) { *out << row.name; }

class TelemetryAnswerTest : public TelemetryTest, public testing::WithParamInterface<Answers> {};

TEST_P(TelemetryAnswerTest, EventsLeaveTheOutboxOnlyWhenAcknowledgedOrCalledMalformed) {
  const Answers& row = GetParam();
  prefill(names("e", 5));
  collector_.answer(row.replies);
  log::Capture capture;
  {
    auto config = test_config(data(), &collector_);
    config.retry_after_max = 1500ms;
    Telemetry telemetry(config);
    telemetry.set_log_level(log::Level::error); // as the app has it
    ASSERT_TRUE(wait_for([&] { return collector_.count() == row.sizes.size(); }));
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
    std::this_thread::sleep_for(150ms);
  }
  const auto requests = collector_.received();
  std::vector<std::size_t> sizes;
  sizes.reserve(requests.size());
  for (const auto& request : requests) sizes.push_back(batch_items(request.body).size());
  EXPECT_EQ(sizes, row.sizes) << "nothing after the outcome";
  EXPECT_THAT(event_names(delivered(collector_)), ElementsAreArray(row.delivered));
  std::vector<std::string> errors;
  for (const auto& line : capture.lines())
    if (line.level >= log::Level::error) errors.push_back(line.text);
  if (row.error) {
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_THAT(errors[0], testing::StartsWith(row.error));
  } else {
    EXPECT_THAT(errors, testing::IsEmpty());
  }
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const auto gap = requests[i].at - requests[i - 1].at;
    if (i == 1) {
      EXPECT_GE(gap, row.first_retry_at_least);
      EXPECT_LE(gap, row.first_retry_at_most);
    }
    const int answered = requests[i - 1].answered;
    // Retries wait, and wait longer each time (40 ms doubling, jitter in the upper half); a
    // refused key waits the longest (400 ms, jitter as well).
    if (answered >= 500 || answered == 429) {
      EXPECT_GE(gap, 20ms * (1 << (i - 1))) << "retry " << i;
    }
    if (answered == 401 || answered == 403) {
      EXPECT_GE(gap, 200ms) << "retry " << i;
    }
  }
}

const std::vector<std::string> kAll = names("e", 5);
const Reply kPortal{200, "<html><body>Sign in to the hotel Wi-Fi</body></html>", false};

INSTANTIATE_TEST_SUITE_P(
    , TelemetryAnswerTest,
    testing::Values(
        Answers{"Accepted", {}, {5}, kAll, nullptr},
        Answers{"AcceptedAsOk", {Reply{200, R"({"status": "Ok"})", true}}, {5}, kAll, nullptr},
        Answers{"RetriedAfter503", {503, 503}, {5, 5, 5}, kAll, nullptr},
        Answers{"RetriedAfter429", {429}, {5, 5}, kAll, nullptr},
        Answers{"DroppedOn400",
                {400},
                {5},
                {},
                "telemetry: the collector refused 5 events (HTTP 400); dropped them"},
        // The key is fixed on the collector's side while the events wait, at the long end.
        Answers{"KeptOn401UntilTheKeyIsTaken",
                {401, 401},
                {5, 5, 5},
                kAll,
                "telemetry: the collector refused the project key (HTTP 401); events kept, "
                "retrying in",
                200ms},
        Answers{"KeptOn403",
                {403},
                {5, 5},
                kAll,
                "telemetry: the collector refused the project key (HTTP 403); events kept, "
                "retrying in",
                200ms},
        Answers{"NotDeliveredToACaptivePortal", {kPortal}, {5, 5}, kAll, nullptr},
        Answers{"NotDeliveredWithAnEmptyAnswer", {Reply{200, "", false}}, {5, 5}, kAll, nullptr},
        Answers{"NotDeliveredWithAnotherStatus",
                {Reply{200, R"({"status": 0})", false}},
                {5, 5},
                kAll,
                nullptr},
        Answers{"SplitOn413", {413}, {5, 3, 2}, kAll, nullptr},
        Answers{"SplitAgainOn413", {413, 413}, {5, 3, 2, 2, 1}, kAll, nullptr},
        Answers{
            "OneEventTooLargeIsDropped",
            {413, 413, 413, 413},
            {5, 3, 2, 1, 1, 1, 1, 1},
            {"e1", "e2", "e3", "e4"},
            "telemetry: the collector refused event \"e0\" as too large (HTTP 413); dropped it"},
        Answers{
            "RetryAfterSeconds", {Reply(429).retrying_after("1")}, {5, 5}, kAll, nullptr, 1000ms},
        Answers{
            "RetryAfterAnHttpDate", {Reply(503).retrying_at(2s)}, {5, 5}, kAll, nullptr, 1000ms},
        Answers{"RetryAfterBounded",
                {Reply(503).retrying_after("999999999999")},
                {5, 5},
                kAll,
                nullptr,
                1500ms,
                4000ms}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TelemetryTest, WithoutACollectorOrAKeyEventsStayInTheOutboxAndNothingIsSent) {
  const std::pair<const char*, std::function<void(TelemetryConfig&)>> cases[] = {
      {"no collector", [](TelemetryConfig&) {}}, {"no key", [this](TelemetryConfig& c) {
                                                    c.analytics_url = collector_.url();
                                                    c.analytics_key.clear();
                                                  }}};
  for (const auto& [name, arrange] : cases) {
    const auto folder = dir_ / name;
    auto config = test_config(folder, nullptr);
    arrange(config);
    {
      Telemetry telemetry(config);
      for (const auto& event : names("kept", 3)) telemetry.record(event);
      ASSERT_TRUE(wait_for([&] { return telemetry.stored_count() == 3; })) << name;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(collector_.arrived(), 0u) << name;
    EXPECT_EQ(outbox_names(folder), names("kept", 3)) << name;
  }
}

TEST_F(TelemetryTest, ARetryWaitsItsTimeEvenWhileNewEventsArrive) {
  // A refused key waits the long end of the back-off (here 500 to 1000 ms); a Retry-After of 1 s
  // as long as asked.
  for (const Reply& refusal : {Reply(401), Reply(429).retrying_after("1")}) {
    collector_.answer({refusal});
    const std::size_t before = collector_.count();
    auto config = test_config(data(), &collector_);
    config.retry_max = 1000ms;
    Telemetry telemetry(config);
    telemetry.record("first");
    ASSERT_TRUE(wait_for([&] { return collector_.count() == before + 1; }));
    for (int i = 0; i < 10; ++i) {
      telemetry.record("meanwhile");
      std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
    const auto requests = collector_.received();
    ASSERT_GE(requests.size(), before + 2);
    EXPECT_GE(requests[before + 1].at - requests[before].at, 500ms) << refusal.status;
    EXPECT_EQ(batch_items(requests[before + 1].body).size(), 11u) << refusal.status;
  }
}

// The child posts its events to a collector that takes the batch and never answers, and is
// killed there; the next start sends the same events again, as PostHog's own clients do, so the
// collector can tell the resend by its uuids.
TEST_F(TelemetryTest, ABatchCutShortByAKillGoesAgainWithTheSameIdsAndTimes) {
  collector_.hang(true);
  {
    Child child({"upload", data().string(), collector_.url()}, dir_ / "child.err");
    ASSERT_TRUE(wait_for([&] { return collector_.arrived() == 1; }, 20s))
        << read_file(dir_ / "child.err");
    child.kill_now();
    EXPECT_EQ(child.wait().signal, SIGKILL);
  }
  collector_.hang(false);
  ASSERT_TRUE(wait_for([&] { return collector_.count() == 1; }));
  ASSERT_EQ(outbox_names(data()).size(), 30u) << "nothing was acknowledged";
  {
    Telemetry telemetry(test_config(data(), &collector_));
    ASSERT_TRUE(wait_for([&] { return outbox_names(data()).empty(); }));
  }
  const auto requests = collector_.received();
  ASSERT_EQ(requests.size(), 2u);
  const auto cut = batch_items(requests[0].body);
  const auto resent = batch_items(requests[1].body);
  ASSERT_EQ(cut.size(), 30u);
  ASSERT_EQ(resent.size(), 30u);
  std::set<std::string> uuids;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    EXPECT_EQ(resent[i]["uuid"], cut[i]["uuid"]) << i;
    EXPECT_EQ(resent[i]["timestamp"], cut[i]["timestamp"]) << i;
    EXPECT_EQ(resent[i]["properties"]["index"], std::to_string(i));
    uuids.insert(cut[i]["uuid"].get<std::string>());
  }
  EXPECT_EQ(uuids.size(), 30u);
}

TEST_F(TelemetryTest, TheOutboxKeepsTheNewestTenThousandWithOneWarning) {
  log::Capture capture;
  {
    Telemetry telemetry(test_config(data(), nullptr));
    for (const auto& name : names("e", 10'050)) telemetry.record(name);
  }
  const auto kept = outbox_names(data());
  ASSERT_EQ(kept.size(), 10'000u);
  EXPECT_EQ(kept.front(), "e50");
  EXPECT_EQ(kept.back(), "e10049");
  EXPECT_EQ(capture.count(log::Level::warning,
                          "telemetry: outbox full (10000 events); dropping the oldest"),
            1);
}

TEST_F(TelemetryTest, ShuttingDownAbortsAnUploadAndKeepsEveryRecordedEvent) {
  collector_.hang(true);
  auto shut_down = std::chrono::steady_clock::duration{};
  {
    auto telemetry = std::make_unique<Telemetry>(test_config(data(), &collector_));
    telemetry->record("first");
    ASSERT_TRUE(wait_for([&] { return collector_.arrived() == 1; }));
    for (const auto& name : names("late", 200)) telemetry->record(name);
    const auto began = std::chrono::steady_clock::now();
    telemetry.reset();
    shut_down = std::chrono::steady_clock::now() - began;
  }
  EXPECT_LT(shut_down, 1s);
  auto expected = names("late", 200);
  expected.insert(expected.begin(), "first");
  EXPECT_EQ(outbox_names(data()), expected) << "nothing was acknowledged";
  collector_.hang(false);
}

struct Dependencies {
  const char* name;
  std::function<void(TelemetryConfig&, const TempDir&)> arrange;
  TelemetryCheck expected;
};

void PrintTo(const Dependencies& row, std::ostream* out) { *out << row.name; }

class TelemetryCheckTest : public TelemetryTest,
                           public testing::WithParamInterface<Dependencies> {};

TEST_P(TelemetryCheckTest, NamesWhatIsMissing) {
  auto config = test_config(data(), &collector_);
  GetParam().arrange(config, dir_);
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<TelemetryCheck> result;
  std::thread::id answered_on;
  Telemetry telemetry(config);
  telemetry.check_dependencies([&](TelemetryCheck check) {
    std::lock_guard lock(mutex);
    result = check;
    answered_on = std::this_thread::get_id();
    finished.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(finished.wait_for(lock, 10s, [&] { return result.has_value(); }));
  EXPECT_STREQ(to_string(*result), to_string(GetParam().expected));
  EXPECT_NE(answered_on, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    , TelemetryCheckTest,
    testing::Values(
        Dependencies{"Available", [](TelemetryConfig&, const TempDir&) {},
                     TelemetryCheck::available},
        Dependencies{"Disabled", [](TelemetryConfig& c, const TempDir&) { c.enabled = false; },
                     TelemetryCheck::disabled},
        Dependencies{"DataFolderUnderAFile",
                     [](TelemetryConfig& c, const TempDir& dir) {
                       write_file(dir / "plain-file", "x");
                       c.data_dir = dir / "plain-file" / "data";
                     },
                     TelemetryCheck::data_folder_unwritable},
        Dependencies{"OutboxIsAFolder",
                     [](TelemetryConfig& c, const TempDir& dir) {
                       std::filesystem::create_directories(dir / "data" / "outbox.db");
                       c.data_dir = dir / "data";
                     },
                     TelemetryCheck::outbox_unavailable},
        Dependencies{"CollectorNotHttp",
                     [](TelemetryConfig& c, const TempDir&) {
                       c.analytics_url = "ftp://collector.invalid/";
                     },
                     TelemetryCheck::malformed_analytics_url},
        Dependencies{"CollectorWithoutKey",
                     [](TelemetryConfig& c, const TempDir&) { c.analytics_key.clear(); },
                     TelemetryCheck::missing_analytics_key},
        Dependencies{"CollectorNotAnAddress",
                     [](TelemetryConfig& c, const TempDir&) { c.analytics_url = "collector"; },
                     TelemetryCheck::malformed_analytics_url},
        Dependencies{"DsnWithoutKey",
                     [](TelemetryConfig& c, const TempDir&) {
                       c.crash_report_dsn = "https://sentry.invalid/42";
                     },
                     TelemetryCheck::malformed_crash_report_dsn},
        Dependencies{"DsnWithoutProject",
                     [](TelemetryConfig& c, const TempDir&) {
                       c.crash_report_dsn = "https://key@sentry.invalid/";
                     },
                     TelemetryCheck::malformed_crash_report_dsn}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TelemetryTest, DisabledTelemetryWritesAndSendsNothing) {
  auto config = test_config(data(), &collector_);
  config.enabled = false;
  {
    Telemetry telemetry(config);
    telemetry.record("ignored", {{"a", "b"}});
    telemetry.set_crash_collection(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(telemetry.recorded().empty());
    EXPECT_FALSE(telemetry.crash_collection_active());
  }
  EXPECT_FALSE(std::filesystem::exists(data()));
  EXPECT_EQ(collector_.arrived(), 0u);
}

} // namespace
} // namespace zc::test
