#include "engine/telemetry/install_id.hpp"

#include "engine/core/result.hpp"
#include "engine/core/text_file.hpp"
#include "engine/storage/whole_file.hpp"
#include "engine/telemetry/detail.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zc::telemetry {
namespace {

// An id and its line end; a longer file holds no id of ours.
constexpr std::size_t kMaxInstallIdBytes = 1024;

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
  // Of processes starting on one folder at once, all take the id written first.
  auto kept = write_whole_file(file, id + "\n", [](const std::string& text) {
    return text.size() == 37 && text.back() == '\n' && looks_like_uuid(text.substr(0, 36));
  });
  if (!kept) {
    log.warning("telemetry: {}; the install id lasts for this run only", kept.error());
    return id;
  }
  return kept->substr(0, 36);
}

} // namespace zc::telemetry
