#pragma once
// A small float RGBA canvas with anti-aliased signed-distance shapes, tileable noise and PNG
// or WebP output. Distances are in pixels; a shape covers a pixel where its distance is below
// zero.
#include "tools/content_gen/maths.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zc::content {

using glm::vec2;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// "#RRGGBB" or "#RRGGBBAA".
Rgba hex(std::string_view text);
Rgba mix(Rgba a, Rgba b, float t);
Rgba with_alpha(Rgba c, float a);
Rgba shade(Rgba c, float factor); // < 1 darkens, > 1 lightens towards white

class Canvas {
public:
  Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});
  int width() const { return width_; }
  int height() const { return height_; }
  Rgba& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const Rgba& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Source-over with the colour's alpha scaled by coverage.
  void blend(int x, int y, Rgba c, float coverage);
  // Wrapped pixel access for tileable art.
  void blend_wrapped(int x, int y, Rgba c, float coverage);
  // Bilinear, wrapping; u, v in 0..1.
  Rgba sample(float u, float v) const;
  // Draws `other` scaled to fill the rectangle [x0, x0 + w) x [y0, y0 + h).
  void draw_scaled(const Canvas& other, int x0, int y0, int w, int h);
  void draw(const Canvas& other, int x0, int y0);
  // Multiplies alpha by a mask's coverage (distance in pixels, negative inside).
  template <class Sdf> void mask(Sdf sdf) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) at(x, y).a *= coverage(sdf(centre(x, y)));
  }
  static vec2 centre(int x, int y) {
    return {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
  }
  static float coverage(float d) { return glm::clamp(0.5f - d, 0.0f, 1.0f); }

  std::vector<std::uint8_t> rgba8() const;

private:
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

struct Box {
  float x0, y0, x1, y1;
};
inline Box around(vec2 c, float r) { return {c.x - r, c.y - r, c.x + r, c.y + r}; }

// Fills an anti-aliased shape given by `sdf` over the pixels of `box`. With wrap the box may
// cross the edges and the shape continues on the opposite side.
template <class Sdf> void fill(Canvas& canvas, Box box, Sdf sdf, Rgba color, bool wrap = false) {
  int x0 = static_cast<int>(std::floor(box.x0)) - 1, x1 = static_cast<int>(std::ceil(box.x1)) + 1;
  int y0 = static_cast<int>(std::floor(box.y0)) - 1, y1 = static_cast<int>(std::ceil(box.y1)) + 1;
  if (wrap) {
    x1 = std::min(x1, x0 + canvas.width() - 1);
    y1 = std::min(y1, y0 + canvas.height() - 1);
  } else {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, canvas.width() - 1), y1 = std::min(y1, canvas.height() - 1);
  }
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float c = Canvas::coverage(sdf(Canvas::centre(x, y)));
      if (c <= 0) continue;
      if (wrap) {
        canvas.blend_wrapped(x, y, color, c);
      } else {
        canvas.blend(x, y, color, c);
      }
    }
  }
}
template <class Sdf> void fill(Canvas& canvas, Sdf sdf, Rgba color) {
  fill(canvas, Box{0, 0, static_cast<float>(canvas.width()), static_cast<float>(canvas.height())},
       sdf, color);
}

// A soft shadow: alpha falls off smoothly across `blur` pixels around the shape's edge.
template <class Sdf> void shadow(Canvas& canvas, Sdf sdf, vec2 offset, float blur, Rgba color) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const float d = sdf(Canvas::centre(x, y) - offset);
      const float t = glm::clamp(0.5f - d / (2 * blur), 0.0f, 1.0f);
      const float c = t * t * (3 - 2 * t);
      if (c > 0) canvas.blend(x, y, color, c);
    }
  }
}

// Shapes, each the signed distance from p.
float sd_circle(vec2 p, vec2 c, float r);
float sd_ellipse(vec2 p, vec2 c, vec2 radii); // approximate, good near the edge
float sd_round_rect(vec2 p, vec2 c, vec2 half, float radius);
float sd_capsule(vec2 p, vec2 a, vec2 b, float r);
float sd_polygon(vec2 p, std::span<const vec2> points);
float sd_star(vec2 p, vec2 c, float outer, float inner, int points, float rotation = 0);
float sd_regular(vec2 p, vec2 c, float r, int sides, float rotation = 0); // a regular polygon
// An arc of radius r around c spanning +-half_angle about `direction` (radians), round caps.
float sd_arc(vec2 p, vec2 c, float r, float direction, float half_angle, float thickness);
inline float sd_ring(float d, float thickness) { return std::abs(d) - thickness * 0.5f; }
inline float sd_union(float a, float b) { return std::min(a, b); }
inline float sd_cut(float a, float b) { return std::max(a, -b); }
vec2 rotate(vec2 p, float radians);

// Tileable value noise and its fractal sum in 0..1; `period` lattice cells across the unit
// square, so noise(u, v) with u, v in 0..1 wraps at the edges.
float noise(vec2 uv, int period, std::uint32_t seed);
float fbm(vec2 uv, int period, int octaves, std::uint32_t seed, float gain = 0.5f);
// A repeatable hash in 0..1.
float hash01(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);

// A small deterministic generator.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next();
  float uniform(float lo = 0, float hi = 1);

private:
  std::uint64_t state_;
};

void write_png(const Canvas& canvas, const std::filesystem::path& path);
// Lossy: colour within a few levels and lossless alpha, a tenth of the PNG for painted art
// (which gzip does not shrink either). Lossless: the exact pixels, for tiles whose edges must meet.
enum class Webp { lossy, lossless };
void write_webp(const Canvas& canvas, const std::filesystem::path& path, Webp mode = Webp::lossy);

} // namespace zc::content
