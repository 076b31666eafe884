// Models (glTF and GLB): any input bakes into a mesh or is an error, within the bounds the loader
// states, whatever its counts, offsets and lengths claim.
#include "engine/render/assets.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The input lives in memory only; a folder of its own holds the two names the loader tells apart
// by their extension, both links to it, and is where the buffers a model names are looked for.
struct Scratch {
  int fd = memfd_create("zc-fuzz-gltf", 0);
  std::filesystem::path folder;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zc-fuzz-XXXXXX").string();
    if (fd < 0 || !mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    const std::string target = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    for (const char* name : {"model.gltf", "model.glb"}) {
      std::filesystem::create_symlink(target, folder / name);
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  if (ftruncate(scratch.fd, 0) != 0 ||
      pwrite(scratch.fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  (void)zc::load_gltf(scratch.folder / (binary ? "model.glb" : "model.gltf"));
  return 0;
}
