#include "engine/ui/overlay_labels.hpp"

#include "engine/ui/graphic_quads.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

void OverlayLabels::add(const ScreenRect& rect, std::string text, float font_size, Color color,
                        int depth, Color backing) {
  next_.push_back({rect, std::move(text), font_size, color, depth, backing});
}

void OverlayLabels::draw(Draw2D& draw) {
  const std::shared_ptr<Font>& font = Font::default_font();
  if (!font || shown_.empty()) return;
  std::stable_sort(shown_.begin(), shown_.end(),
                   [](const Label& a, const Label& b) { return a.depth > b.depth; });
  QuadBatch batch(draw);
  for (const Label& l : shown_) {
    const int px = Font::pixel_size_for(l.size);
    const ScreenRect& r = l.rect;
    batch.quad(nullptr, r.x, r.y, r.x + r.width, r.y + r.height, {0, 0}, {1, 1}, l.backing);
    const TextLayout layout = layout_text(*font, l.text, px, l.rect.width, 1);
    glyph_quads(batch, *font, layout, px, l.rect, {0, 0}, false, l.color);
  }
}

void OverlayLabels::next_frame() {
  shown_ = std::move(next_);
  next_.clear();
}

} // namespace zc
