/*
 * Crashes a helper process in several ways and follows its report to the server. The helper leaves
 * one .zcrash file in its data folder; two Telemetry objects, started one after the other in this
 * process on the same folder, then send it to a local Collector. The first is refused and must
 * keep the file, the second is accepted and must delete it. The received envelope is then taken
 * apart to check signal, stack frames, modules, and that no folder name was sent.
 */
#include "engine/telemetry/telemetry.hpp"
#include "tests/engine/telemetry/support.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace zc::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// Reports name modules without their folder, so the helper is compared by file name alone.
const std::string kChildFile = std::filesystem::path(ZC_TELEMETRY_CHILD).filename().string();

#if defined(ZC_ADDRESS_SANITIZER)
// A constant rather than an #if inside the test, so both branches compile in every build.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// One way to crash, with what its report and the end of the process must look like.
struct Crash {
  const char* name;
  const char* how;       // what the helper does ("wait": this test sends it the signal)
  const char* value;     // the exception's value (a regular expression)
  int signal;            // the report's signal
  const char* function;  // the named function the frames must show
  bool crashing_frame;   // ... as the frame the signal struck (else further down)
  int exit_code;         // when an earlier handler ends the process itself; else 0
  const char* sanitizer; // what AddressSanitizer's own handler says after ours ("": nothing)
  bool whole_stack;      // the frames go down to main
};

// Found by GoogleTest through the namespace of Crash, so a failing case prints its name and not
// its raw bytes.
void PrintTo(const Crash& row, std::ostream* out) { *out << row.name; }

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  // With the error code, a folder that does not exist gives an empty list instead of an exception,
  // and the count check then reports it.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    out.push_back(entry.path());
  return out;
}

// An envelope is two lines of JSON, the header and the item header, followed by the payload.
struct Envelope {
  nlohmann::json header;
  nlohmann::json item;
  std::string payload;
};

// Never throws: a body with fewer than two line ends gives a null header, and malformed JSON gives
// a discarded value, so the caller's is_object check fails in both cases.
Envelope parse_envelope(const std::string& body) {
  Envelope out;
  const auto first = body.find('\n');
  const auto second = body.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return out;
  out.header = nlohmann::json::parse(body.substr(0, first), nullptr, false);
  out.item = nlohmann::json::parse(body.substr(first + 1, second - first - 1), nullptr, false);
  out.payload = body.substr(second + 1);
  // The line end after the payload is not part of it and would make it one byte longer than the
  // length the item states.
  if (!out.payload.empty() && out.payload.back() == '\n') out.payload.pop_back();
  return out;
}

class CrashReportTest : public testing::TestWithParam<Crash> {
protected:
  static void SetUpTestSuite() {
    // Writing to a peer that has gone then returns an error instead of ending the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Requests to the local collector must not go through a proxy set in the environment.
    setenv("no_proxy", "127.0.0.1", 1);
  }
  TempDir dir_;
  Collector collector_;
};

