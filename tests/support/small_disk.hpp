#pragma once
// A small file system of its own, for tests of a full disk: a tmpfs of the given size, or where
// tmpfs cannot be mounted, a small ext2 image on a loop device. Mounting needs root (the tests run
// as root here); a test skips, saying why, when neither works. Unmounted when destroyed.
#include "tests/support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zc::test {

class SmallDisk {
public:
  explicit SmallDisk(std::uintmax_t bytes = std::uintmax_t{256} * 1024);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

  // Fills what is left with files of its own (fill-<n>), until a write fails; make_room() deletes
  // them again.
  void fill();
  void make_room();
  std::uintmax_t free_bytes() const;

private:
  TempDir dir_;
  std::filesystem::path root_;
  bool mounted_ = false;
  std::string why_not_;
  int fills_ = 0;
};

} // namespace zc::test
