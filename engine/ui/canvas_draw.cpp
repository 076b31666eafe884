#include "engine/ui/canvas_draw.hpp"

#include "engine/ui/controls.hpp"
#include "engine/ui/graphic_quads.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zc {
namespace {

void text_quads(QuadBatch& batch, Text& text, const UiNode& n, float scale, float alpha,
                const InputField* focused, bool caret_on) {
  const Color c = tinted(text, alpha);
  const Vec2 align = anchor_fraction(text.alignment);
  const bool editing = focused && focused->text_component.get() == &text;
  if (!editing) {
    // Fitted to the rect: every line shows, or the last one shown ends in an ellipsis.
    const FittedText& fit = text.fitted(n.rect->cached_rect().size(), scale);
    glyph_quads(batch, text.resolved_font(), fit.layout, fit.pixel_size, n.screen, align, false, c);
    return;
  }
  // The text being typed keeps its size, so the caret stays where the keys put it.
  const TextLayout& layout = text.layout_for(n.rect->cached_rect().width, scale);
  const GlyphsPlaced placed =
      glyph_quads(batch, text.resolved_font(), layout, text.pixel_size(scale), n.screen, align,
                  text.vertical_overflow == VerticalOverflow::truncate, c);
  if (!caret_on) return;
  // The caret sits before the glyph at its byte, or after the last one.
  const std::size_t at = focused->display_caret_byte();
  float x = 0;
  int line = 0;
  for (const auto& g : layout.glyphs) {
    if (g.byte >= at) break;
    x = g.x + g.advance;
    line = g.line;
    if (g.code_point == U'\n') {
      x = 0;
      line = g.line + 1;
    }
  }
  const auto& l = layout.lines[std::min(layout.lines.size() - 1, std::size_t(line))];
  const float left = n.screen.x + (n.screen.width - l.width) * align.x;
  const float y = placed.origin.y + layout.line_height * static_cast<float>(line);
  const float w = std::max(1.0f, std::round(2 * scale));
  batch.quad(nullptr, std::round(left + x), y, std::round(left + x) + w, y + layout.line_height,
             {0, 0}, {1, 1}, c);
}

} // namespace

void draw_canvases(Draw2D& draw, const std::vector<UiCanvas>& canvases, const InputField* focused,
                   bool caret_on) {
  QuadBatch batch(draw);
  for (const UiCanvas& cn : canvases) {
    std::vector<std::pair<std::size_t, float>> alphas; // subtree end, alpha outside it
    std::vector<std::size_t> clips;                    // subtree ends
    float alpha = 1;
    for (std::size_t i = 0; i < cn.nodes.size(); ++i) {
      while (!alphas.empty() && i >= alphas.back().first) {
        alpha = alphas.back().second;
        alphas.pop_back();
      }
      while (!clips.empty() && i >= clips.back()) {
        batch.pop_clip();
        clips.pop_back();
      }
      const UiNode& n = cn.nodes[i];
      if (n.group && n.group->enabled()) {
        if (alpha * n.group->alpha <= 0) {
          i = n.end - 1; // nothing below shows
          continue;
        }
        alphas.emplace_back(n.end, alpha);
        alpha *= n.group->alpha;
      }
      if (n.graphic && n.graphic->enabled()) {
        if (const auto* image = dynamic_cast<const Image*>(n.graphic)) {
          image_quads(batch, *image, n.screen, cn.scale, alpha);
        } else if (auto* text = dynamic_cast<Text*>(n.graphic)) {
          text_quads(batch, *text, n, cn.scale, alpha, focused, caret_on);
        }
      }
      if (n.clips_children) {
        batch.push_clip(n.screen);
        clips.push_back(n.end);
      }
    }
    while (!clips.empty()) {
      batch.pop_clip();
      clips.pop_back();
    }
  }
}

} // namespace zc
