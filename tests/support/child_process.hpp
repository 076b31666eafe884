#pragma once
#include <sys/types.h>

#include <chrono>

namespace zc::test {

// Asks a child process to end (SIGTERM) and reaps it; one that is still running after `grace` is
// killed.
void stop_child(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

} // namespace zc::test
