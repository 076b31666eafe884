#include "engine/render/picture_header.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zc {
namespace {

class Bytes {
public:
  explicit Bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  std::uint32_t u8(std::size_t at) const { return std::to_integer<std::uint32_t>(bytes_[at]); }
  std::uint32_t be16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }
  std::uint32_t le16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
  std::uint32_t le24(std::size_t at) const { return le16(at) | u8(at + 2) << 16; }
  std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
  bool starts(std::size_t at, std::string_view text) const {
    if (!has(at, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (u8(at + i) != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
  }

private:
  std::span<const std::byte> bytes_;
};

const Error kCutShort{"the picture's header is cut short"};

PictureSize sized(std::uint32_t width, std::uint32_t height) {
  // Larger than any limit, without overflowing int.
  constexpr std::uint32_t kCap = 1U << 30;
  return {static_cast<int>(std::min(width, kCap)), static_cast<int>(std::min(height, kCap))};
}

Result<PictureSize> png_size(const Bytes& b) {
  if (!b.has(8, 16)) return kCutShort;
  if (!b.starts(12, "IHDR")) return Error{"a PNG whose first chunk is not IHDR"};
  return sized(b.be32(16), b.be32(20));
}

// The first frame header (SOFn) gives the size libjpeg decodes.
Result<PictureSize> jpeg_size(const Bytes& b) {
  std::size_t at = 2;
  for (;;) {
    if (!b.has(at, 2)) return kCutShort;
    if (b.u8(at) != 0xFF) return Error{"a JPEG with a broken segment"};
    const std::uint32_t marker = b.u8(at + 1);
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return Error{"a JPEG without a frame header"};
    if (!b.has(at + 2, 2)) return kCutShort;
    const std::uint32_t length = b.be16(at + 2);
    if (length < 2) return Error{"a JPEG with a broken segment"};
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.has(at + 4, 5)) return kCutShort;
      return sized(b.be16(at + 7), b.be16(at + 5));
    }
    at += 2 + length;
  }
}

Result<PictureSize> webp_size(const Bytes& b) {
  if (b.starts(12, "VP8 ")) {
    if (!b.has(20, 10)) return kCutShort;
    if (b.u8(23) != 0x9D || b.u8(24) != 0x01 || b.u8(25) != 0x2A) {
      return Error{"a WebP with a broken frame"};
    }
    return sized(b.le16(26) & 0x3FFF, b.le16(28) & 0x3FFF);
  }
  if (b.starts(12, "VP8L")) {
    if (!b.has(20, 5)) return kCutShort;
    if (b.u8(20) != 0x2F) return Error{"a WebP with a broken frame"};
    const std::uint32_t bits = b.le32(21);
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (b.starts(12, "VP8X")) {
    if (!b.has(20, 10)) return kCutShort;
    return sized(b.le24(24) + 1, b.le24(27) + 1);
  }
  return b.has(12, 4) ? Error{"a WebP of an unknown kind"} : kCutShort;
}

} // namespace

Result<PictureSize> picture_size(std::span<const std::byte> bytes) {
  const Bytes b(bytes);
  if (b.starts(0, "\x89PNG\r\n\x1a\n")) return png_size(b);
  if (b.has(0, 3) && b.u8(0) == 0xFF && b.u8(1) == 0xD8 && b.u8(2) == 0xFF) return jpeg_size(b);
  if (b.starts(0, "RIFF") && b.starts(8, "WEBP")) return webp_size(b);
  return Error{"not a PNG, JPEG or WebP picture"};
}

Result<PictureSize> picture_size_within(std::span<const std::byte> bytes,
                                        const PictureLimits& limits) {
  Result<PictureSize> size = picture_size(bytes);
  if (!size) return size;
  if (size->width == 0 || size->height == 0) return Error{"a picture without pixels"};
  if (size->width <= limits.max_width && size->height <= limits.max_height) return size;
  return Error{"a picture of " + std::to_string(size->width) + " x " +
               std::to_string(size->height) + " pixels, larger than " +
               std::to_string(limits.max_width) + " x " + std::to_string(limits.max_height)};
}

} // namespace zc
