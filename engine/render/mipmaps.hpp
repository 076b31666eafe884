#pragma once
// Mipmap levels made on the CPU. glGenerateMipmap makes software drivers (llvmpipe) compile a
// blit shader on first use, about 45 ms on the first texture of a run; a box filter here costs
// about a millisecond for a 512 x 512 picture and gives the same levels on every driver.
#include <cstdint>
#include <span>
#include <vector>

namespace zc {

struct MipLevel {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The next level of a picture of `channels` bytes a pixel: max(1, w / 2) x max(1, h / 2), each
// pixel the rounded mean of its 2 x 2 block per channel (straight alpha, as GL averages); at an odd
// edge the last row or column is left out, and a side of 1 stays 1.
MipLevel half_size(std::span<const std::uint8_t> pixels, int width, int height, int channels = 4);

} // namespace zc
