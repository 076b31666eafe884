#include "engine/telemetry/install_id.hpp"

#include "engine/core/result.hpp"
#include "engine/core/text_file.hpp"
#include "engine/telemetry/detail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zc::telemetry {
namespace {

// An id and its line end; a longer file holds no id of ours.
constexpr std::size_t kMaxInstallIdBytes = 1024;

// Written next to it, flushed, then renamed: a reader never sees half an id.
Status write_durably(const std::filesystem::path& path, const std::string& text) {
  const auto temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot create " + temporary};
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool synced = written && fsync(fd) == 0;
  ::close(fd);
  if (!synced || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Error{"cannot write " + path.string()};
  }
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return {};
}

bool looks_like_uuid(const std::string& text) {
  return text.size() == 36 && std::all_of(text.begin(), text.end(), [](char c) {
           return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

} // namespace

std::string load_install_id(const std::filesystem::path& data_dir, Random& random,
                            const ServiceLog& log) {
  if (data_dir.empty()) return uuid_v4(random);
  const auto file = data_dir / "install_id";
  // A pipe, a device or a folder in its place is not ours to replace: it is left alone.
  if (Status usable = check_readable_file(file, SIZE_MAX, true); !usable) {
    log.error("telemetry: {} {}; the install id lasts for this run only", file.string(),
              usable.error());
    return uuid_v4(random);
  }
  Result<std::string> read = read_text_file(file, kMaxInstallIdBytes);
  std::string id = read ? std::move(read).value() : std::string();
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  if (looks_like_uuid(id)) return id;
  id = uuid_v4(random);
  if (auto written = write_durably(file, id + "\n"); !written)
    log.warning("telemetry: {}; the install id lasts for this run only", written.error());
  return id;
}

} // namespace zc::telemetry
