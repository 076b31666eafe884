#pragma once
// 2-D drawing in screen pixels (origin top-left, y downwards), in submission order: later
// submissions draw over earlier ones. The interface toolkit and overlay labels draw through it;
// the renderer batches what it receives.
#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace zc {

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct Vertex2D {
  Vec2 position{}; // screen pixels
  Vec2 uv{};       // 0..1 over the texture, v downwards
  Color color;     // multiplies the texture
};

class Draw2D {
public:
  virtual ~Draw2D() = default;
  // Triangles with one texture; null draws plain colour.
  virtual void triangles(const Texture* texture, std::span<const Vertex2D> vertices,
                         std::span<const std::uint32_t> indices) = 0;
  // Limits drawing to the intersection of every pushed rectangle.
  virtual void push_clip(const ScreenRect& rect) = 0;
  virtual void pop_clip() = 0;
};

} // namespace zc
