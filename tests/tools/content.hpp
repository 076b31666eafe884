#pragma once
// Reading back what zorbel-content-gen wrote to the build's content-generated folder.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zc::test {

inline const std::filesystem::path kGenerated = ZC_GENERATED_CONTENT;

const nlohmann::json& manifest();
// Manifest entries of one kind.
std::vector<nlohmann::json> entries(const std::string& kind);

struct Wav {
  int rate = 0, channels = 0;
  std::vector<float> samples;
  double peak() const;
  double peak_db() const;
};
Wav read_wav(const std::filesystem::path& path);

// A generated picture (PNG or WebP) as 8-bit RGBA.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};
Picture read_picture(const std::filesystem::path& path);

} // namespace zc::test