TEST_P(CrashReportTest, ACrashIsReportedToSentryAtTheNextStartAndDeletedOnceAccepted) {
  const Crash& row = GetParam();
  const auto data = dir_ / "data";
  const auto err = dir_ / "child.err";
  {
    Child child({"crash", data.string(), row.how}, err);
    if (std::string_view(row.how) == "wait") {
      // The helper prints this line when it is ready; a signal sent earlier could end it before
      // there is a handler to write a report.
      ASSERT_EQ(child.read_line(20s), "armed") << read_file(err);
      child.send(row.signal);
    }
    const ChildExit exit = child.wait();
    const std::string output = read_file(err);
    // Checked first because a handler that ends the process itself decides the exit code in a
    // sanitizer build as well. Without one, the process must still die of the original signal, so
    // that its parent sees a crash.
    if (row.exit_code) {
      EXPECT_EQ(exit.code, row.exit_code) << output;
      EXPECT_EQ(read_file(data / "earlier-handler"), "earlier handler ran\n");
    } else if (kAddressSanitizer && row.sanitizer[0]) {
      // The sanitizer's own handler ran after ours, reported, and ended the process.
      EXPECT_TRUE(exit.signaled || exit.code != 0);
      EXPECT_THAT(output, HasSubstr(row.sanitizer));
    } else {
      EXPECT_TRUE(exit.signaled) << output;
      EXPECT_EQ(exit.signal, row.signal) << output;
    }
  }
  const auto left = files_in(data / "crash");
  ASSERT_EQ(left.size(), 1u) << "one report, no open file left over";
  EXPECT_EQ(left[0].extension(), ".zcrash");

  // A server that is down keeps the report for the next start.
  collector_.answer({503});
  {
    Telemetry telemetry(test_config(data, &collector_));
    // Waits for the request before the scope ends and Telemetry is destroyed, so the refusal has
    // been met at least once.
    ASSERT_TRUE(wait_for([&] { return collector_.count() == 1; }));
  }
  EXPECT_TRUE(std::filesystem::exists(left[0]));

  {
    Telemetry telemetry(test_config(data, &collector_));
    // Waits for the file to go and not for the second request, because the deletion comes after
    // the server's answer.
    ASSERT_TRUE(wait_for([&] { return !std::filesystem::exists(left[0]); }));
  }
  const auto requests = collector_.received();
  // One request for each start: the refused report was not sent again within the first.
  ASSERT_EQ(requests.size(), 2u);
  const Received& sent = requests[1];
  EXPECT_EQ(sent.path, "/api/42/envelope/");
  EXPECT_EQ(sent.auth,
            "Sentry sentry_version=7, sentry_key=publickey, sentry_client=zc.telemetry/1");
  EXPECT_EQ(sent.content_type, "application/x-sentry-envelope");

  const Envelope envelope = parse_envelope(sent.body);
  ASSERT_TRUE(envelope.header.is_object()) << sent.body.substr(0, 300);
  EXPECT_EQ(envelope.header["dsn"], collector_.dsn());
  const std::string event_id = envelope.header["event_id"];
  EXPECT_THAT(event_id, testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(parse_envelope(requests[0].body).header["event_id"], event_id)
      << "a resend is the same event";
  EXPECT_EQ(envelope.item["type"], "event");
  // The length counts bytes of the payload, which lets the reader find its end without parsing it.
  EXPECT_EQ(envelope.item["length"], envelope.payload.size());

  const auto event = nlohmann::json::parse(envelope.payload);
  EXPECT_EQ(event["event_id"], event_id);
  EXPECT_EQ(event["platform"], "native");
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["release"], "helper@1.2.3");
  EXPECT_FALSE(event["contexts"]["os"]["name"].get<std::string>().empty());
  const auto& exception = event["exception"]["values"][0];
  // The rows use only these two signals; a row with a third needs a new name here.
  EXPECT_EQ(exception["type"], row.signal == SIGABRT ? "SIGABRT" : "SIGSEGV");
  EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
  EXPECT_EQ(exception["mechanism"]["handled"], false);
  EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], row.signal);
  // A signal another process sent, abort() among them, has no fault address: in its place the
  // kernel gives the sender's process id.
  EXPECT_THAT(exception["value"].get<std::string>(), testing::MatchesRegex(row.value));

  const auto& frames = exception["stacktrace"]["frames"];
  ASSERT_FALSE(frames.empty());
  std::vector<std::string> functions;
  for (const auto& frame : frames) {
    EXPECT_THAT(frame["instruction_addr"].get<std::string>(), testing::StartsWith("0x"));
    functions.push_back(frame.value("function", ""));
  }
  // A prefix is enough, since a symbol may carry more after the name, such as its parameters.
  const auto named = [&](const std::string& function) {
    return function.starts_with(row.function);
  };
  // Frames are listed oldest first, so the last one is where the signal struck.
  if (row.crashing_frame) {
    EXPECT_TRUE(named(functions.back())) << testing::PrintToString(functions);
    EXPECT_EQ(frames.back()["package"], kChildFile);
    EXPECT_EQ(frames.back()["in_app"], true);
  } else {
    EXPECT_TRUE(std::any_of(functions.begin(), functions.end(), named))
        << testing::PrintToString(functions);
  }
  if (row.whole_stack) {
    EXPECT_TRUE(std::any_of(functions.begin(), functions.end(),
                            [](const std::string& f) { return f == "main" || f == "main.cold"; }))
        << "oldest first, down to main: " << testing::PrintToString(functions);
  }

  // Modules by file name: a folder may name the user. The build id stays for symbol look-up.
  for (const auto& frame : frames) {
    if (frame.contains("package")) {
      EXPECT_THAT(frame["package"].get<std::string>(), Not(HasSubstr("/")));
    }
  }
  // Set only if the helper is among the images; otherwise the loop could skip them all and check
  // nothing.
  bool helper_image = false;
  for (const auto& image : event["debug_meta"]["images"]) {
    EXPECT_THAT(image["code_file"].get<std::string>(), Not(HasSubstr("/")));
    if (image["code_file"] != kChildFile) continue;
    helper_image = true;
    EXPECT_EQ(image["type"], "elf");
    EXPECT_THAT(image["image_addr"].get<std::string>(), testing::StartsWith("0x"));
    EXPECT_GT(image["image_size"].get<std::uint64_t>(), 0u);
    EXPECT_THAT(image["code_id"].get<std::string>(), testing::MatchesRegex("[0-9a-f]{16,}"));
    // 36 characters of hexadecimal digits and dashes, the length of a written UUID.
    EXPECT_THAT(image["debug_id"].get<std::string>(), testing::MatchesRegex("[0-9a-f-]{36}"));
  }
  EXPECT_TRUE(helper_image);
  const std::string folder = std::filesystem::path(ZC_TELEMETRY_CHILD).parent_path().string();
  // Searches the whole body, so a folder in a field not looked at above is found too.
  EXPECT_EQ(sent.body.find(folder), std::string::npos) << "the helper's folder was sent";
}

INSTANTIATE_TEST_SUITE_P(
    , CrashReportTest,
    testing::Values(
        Crash{"Segfault", "segv", "Segfault at address 0x10", SIGSEGV, "crash_site::write_through",
              true, 0, "ERROR: AddressSanitizer: SEGV", true},
        Crash{"SegfaultWithAnEarlierHandler", "segv-chained", "Segfault at address 0x10", SIGSEGV,
              "crash_site::write_through", true, 42, "", true},
        Crash{"Abort", "abort", "Abort", SIGABRT, "crash_site::give_up", false, 0, "", true},
        Crash{"SignalFromAnotherProcess", "wait", "Segfault", SIGSEGV, "main", false, 0,
              "ERROR: AddressSanitizer: SEGV", true},
        // Caught on the alternate stack; the deepest frames only. The last push
        // may land in a sanitizer's own code, so the recursion need not be last.
        Crash{"StackOverflow", "overflow", "Segfault at address 0x[0-9a-f]+", SIGSEGV,
              "crash_site::recurse", false, 0, "ERROR: AddressSanitizer: stack-overflow", false}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace zc::test
