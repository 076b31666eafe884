#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zc::test {

// Asks a child process to end (SIGTERM) and reaps it; one that is still running after `grace` is
// killed.
void stop_child(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

// What a child process used, measured by the kernel once it ended.
struct Usage {
  int status = -1; // exit status; -1 when it did not exit
  long max_rss_kb = 0;
  double seconds = 0;
  double cpu_seconds = 0; // user and system, every thread
};

struct Measured {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
};

// Starts `argv` (a path and its arguments) with its output to /dev/null.
Measured start_measured(std::vector<std::string> argv);
// Waits for it to end.
Usage usage_of(const Measured& child);

} // namespace zc::test
