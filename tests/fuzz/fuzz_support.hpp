#pragma once
// Shared by the fuzz targets: quiet logging (a logged line per input would dominate the run) and
// the input as text.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zc::fuzz {

inline void quiet_log() { spdlog::set_level(spdlog::level::off); }

inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

} // namespace zc::fuzz
