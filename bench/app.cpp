// Whole-program figures of the real binary, each against a baseline measured in the same run
// (medians of several runs; the windowed ones need a display, the test runs this under Xvfb):
// - start: windowed, process start to the first frame shown (the stamp each program writes),
//   against a minimal SDL2 + GLES3 program that opens the same window, clears and presents once;
//   also to the exit after that frame (`--frames 1`), shutdown included; headless, process start
//   to the exit after the first frame against the same binary on content of one empty scene;
// - peak memory over a run on the main screen, headless, and windowed against the minimal
//   program kept open as long;
// - CPU time (user + system, every thread) of a windowed run on the idle main screen.
#include "bench/measure.hpp"
#include <fcntl.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double wall = 0;        // seconds
  double first_frame = 0; // seconds to the first frame shown, when the program wrote its stamp
  double cpu = 0;         // seconds, user + system
  double peak_mb = 0;     // resident
  bool ok = false;
};

// Reads the steady-clock stamp (ns) a program wrote; 0 when there is none.
long long read_stamp(const fs::path& file) {
  long long ns = 0;
  std::ifstream in(file);
  if (!(in >> ns)) return 0;
  return ns;
}

// `stamp`: the file the program is told to write its first-frame stamp to, or empty.
Run run(std::vector<std::string> args, const fs::path& stamp = {}) {
  if (!stamp.empty()) fs::remove(stamp);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  Run r;
  const auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (const long long shown = stamp.empty() ? 0 : read_stamp(stamp); shown > 0) {
    const long long spawned_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(begin.time_since_epoch()).count();
    r.first_frame = static_cast<double>(shown - spawned_ns) / 1e9;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Medians over `times` runs of each figure `pick` takes from a run.
struct Medians {
  std::vector<Run> runs;
  double of(const std::function<double(const Run&)>& pick) const {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(pick(r));
    return v.empty() ? 0 : zc::bench::percentile(v, 0.5);
  }
};

Medians measure(int times, const std::vector<std::string>& args, bool& ok,
                const fs::path& stamp = {}) {
  Medians m;
  for (int i = 0; i < times; ++i) {
    m.runs.push_back(run(args, stamp));
    if (!m.runs.back().ok || (!stamp.empty() && m.runs.back().first_frame <= 0)) {
      std::fprintf(stderr, "failed: %s ...\n", args[0].c_str());
      ok = false;
    }
  }
  return m;
}

void ratio(const char* what, double value, double baseline, const char* unit, const char* goal) {
  std::printf("%-46s %8.3f %s   x%.2f of baseline (%.3f %s)   goal %s\n", what, value, unit,
              value / baseline, baseline, unit, goal);
}

double wall(const Run& r) { return r.wall; }
double first_frame(const Run& r) { return r.first_frame; }
double cpu(const Run& r) { return r.cpu; }
double peak(const Run& r) { return r.peak_mb; }

} // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int times = quick ? 1 : 5;
  const std::string seconds = quick ? "1" : "10";
  const zc::bench::TempFolder temp;
  const fs::path& dir = temp.path;
  fs::create_directories(dir / "empty/scenes");
  std::ofstream(dir / "empty/scenes.json") << R"({"scenes": ["scenes/empty.json"]})";
  std::ofstream(dir / "empty/scenes/empty.json") << R"({"objects": []})";
  const std::string app = ZC_BINARY, baseline = ZC_BASELINE_BINARY;
  // A fresh data folder for each kind of run: first-start state, as a new install has.
  auto data = [&](const char* name) { return (dir / name).string(); };

  bool ok = true;
  const fs::path stamp = dir / "stamp";
  const Medians start_window = measure(times, {baseline, "0", stamp.string()}, ok, stamp);
  const Medians start_app = measure(
      times, {app, "--frames", "1", "--data-dir", data("w"), "--frame-stamp", stamp.string()}, ok,
      stamp);
  const Medians start_empty = measure(times,
                                      {app, "--headless", "--frames", "1", "--content",
                                       (dir / "empty").string(), "--data-dir", data("e")},
                                      ok);
  const Medians start_headless =
      measure(times, {app, "--headless", "--frames", "1", "--data-dir", data("h")}, ok);
  const Medians idle_window = measure(times, {baseline, seconds}, ok);
  const Medians idle_app = measure(times, {app, "--seconds", seconds, "--data-dir", data("w")}, ok);
  const Medians run_headless =
      measure(times, {app, "--headless", "--seconds", seconds, "--data-dir", data("h")}, ok);

  std::printf("whole program, medians of %d run(s), %s s runs on the main screen\n", times,
              seconds.c_str());
  ratio("start to the first frame shown, windowed", start_app.of(first_frame),
        start_window.of(first_frame), "s", "x1.5");
  ratio("start to the exit after it, windowed", start_app.of(wall), start_window.of(wall), "s",
        "-");
  ratio("start to the first frame, headless", start_headless.of(wall), start_empty.of(wall), "s",
        "0.060 s");
  std::printf("%-46s %8.1f MB   goal 45 MB\n", "peak memory, headless", run_headless.of(peak));
  ratio("peak memory, windowed", idle_app.of(peak), idle_window.of(peak), "MB", "x1.3");
  ratio("CPU time, windowed, idle main screen", idle_app.of(cpu), idle_window.of(cpu), "s",
        "1 s in 10 s");
  return ok ? 0 : 1;
}
