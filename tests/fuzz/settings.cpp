// The deployment settings file: any input loads or is an error, and no error shows the password.
#include "engine/platform/settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kPassword = "fuzz-secret-0f3a";

// The input as a file that lives in memory only: nothing is left on the disk.
const std::filesystem::path& scratch_file() {
  static const int fd = memfd_create("zc-fuzz-settings", 0);
  static const std::filesystem::path file = "/proc/self/fd/" + std::to_string(fd);
  return file;
}

std::optional<std::string> env(const char* name) {
  if (std::string(name) == "ZORBEL_MAIL_PASSWORD") return kPassword;
  return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* out = std::fopen(scratch_file().c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  const auto loaded = zc::load_settings({}, scratch_file(), env);
  if (loaded) {
    // The dump masks the password the environment gave: it reads the same whatever the password
    // is. Its text may still be in the dump where the file wrote it into a field that is shown,
    // the mail host for one (corpus/settings/password_as_host.json); that is the file's doing.
    zc::Settings other = *loaded;
    other.mail.password = "another-password";
    if (zc::to_string(*loaded) != zc::to_string(other)) std::abort();
  }
  return 0;
}
