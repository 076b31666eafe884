#pragma once
// The one reader of picture headers: the size a PNG, JPEG or WebP says it has, read before
// anything is decoded, and the limits a picture must keep to before its pixels are allocated,
// downloads and content alike.
#include "engine/core/result.hpp"

#include <cstddef>
#include <span>

namespace zc {

struct PictureSize {
  int width = 0;
  int height = 0;
};

struct PictureLimits {
  int max_width = 1024;
  int max_height = 1024;
  // Kept at most this many pixels on a side, halved (2 x 2 means) on the worker until it fits:
  // what is drawn small need not be held large. 0 keeps the size decoded.
  int stored_side = 0;
};

// Content pictures: at most 4096 pixels a side (64 MiB as RGBA), which every renderer we draw on
// takes as one texture. A 45-byte header may claim 20000 x 20000; it is refused at load.
inline constexpr PictureLimits kContentPictureLimits{.max_width = 4096, .max_height = 4096};
// A content picture file: far beyond any 4096 x 4096 PNG, JPEG or WebP.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} * 1024 * 1024;

// The size a PNG, JPEG or WebP header gives; an error for anything else or a header cut short.
Result<PictureSize> picture_size(std::span<const std::byte> bytes);

// picture_size, refused as "a picture without pixels" or "a picture of W x H pixels, larger than
// MW x MH" unless it fits `limits`.
Result<PictureSize> picture_size_within(std::span<const std::byte> bytes,
                                        const PictureLimits& limits);

} // namespace zc
