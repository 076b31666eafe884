#include "engine/ui/graphic_quads.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

void image_quads(QuadBatch& b, const Image& image, const ScreenRect& r, float scale, float alpha) {
  const Color c = tinted(image, alpha);
  const Sprite* sprite = image.sprite.get();
  const Texture* tex = sprite ? sprite->texture.get() : nullptr;
  if (!tex) {
    b.quad(nullptr, r.x, r.y, r.x + r.width, r.y + r.height, {0, 0}, {1, 1}, c);
    return;
  }
  const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  const float sw = sprite->width(), sh = sprite->height();
  const Vec2 origin{sprite->rect.x, sprite->rect.y};
  const auto uv = [&](float sx, float sy) {
    return Vec2{(origin.x + sx) / tw, (origin.y + sy) / th};
  };
  if (image.type == ImageType::sliced && sprite->border != Vec4{0, 0, 0, 0}) {
    // Borders keep their size: one sprite pixel per canvas unit at 100 pixels per unit.
    const float unit = 100.0f / sprite->pixels_per_unit * scale;
    float l = sprite->border.x * unit, bo = sprite->border.y * unit;
    float rr = sprite->border.z * unit, t = sprite->border.w * unit;
    if (l + rr > r.width && l + rr > 0) {
      const float k = r.width / (l + rr);
      l *= k;
      rr *= k;
    }
    if (t + bo > r.height && t + bo > 0) {
      const float k = r.height / (t + bo);
      t *= k;
      bo *= k;
    }
    const float xs[4] = {r.x, r.x + l, r.x + r.width - rr, r.x + r.width};
    const float ys[4] = {r.y, r.y + t, r.y + r.height - bo, r.y + r.height};
    const float us[4] = {0, sprite->border.x, sw - sprite->border.z, sw};
    const float vs[4] = {0, sprite->border.w, sh - sprite->border.y, sh};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        b.quad(tex, xs[col], ys[row], xs[col + 1], ys[row + 1], uv(us[col], vs[row]),
               uv(us[col + 1], vs[row + 1]), c);
      }
    }
    return;
  }
  ScreenRect at = r;
  if (image.preserve_aspect && sw > 0 && sh > 0 && r.width > 0 && r.height > 0) {
    const Vec2 pivot = image.get_component<RectTransform>()->pivot();
    const float aspect = sw / sh;
    if (r.width / r.height > aspect) {
      at.width = r.height * aspect;
      at.x += (r.width - at.width) * pivot.x;
    } else {
      at.height = r.width / aspect;
      at.y += (r.height - at.height) * (1 - pivot.y);
    }
  }
  b.quad(tex, at.x, at.y, at.x + at.width, at.y + at.height, uv(0, 0), uv(sw, sh), c);
}

GlyphsPlaced glyph_quads(QuadBatch& b, Font& font, const TextLayout& layout, int pixel_size,
                         const ScreenRect& r, Vec2 align, bool truncate, Color c) {
  std::size_t shown = layout.lines.size();
  if (truncate && layout.line_height > 0) {
    // A rect of negative or immense height (set by code) shows no line or every line.
    const float fit = (r.height + 0.5f) / layout.line_height;
    shown = std::min(shown, clamped_cast<std::size_t>(std::max(fit, 0.0f)));
  }
  const float block = layout.line_height * static_cast<float>(shown);
  const float top = std::round(r.y + (r.height - block) * align.y);
  b.uses(font);
  const Texture* atlas = font.atlas().get();
  for (const TextLayout::Placed& p : layout.glyphs) {
    if (static_cast<std::size_t>(p.line) >= shown) break;
    if (p.advance <= 0 || p.code_point == U' ') continue;
    const TextLayout::Line& line = layout.lines[static_cast<std::size_t>(p.line)];
    const float left = r.x + (r.width - line.width) * align.x;
    const float baseline =
        std::round(top + layout.line_height * static_cast<float>(p.line) + layout.ascender);
    const Glyph& g = font.glyph(p.code_point, pixel_size);
    const float x0 = std::round(left + p.x) + static_cast<float>(g.bearing_x);
    const float y0 = baseline - static_cast<float>(g.bearing_y);
    b.quad(atlas, x0, y0, x0 + static_cast<float>(g.width), y0 + static_cast<float>(g.height),
           g.uv0, g.uv1, c);
  }
  return {{r.x, top}, shown};
}

} // namespace zc
