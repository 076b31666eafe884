#pragma once
// A lock that one process at a time holds: an exclusive flock on a lock file, which the kernel lets
// go when the holder ends, however it ends (SIGKILL, a crash), so nothing is left to clean up and
// nobody judges from timestamps or process ids whether a holder is still there. The file holds the
// holder's process id, for the message of whoever finds it taken. Locks on two descriptors of one
// process exclude each other too.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zc {

class FileLock {
public:
  // Tries nothing yet.
  explicit FileLock(std::filesystem::path file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock unless it is held already; never waits. False when another holds it, or when
  // the lock file cannot be made or opened (then error() says why).
  bool try_lock();
  bool held() const { return held_; }
  // Why the last try_lock() could not even try; empty when it could.
  const std::string& error() const { return error_; }
  // The holder's process id, as the file says after a try_lock() that found the lock taken; 0 when
  // unknown.
  pid_t holder() const { return holder_; }

private:
  std::filesystem::path file_;
  int fd_ = -1;
  bool held_ = false;
  pid_t holder_ = 0;
  std::string error_;
};

} // namespace zc
