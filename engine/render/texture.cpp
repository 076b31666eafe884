/*
 * Keeps a texture's pixels either as given or as a cache that decode_ can fill again. An empty
 * pixels_ with a decoder set is what makes pixels() call decode_pixels(). Changes to the pixels
 * raise version_, which tells users of an earlier copy that it is stale.
 */
#include "engine/render/texture.hpp"

#include <cassert>

namespace zc {

Texture::Texture(int width, int height, std::vector<std::uint8_t> pixels, std::string name,
                 Format format)
    : width_(width), height_(height), format_(format), pixels_(std::move(pixels)),
      name_(std::move(name)) {
  assert(pixels_.size() == byte_count());
}

Texture::Texture(int width, int height, Decoder decode, std::string name, Format format)
    : width_(width), height_(height), format_(format), decode_(std::move(decode)),
      name_(std::move(name)) {}

std::size_t Texture::byte_count() const {
  return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
         static_cast<std::size_t>(bytes_per_pixel());
}

Texture& Texture::operator=(const Texture& other) {
  if (this == &other) return *this;
  wrap = other.wrap;
  smooth = other.smooth;
  width_ = other.width_;
  height_ = other.height_;
  format_ = other.format_;
  pixels_ = other.pixels_;
  decode_ = other.decode_;
  name_ = other.name_;
  // Counts on from its own version instead of copying the other's: 3 assigned from 3 gives 4, so
  // the change still shows.
  ++version_;
  return *this;
}

Color Texture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  // In an RGBA texture 4 wide, (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(bytes_per_pixel());
  const std::vector<std::uint8_t>& bytes = pixels();
  const auto channel = [&](std::size_t i) { return static_cast<float>(bytes[at + i]) / 255.0f; };
  if (format_ == Format::coverage) return {1, 1, 1, channel(0)};
  return {channel(0), channel(1), channel(2), channel(3)};
}

void Texture::set_pixels(std::vector<std::uint8_t> pixels) {
  assert(pixels.size() == byte_count());
  pixels_ = std::move(pixels);
  decode_ = nullptr; // no longer what the file holds
  ++version_;
}

void Texture::release_pixels() const {
  if (decode_) pixels_ = {};
}

void Texture::decoded_pixels_changed() {
  assert(decode_);
  pixels_ = {};
  ++version_;
}

void Texture::decode_pixels() const {
  const std::size_t size = byte_count();
  pixels_ = decode_();
  // Zeros stand in for a failed decode, and being non-empty they keep pixels() from decoding again
  // on every read.
  if (pixels_.size() != size) pixels_.assign(size, 0);
}

} // namespace zc
