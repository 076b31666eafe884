#include "tests/support/child_process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace zc::test {

void stop_child(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Measured start_measured(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  Measured child{-1, std::chrono::steady_clock::now()};
  child.pid = fork();
  if (child.pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

Usage usage_of(const Measured& child) {
  Usage usage;
  if (child.pid <= 0) return usage;
  int raw = 0;
  rusage used{};
  wait4(child.pid, &raw, 0, &used);
  usage.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
  usage.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  usage.max_rss_kb = used.ru_maxrss;
  const auto seconds_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  usage.cpu_seconds = seconds_of(used.ru_utime) + seconds_of(used.ru_stime);
  return usage;
}

} // namespace zc::test
