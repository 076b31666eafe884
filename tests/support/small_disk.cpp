#include "tests/support/small_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zc::test {

SmallDisk::SmallDisk(std::uintmax_t bytes) : root_(dir_ / "disk") {
  std::filesystem::create_directories(root_);
  const std::string size = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", root_.c_str(), "tmpfs", 0, size.c_str()) == 0) {
    mounted_ = true;
    return;
  }
  why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  // ext2 wants 64 blocks of 1 KiB at the least; the image lives outside the mount point.
  const auto image = dir_ / "disk.img";
  const std::string command =
      "truncate -s " + std::to_string(std::max<std::uintmax_t>(bytes, 65536)) + " " +
      image.string() + " && mkfs.ext2 -q -F -b 1024 -m 0 " + image.string() +
      " 2>/dev/null && mount -o loop " + image.string() + " " + root_.string() + " 2>/dev/null";
  if (std::system(command.c_str()) == 0) {
    mounted_ = true;
    why_not_.clear();
    return;
  }
  why_not_ += "; nor a loop device with an ext2 image";
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
  const auto file = root_ / ("fill-" + std::to_string(fills_++));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Down to the last byte: a block at a time, then halves of one while anything still goes in.
  const std::string block(4096, 'x');
  for (std::size_t size = block.size(); size > 0;) {
    if (::write(fd, block.data(), size) <= 0) size /= 2;
  }
  ::close(fd);
}

void SmallDisk::make_room() {
  for (int i = 0; i < fills_; ++i) {
    std::error_code ec;
    std::filesystem::remove(root_ / ("fill-" + std::to_string(i)), ec);
  }
  fills_ = 0;
}

std::uintmax_t SmallDisk::free_bytes() const {
  struct statvfs info {};
  if (::statvfs(root_.c_str(), &info) != 0) return 0;
  return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
}

} // namespace zc::test
