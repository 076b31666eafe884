// Runs a telemetry service in its own process for the tests:
//   record <data dir> <count>   records events with no collector and crash collection on, says
//                               "stored" once they are in the outbox, then waits to be killed
//   upload <data dir> <url>     records 30 events and sends them to the collector at <url> at
//                               once, then waits to be killed
//   send <data dir> <count> <collector>
//                               records events "child<i>" and sends them to the collector (as
//                               the tests' configuration does), says "stored", waits to be killed
//   crash <data dir> <how>      switches crash collection on and crashes: "segv", "segv-chained"
//                               (after installing a SIGSEGV handler of its own), "abort",
//                               "overflow"; or "wait": says "armed" and waits for a signal
#include "engine/telemetry/telemetry.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

// The crash tests look for these functions by name in the report: noinline keeps each in a frame
// of its own, and under GCC noclone keeps the name from turning into write_through.constprop.0 or
// the like. Clang knows no noclone and does not clone these.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_FRAME [[gnu::noinline, gnu::noclone]]
#else
#define KEEP_FRAME [[gnu::noinline]]
#endif

namespace crash_site {

// Not null, so that UBSan lets the store through to the fault; inside the unmapped first page.
volatile std::uintptr_t target = 16;

KEEP_FRAME void write_through(volatile int* where) { *where = 42; }
KEEP_FRAME void give_up() { std::abort(); }

volatile int never = -1;

// Each call keeps a frame of its own: the array is used after the call returns.
KEEP_FRAME int recurse(int depth) {
  if (depth == never) return 0;
  volatile char frame[512];
  frame[depth % sizeof(frame)] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[(depth + 1) % sizeof(frame)];
}

} // namespace crash_site

namespace {

int g_marker = -1;

void earlier_handler(int, siginfo_t*, void*) {
  constexpr char text[] = "earlier handler ran\n";
  if (write(g_marker, text, sizeof(text) - 1) < 0) _exit(43);
  _exit(42);
}

void wait_until(bool (*ready)(zc::Telemetry&), zc::Telemetry& telemetry) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready(telemetry)) {
    if (std::chrono::steady_clock::now() > deadline) std::exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

zc::TelemetryConfig config(const char* data_dir) {
  zc::TelemetryConfig c;
  c.data_dir = data_dir;
  c.release = "helper@1.2.3";
  c.platform = "testos";
  return c;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  if (mode == "send" && argc == 5) {
    const int count = std::atoi(argv[3]);
    zc::TelemetryConfig c = config(argv[2]);
    c.analytics_url = argv[4];
    c.analytics_key = "phc_test_key";
    c.flush_interval = std::chrono::milliseconds(0);
    c.retry_initial = std::chrono::milliseconds(40);
    c.retry_max = std::chrono::milliseconds(400);
    zc::Telemetry telemetry(c);
    for (int i = 0; i < count; ++i) telemetry.record("child" + std::to_string(i));
    static int wanted = count;
    wait_until([](zc::Telemetry& t) { return t.stored_count() == static_cast<unsigned>(wanted); },
               telemetry);
    std::printf("stored\n");
    std::fflush(stdout);
    while (true) pause();
  }
  if (argc != 4) return 2;
  if (mode == "record") {
    const int count = std::atoi(argv[3]);
    zc::Telemetry telemetry(config(argv[2]));
    telemetry.set_crash_collection(true);
    for (int i = 0; i < count; ++i) telemetry.record("child_event", {{"index", std::to_string(i)}});
    static int wanted = count;
    wait_until(
        [](zc::Telemetry& t) {
          return t.stored_count() == static_cast<unsigned>(wanted) && t.crash_collection_active();
        },
        telemetry);
    std::printf("stored\n");
    std::fflush(stdout);
    while (true) pause();
  }
  if (mode == "upload") {
    auto c = config(argv[2]);
    c.analytics_url = argv[3];
    c.analytics_key = "phc_test_key";
    // All 30 in one batch: they are recorded long before the first may go.
    c.flush_interval = std::chrono::milliseconds(500);
    zc::Telemetry telemetry(c);
    for (int i = 0; i < 30; ++i) telemetry.record("child_event", {{"index", std::to_string(i)}});
    while (true) pause();
  }
  if (mode != "crash") return 2;
  const std::string how = argv[3];
  if (how == "segv-chained") {
    std::filesystem::create_directories(argv[2]);
    const std::string marker = std::string(argv[2]) + "/earlier-handler";
    g_marker = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct sigaction action {};
    action.sa_sigaction = earlier_handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
  }
  zc::Telemetry telemetry(config(argv[2]));
  telemetry.set_crash_collection(true);
  wait_until([](zc::Telemetry& t) { return t.crash_collection_active(); }, telemetry);
  if (how == "wait") {
    std::printf("armed\n");
    std::fflush(stdout);
    while (true) pause();
  }
  if (how == "abort") crash_site::give_up();
  if (how == "overflow") return crash_site::recurse(0);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a wild address on purpose, so the write faults
  crash_site::write_through(reinterpret_cast<volatile int*>(crash_site::target));
  return 4;
}
