#pragma once
// Pictures: an RGBA8 image, or a coverage image of one byte a pixel that draws as white with that
// alpha (glyph atlases: a quarter of the memory, on the GPU too). The renderer keeps its own GPU
// copy of each texture it draws, made when it first draws it and made again after the pixels
// changed; it holds textures weakly, so they are shared objects (std::make_shared): one that no
// shared_ptr owns draws blank.
//
// A picture from a file knows its size from the file's header and decodes its pixels only when
// something reads them (the renderer's upload, a hit test); since they can be decoded again, the
// renderer drops them once its GPU copy is made, and a run that never draws never decodes them.
#include "engine/core/math.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zc {

class Texture : public std::enable_shared_from_this<Texture> {
public:
  enum class Format { rgba, coverage };

  // `pixels` holds width * height * bytes_per_pixel() bytes, rows from the top.
  Texture(int width, int height, std::vector<std::uint8_t> pixels, std::string name,
          Format format = Format::rgba);
  // Pixels decoded by `decode` when first read, and again after release_pixels(); it returns
  // width * height * bytes_per_pixel() bytes, or nothing when it failed (the texture then reads
  // transparent).
  using Decoder = std::function<std::vector<std::uint8_t>()>;
  Texture(int width, int height, Decoder decode, std::string name, Format format = Format::rgba);
  Texture(const Texture& other) = default;
  // Counts as a change of the pixels.
  Texture& operator=(const Texture& other);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  Format format() const { return format_; }
  int bytes_per_pixel() const { return format_ == Format::rgba ? 4 : 1; }
  const std::vector<std::uint8_t>& pixels() const {
    if (pixels_.empty() && decode_) decode_pixels();
    return pixels_;
  }
  // As drawn: a coverage texture's pixels are white.
  Color pixel(int x, int y) const;
  // Frees the pixels of a texture that can decode them again; the others keep theirs.
  void release_pixels() const;
  // What the decoder gives has changed: the pixels are decoded again when next read, and the
  // renderer uploads them again before the next draw.
  void decoded_pixels_changed();
  // Whether the pixels are in memory now.
  bool holds_pixels() const { return !pixels_.empty(); }

  // Replaces the pixels (same size); the renderer uploads them again before the next draw.
  void set_pixels(std::vector<std::uint8_t> pixels);
  // Bumped by every change of the pixels.
  std::uint32_t version() const { return version_; }

  enum class Wrap { repeat, clamp };
  Wrap wrap = Wrap::repeat;
  bool smooth = true;

private:
  void decode_pixels() const;

  std::size_t byte_count() const;

  int width_;
  int height_;
  Format format_;
  // A cache of what decode_ gives, where there is one.
  mutable std::vector<std::uint8_t> pixels_;
  Decoder decode_;
  std::string name_;
  std::uint32_t version_ = 1;
};

// A rectangle of a texture with a pivot, a scale and, for sliced drawing, a border.
struct Sprite {
  std::shared_ptr<Texture> texture;
  // In texture pixels from the top-left; an empty rect means the whole texture.
  Vec4 rect{0, 0, 0, 0}; // x, y, width, height
  // 0..1 within the rect, (0.5, 0.5) is the centre.
  Vec2 pivot{0.5f, 0.5f};
  float pixels_per_unit = 100;
  // Left, bottom, right, top insets in pixels that stay unscaled when the sprite is sliced.
  Vec4 border{0, 0, 0, 0};

  float width() const {
    return rect.z > 0 ? rect.z : static_cast<float>(texture ? texture->width() : 0);
  }
  float height() const {
    return rect.w > 0 ? rect.w : static_cast<float>(texture ? texture->height() : 0);
  }
};

} // namespace zc
