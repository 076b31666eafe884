#pragma once
// Pictures: an RGBA8 image kept on the CPU (so headless runs, hit tests and tests can read it) and
// uploaded to the GPU by the renderer when it first draws it or after it changed.
#include "engine/core/math.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zc {

class Texture {
public:
  // `rgba` holds width * height * 4 bytes, rows from the top.
  Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name);
  ~Texture();
  // A copy has its own GPU object, made when it is first drawn.
  Texture(const Texture& other);
  Texture& operator=(const Texture& other);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  Color pixel(int x, int y) const;

  // Replaces the pixels (same size); the renderer uploads them again before the next draw.
  void set_pixels(std::vector<std::uint8_t> rgba);
  // Bumped by every change of the pixels.
  std::uint32_t version() const { return version_; }

  enum class Wrap { repeat, clamp };
  Wrap wrap = Wrap::repeat;
  bool smooth = true;

  // Renderer bookkeeping: its GPU object and the version it holds.
  mutable unsigned gpu_id = 0;
  mutable std::uint32_t gpu_version = 0;
  // Set by the live renderer: hands it the GPU object of a texture that goes away.
  static inline void (*release_gpu)(unsigned gpu_id) = nullptr;

private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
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
