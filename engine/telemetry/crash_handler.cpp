#include "engine/telemetry/crash_handler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

namespace zc::telemetry {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kMaxFrames = 256;
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kSignalStackSize = std::size_t{256} * 1024;

// Everything the handler touches, set up before it is installed; static storage, so nothing is
// allocated when a signal arrives.
struct HandlerState {
  int fd = -1;
  char armed_path[kPathCapacity]{};
  char report_dir[kPathCapacity]{};
  char final_path[kPathCapacity]{};
  char header[3 * kPathCapacity]{};
  std::size_t header_length = 0;
  struct sigaction previous[kSignalCount] {};
  void* frames[kMaxFrames]{};
  char out[4096]{};
  char in[4096]{};
};

HandlerState g_state;
std::atomic<int> g_entered{0};
std::mutex g_install_mutex;
std::atomic<bool> g_installed{false};

const char* signal_name(int sig) {
  switch (sig) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGABRT:
    return "SIGABRT";
  }
  return "SIGNAL";
}

int signal_index(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

// ---- async-signal-safe output

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

class Writer {
public:
  Writer(int fd, char* buffer, std::size_t capacity)
      : fd_(fd), buffer_(buffer), capacity_(capacity) {}

  void bytes(const char* data, std::size_t size) {
    while (size > 0) {
      if (length_ == capacity_) flush();
      const std::size_t n = std::min(size, capacity_ - length_);
      std::memcpy(buffer_ + length_, data, n);
      length_ += n;
      data += n;
      size -= n;
    }
  }
  void text(const char* s) { bytes(s, std::strlen(s)); }
  void decimal(long long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    if (negative) digits[n++] = '-';
    while (n > 0) bytes(&digits[--n], 1);
  }
  void hex(std::uintptr_t value) {
    char digits[2 + 2 * sizeof(value)];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value > 0);
    text("0x");
    while (n > 0) bytes(&digits[--n], 1);
  }
  void flush() {
    write_all(fd_, buffer_, length_);
    length_ = 0;
  }

private:
  int fd_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

// Appends to a fixed, NUL-terminated buffer; false when it does not fit.
bool append(char* buffer, std::size_t capacity, const char* text) {
  const std::size_t used = std::strlen(buffer);
  const std::size_t add = std::strlen(text);
  if (used + add + 1 > capacity) return false;
  std::memcpy(buffer + used, text, add + 1);
  return true;
}

void append_decimal(char* buffer, std::size_t capacity, long long value) {
  char digits[24];
  int n = 0;
  unsigned long long v = value < 0 ? 0 : static_cast<unsigned long long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  char text[24];
  int i = 0;
  while (n > 0) text[i++] = digits[--n];
  text[i] = '\0';
  append(buffer, capacity, text);
}

std::uintptr_t context_pc(void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__arm__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.arm_pc);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#else
  (void)uc;
  return 0;
#endif
}

