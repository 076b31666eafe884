#pragma once
// Fatal-signal capture. The handler runs async-signal-safely: it writes into a file opened when
// collection was switched on, from fixed buffers, with only write/read/open/rename/fsync-style
// calls, on an alternate stack (so a stack overflow is caught too). What it writes, one item a
// line:
//
//   zc-crash 1
//   signal 11 SIGSEGV
//   code 1
//   address 0x0                    (si_addr; only for a fault, see has_fault_address)
//   time 1700000000                (Unix seconds)
//   pid 4242
//   release zorbel-clicker@0.1.0
//   platform linux
//   os Linux 6.1.0
//   exe /path/to/binary
//   event 5f0c...                  (the Sentry event id, 32 hex digits)
//   pc 0x55d0c0ffee12              (where the signal struck)
//   frames 17                      (then one raw return address a line, the handler's own first)
//   0x...
//   maps                           (then a copy of /proc/self/maps)
//   ...
//   end
//
// The file is then renamed to <time>-<pid>.zcrash in the report folder. A handler the process had
// before (the sanitizers' own, an app's) runs after ours; with none, the default action does.
#include "engine/core/result.hpp"

#include <signal.h>

#include <filesystem>
#include <string>

namespace zc::telemetry {

inline constexpr const char* kReportExtension = ".zcrash";
// Prefix of the file a running process keeps open for its report: armed-<pid>-<random>.tmp
inline constexpr const char* kArmedPrefix = "armed-";

// Whether si_addr names the faulting address: only for a fault the kernel raised (si_code > 0).
// For a signal a process sent (kill, tgkill and so abort(), sigqueue) the same bytes hold the
// sender's process and user id, and SIGABRT has no address at all.
constexpr bool has_fault_address(int signal, int code) {
  return code > 0 &&
         (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
}

struct CrashCollection {
  std::filesystem::path report_dir;
  std::string armed_name; // file name inside report_dir
  std::string release;
  std::string platform;
  std::string event_id;
};

// Gives the calling thread an alternate signal stack (memory only, no disk); the thread that may
// overflow its stack (the main thread) calls it. Idempotent per thread.
void prepare_signal_stack();
// Restores the calling thread's previous alternate stack, if prepare_signal_stack() set one.
void release_signal_stack();

// Opens the report file and installs the handlers. Fails when another collection is installed.
Status install_crash_handlers(const CrashCollection& collection);
// Restores the previous handlers and removes the unused report file.
void uninstall_crash_handlers();
bool crash_handlers_installed();

} // namespace zc::telemetry
