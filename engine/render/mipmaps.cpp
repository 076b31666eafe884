/*
 * Halves a picture by averaging blocks of four pixels; calling it again on its own result gives
 * the next smaller level.
 */
#include "engine/render/mipmaps.hpp"

#include <algorithm>
#include <cstddef>

namespace zc {

MipLevel half_size(std::span<const std::uint8_t> pixels, int width, int height, int channels) {
  MipLevel out;
  out.width = std::max(1, width / 2);
  out.height = std::max(1, height / 2);
  const auto n = static_cast<std::size_t>(channels);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * n);
  const auto row = static_cast<std::size_t>(width) * n;
  for (int y = 0; y < out.height; ++y) {
    // The clamps matter only for a side of 1, where the single row or column is averaged with
    // itself. At height 5 the two output rows use rows 0 to 3.
    const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
    const std::uint8_t* top = pixels.data() + static_cast<std::size_t>(y0) * row;
    const std::uint8_t* bottom = pixels.data() + static_cast<std::size_t>(y1) * row;
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width * n;
    for (int x = 0; x < out.width; ++x) {
      const auto left = static_cast<std::size_t>(std::min(2 * x, width - 1)) * n;
      const auto right = static_cast<std::size_t>(std::min(2 * x + 1, width - 1)) * n;
      for (std::size_t c = 0; c < n; ++c) {
        // Adding 2 before dividing by 4 rounds to nearest: a sum of 7 gives 2, not 1.
        const unsigned sum = top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c];
        *dst++ = static_cast<std::uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

} // namespace zc
