#pragma once
// Collects interface quads into as few Draw2D calls as texture changes and clips allow. Fonts
// whose glyphs a batch uses hand new glyph pixels to their atlas before each call.
#include "engine/render/draw2d.hpp"
#include "engine/ui/font.hpp"

#include <cstdint>
#include <vector>

namespace zc {

class QuadBatch {
public:
  explicit QuadBatch(Draw2D& draw) : draw_(draw) {}
  ~QuadBatch() { flush(); }
  QuadBatch(const QuadBatch&) = delete;
  QuadBatch& operator=(const QuadBatch&) = delete;

  // Screen pixels from (x0, y0) to (x1, y1); nothing for an empty or clear quad. Inline: a
  // screen's text makes one call a glyph.
  void quad(const Texture* texture, float x0, float y0, float x1, float y1, Vec2 uv0, Vec2 uv1,
            Color c) {
    if (x1 <= x0 || y1 <= y0 || c.a <= 0) return;
    if (texture != texture_) flush();
    texture_ = texture;
    const auto base = static_cast<std::uint32_t>(vertices_.size());
    vertices_.push_back({{x0, y0}, {uv0.x, uv0.y}, c});
    vertices_.push_back({{x1, y0}, {uv1.x, uv0.y}, c});
    vertices_.push_back({{x1, y1}, {uv1.x, uv1.y}, c});
    vertices_.push_back({{x0, y1}, {uv0.x, uv1.y}, c});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
  }
  void uses(Font& font);
  void push_clip(const ScreenRect& r);
  void pop_clip();
  void flush();

private:
  Draw2D& draw_;
  const Texture* texture_ = nullptr;
  std::vector<Vertex2D> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<Font*> fonts_;
};

} // namespace zc