void write_report(int sig, siginfo_t* info, void* context) {
  HandlerState& s = g_state;
  if (s.fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long pid = getpid();

  Writer out(s.fd, s.out, sizeof(s.out));
  out.text("zc-crash 1\nsignal ");
  out.decimal(sig);
  out.text(" ");
  out.text(signal_name(sig));
  const int code = info ? info->si_code : 0;
  out.text("\ncode ");
  out.decimal(code);
  if (has_fault_address(sig, code)) {
    out.text("\naddress ");
    out.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  out.text("\ntime ");
  out.decimal(now.tv_sec);
  out.text("\npid ");
  out.decimal(pid);
  out.text("\n");
  out.bytes(s.header, s.header_length);
  out.text("pc ");
  out.hex(context_pc(context));
  // backtrace() was called once at install time, so libgcc is loaded and this allocates nothing.
  const int count = backtrace(s.frames, kMaxFrames);
  out.text("\nframes ");
  out.decimal(count);
  out.text("\n");
  for (int i = 0; i < count; ++i) {
    out.hex(reinterpret_cast<std::uintptr_t>(s.frames[i]));
    out.text("\n");
  }
  out.text("maps\n");
  out.flush();
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    while (true) {
      const ssize_t n = ::read(maps, s.in, sizeof(s.in));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      write_all(s.fd, s.in, static_cast<std::size_t>(n));
    }
    ::close(maps);
  }
  out.text("end\n");
  out.flush();
  fsync(s.fd);
  ::close(s.fd);
  s.fd = -1;

  s.final_path[0] = '\0';
  append(s.final_path, sizeof(s.final_path), s.report_dir);
  append(s.final_path, sizeof(s.final_path), "/");
  append_decimal(s.final_path, sizeof(s.final_path), now.tv_sec);
  append(s.final_path, sizeof(s.final_path), "-");
  append_decimal(s.final_path, sizeof(s.final_path), pid);
  if (append(s.final_path, sizeof(s.final_path), kReportExtension))
    rename(s.armed_path, s.final_path);
}

// Hands the signal on as if we had never been there.
void chain(int sig, siginfo_t* info, void* context) {
  const int index = signal_index(sig);
  if (index < 0) return;
  const struct sigaction previous = g_state.previous[index];
  sigaction(sig, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  // The default action (a fatal signal cannot be ignored usefully): it strikes once we return,
  // for a fault as for abort().
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // One report per process: a second signal (abort() from a sanitizer's handler, another thread)
  // only goes on to its previous handler.
  if (g_entered.exchange(1) == 0) write_report(sig, info, context);
  chain(sig, info, context);
  errno = saved_errno;
}

// One line of the header; newlines in configured text would break the format.
void header_line(std::string& header, const char* key, const std::string& value) {
  std::string clean = value;
  std::replace(clean.begin(), clean.end(), '\n', ' ');
  std::replace(clean.begin(), clean.end(), '\r', ' ');
  header += key;
  header += ' ';
  header += clean;
  header += '\n';
}

struct ThreadSignalStack {
  int users = 0;
  void* memory = nullptr;
  std::size_t size = 0;
  stack_t previous{};
};
thread_local ThreadSignalStack t_signal_stack;

} // namespace

void prepare_signal_stack() {
  ThreadSignalStack& mine = t_signal_stack;
  if (mine.users++ > 0) return;
  const long system_size = sysconf(_SC_SIGSTKSZ);
  const std::size_t size =
      std::max(kSignalStackSize, system_size > 0 ? static_cast<std::size_t>(system_size) : 0);
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, &mine.previous) != 0) {
    munmap(memory, size);
    return;
  }
  mine.memory = memory;
  mine.size = size;
}

void release_signal_stack() {
  ThreadSignalStack& mine = t_signal_stack;
  if (mine.users == 0 || --mine.users > 0 || !mine.memory) return;
  stack_t current{};
  sigaltstack(nullptr, &current);
  if (current.ss_sp == mine.memory) {
    stack_t restore = mine.previous;
    if (restore.ss_flags & SS_DISABLE) {
      restore = {};
      restore.ss_flags = SS_DISABLE;
    }
    // Still in use (we are on it): keep it rather than free a live stack.
    if (sigaltstack(&restore, nullptr) != 0) return;
  }
  munmap(mine.memory, mine.size);
  mine.memory = nullptr;
}

Status install_crash_handlers(const CrashCollection& collection) {
  std::lock_guard lock(g_install_mutex);
  if (g_installed) return Error{"crash collection is already on in this process"};
  const std::string dir = collection.report_dir.string();
  const std::string armed = (collection.report_dir / collection.armed_name).string();
  if (armed.size() + 64 >= kPathCapacity) return Error{"report folder path too long"};

  std::string header;
  header_line(header, "release", collection.release);
  header_line(header, "platform", collection.platform);
  utsname system{};
  header_line(header, "os",
              uname(&system) == 0 ? std::string(system.sysname) + " " + system.release : "");
  char exe[kPathCapacity] = {};
  const ssize_t exe_length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  header_line(header, "exe",
              exe_length > 0 ? std::string(exe, static_cast<std::size_t>(exe_length)) : "");
  header_line(header, "event", collection.event_id);
  if (header.size() > sizeof(g_state.header)) return Error{"report header too long"};

  const int fd = ::open(armed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot open " + armed + ": " + std::strerror(errno)};

  // Loads the unwinder now: the first call dlopens libgcc_s, which a handler must not do.
  void* warm_up[4];
  backtrace(warm_up, 4);

  HandlerState& s = g_state;
  s.fd = fd;
  std::memcpy(s.armed_path, armed.c_str(), armed.size() + 1);
  std::memcpy(s.report_dir, dir.c_str(), dir.size() + 1);
  std::memcpy(s.header, header.data(), header.size());
  s.header_length = header.size();
  g_entered = 0;

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &s.previous[i]);
  g_installed = true;
  return {};
}

void uninstall_crash_handlers() {
  std::lock_guard lock(g_install_mutex);
  if (!g_installed) return;
  HandlerState& s = g_state;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    // A handler installed over ours stays; it may chain to ours, which then chains on.
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_fatal_signal)
      sigaction(kSignals[i], &s.previous[i], nullptr);
  }
  if (s.fd >= 0) {
    ::close(s.fd);
    s.fd = -1;
    ::unlink(s.armed_path);
  }
  g_installed = false;
}

bool crash_handlers_installed() { return g_installed; }

} // namespace zc::telemetry
