#include "engine/storage/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zc {
namespace {

pid_t read_pid(int fd) {
  char text[24] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// The lock is on the file the descriptor opened; one that was deleted or replaced since guards
// nothing another process can see.
bool still_the_file(int fd, const std::filesystem::path& file) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(file.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

FileLock::FileLock(std::filesystem::path file) : file_(std::move(file)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileLock::try_lock() {
  if (held_) return true;
  error_.clear();
  holder_ = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fd_ < 0) {
      // Close-on-exec: a program started from this one must not keep the lock after it ends.
      fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
      // A lock file someone else made, in a folder that allows no writing, still locks.
      if (fd_ < 0 && errno != ENOENT)
        fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd_ < 0) {
        error_ = "cannot open " + file_.string() + ": " + std::strerror(errno);
        return false;
      }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        error_ = "cannot lock " + file_.string() + ": " + std::strerror(errno);
        return false;
      }
      holder_ = read_pid(fd_);
      return false;
    }
    if (still_the_file(fd_, file_)) {
      held_ = true;
      // Only for the message of another instance: a full disk that refuses it changes nothing.
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
      return true;
    }
    ::close(fd_);
    fd_ = -1;
  }
  error_ = "cannot lock " + file_.string() + ": it is being replaced";
  return false;
}

} // namespace zc
