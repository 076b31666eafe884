#include "engine/storage/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zc {
namespace {

// Larger is no small file of ours.
constexpr std::size_t kMostBytes = 4096;

std::string read_small(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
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

void sync_folder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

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
  const Error failed{"cannot write " + file.string()};
  if (!synced) {
    ::unlink(temporary.c_str());
    return failed;
  }
  // A link never replaces what is there; rename does, for a file that is to go (or where the file
  // system has no links).
  if (::link(temporary.c_str(), file.c_str()) == 0) {
    ::unlink(temporary.c_str());
  } else {
    if (errno == EEXIST) {
      if (std::string there = read_small(file); keep(there)) {
        ::unlink(temporary.c_str());
        return there;
      }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return failed;
    }
  }
  sync_folder(file.parent_path());
  return text;
}

} // namespace zc
