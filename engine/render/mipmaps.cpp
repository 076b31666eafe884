#include "engine/render/mipmaps.hpp"

#include <algorithm>
#include <cstddef>

namespace zc {

MipLevel half_size(std::span<const std::uint8_t> rgba, int width, int height) {
  MipLevel out;
  out.width = std::max(1, width / 2);
  out.height = std::max(1, height / 2);
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  const auto row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < out.height; ++y) {
    const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
    const std::uint8_t* top = rgba.data() + static_cast<std::size_t>(y0) * row;
    const std::uint8_t* bottom = rgba.data() + static_cast<std::size_t>(y1) * row;
    std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * out.width * 4;
    for (int x = 0; x < out.width; ++x) {
      const auto left = static_cast<std::size_t>(std::min(2 * x, width - 1)) * 4;
      const auto right = static_cast<std::size_t>(std::min(2 * x + 1, width - 1)) * 4;
      for (std::size_t c = 0; c < 4; ++c) {
        const unsigned sum = top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c];
        *dst++ = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

} // namespace zc
