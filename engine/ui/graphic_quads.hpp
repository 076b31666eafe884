#pragma once
// How graphics become quads: an image (plain colour, a sprite, sliced or aspect-preserving) in
// its screen rect, and laid-out text as one quad a glyph.
#include "engine/ui/graphics.hpp"
#include "engine/ui/quad_batch.hpp"

#include <cstddef>

namespace zc {

// The graphic's colour with its tint, faded by `alpha`.
inline Color tinted(const Graphic& g, float alpha) {
  return {g.color.r * g.tint.r, g.color.g * g.tint.g, g.color.b * g.tint.b,
          g.color.a * g.tint.a * alpha};
}

// `scale` is the canvas scale (canvas units to pixels), which sliced borders follow.
void image_quads(QuadBatch& batch, const Image& image, const ScreenRect& r, float scale,
                 float alpha);

struct GlyphsPlaced {
  Vec2 origin;       // top-left of the first line
  std::size_t shown; // lines drawn
};
// The text block sits in `r` by `align` (fractions of the free space, as anchor_fraction gives);
// with `truncate`, only the lines that fit show.
GlyphsPlaced glyph_quads(QuadBatch& batch, Font& font, const TextLayout& layout, int pixel_size,
                         const ScreenRect& r, Vec2 align, bool truncate, Color c);

} // namespace zc
