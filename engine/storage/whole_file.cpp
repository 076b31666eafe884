#include "engine/storage/whole_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace zc {
namespace {

// Larger is no small file of ours.
constexpr std::size_t kMostBytes = 4096;

// Empty when there is no file to read.
std::optional<std::string> read_small(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kMostBytes) {
    text.resize(kMostBytes);
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return text;
}

// The folder, locked (flock) against the others writing a whole file in it, while it lives.
class FolderTurn {
public:
  explicit FolderTurn(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

  void sync() const {
    if (fd_ >= 0) ::fsync(fd_);
  }

private:
  int fd_;
};

} // namespace

Result<std::string> write_whole_file(const std::filesystem::path& file, const std::string& text,
                                     const std::function<bool(const std::string&)>& keep) {
  // A name of its own: two writers of one temporary file would mix their texts.
  std::string temporary = file.string() + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Error{"cannot create " + temporary};
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool synced = written && ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) {
    ::unlink(temporary.c_str());
    return Error{"cannot write " + file.string()};
  }
  // In turns, so that what one writer found to keep or replace is still there when it acts.
  const FolderTurn turn(file.parent_path());
  if (auto there = read_small(file); there && keep(*there)) {
    ::unlink(temporary.c_str());
    return *there;
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Error{"cannot write " + file.string()};
  }
  turn.sync();
  return text;
}

} // namespace zc
