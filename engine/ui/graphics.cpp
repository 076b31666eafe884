#include "engine/ui/graphics.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/ui/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

Vec2 anchor_fraction(TextAnchor a) {
  // Three anchors a row: column and row, each 0, 1 or 2.
  const int i = static_cast<int>(a);
  const int column = i % 3, row = i / 3;
  return {static_cast<float>(column) * 0.5f, static_cast<float>(row) * 0.5f};
}

float TextLayout::width() const {
  float w = 0;
  for (const Line& l : lines) w = std::max(w, l.width);
  return w;
}

namespace {

// Width of the glyphs [from, to) of one line, without its trailing spaces.
float line_width(const std::vector<TextLayout::Placed>& glyphs, std::size_t from, std::size_t to) {
  float w = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (glyphs[i].code_point != U' ' && glyphs[i].advance > 0) {
      w = std::max(w, glyphs[i].x + glyphs[i].advance);
    }
  }
  return w;
}

} // namespace

TextLayout layout_text(Font& font, std::string_view text, int pixel_size, float max_width,
                       float line_spacing) {
  TextLayout out;
  out.ascender = font.ascender(pixel_size);
  out.line_height = font.line_height(pixel_size) * line_spacing;
  auto& g = out.glyphs;
  std::size_t line_first = 0; // first glyph of the current line
  std::size_t break_at = 0;   // glyph after the last space or hyphen on this line, 0 for none
  int line = 0;
  float pen = 0;
  out.lines.push_back({0, 0, 0});
  // The line ends before glyph `end_glyph`: a wrap moves the glyphs after it to the next line.
  const auto finish = [&](std::size_t end_byte, std::size_t end_glyph) {
    out.lines.back().width = line_width(g, line_first, end_glyph);
    out.lines.back().end = end_byte;
  };
  for (std::size_t i = 0; i < text.size(); i = utf8::next(text, i)) {
    const char32_t cp = utf8::decode(text, i);
    if (cp == U'\n') {
      g.push_back({i, cp, pen, 0, line});
      finish(i, g.size());
      ++line;
      out.lines.push_back({0, i + 1, i + 1});
      line_first = g.size();
      break_at = 0;
      pen = 0;
      continue;
    }
    const float advance = font.glyph(cp, pixel_size).advance;
    if (max_width > 0 && cp != U' ' && pen + advance > max_width && g.size() > line_first) {
      const std::size_t moved_from = break_at > line_first ? break_at : g.size();
      const std::size_t begin_byte = moved_from < g.size() ? g[moved_from].byte : i;
      finish(begin_byte, moved_from);
      ++line;
      out.lines.push_back({0, begin_byte, begin_byte});
      const float shift = moved_from < g.size() ? g[moved_from].x : pen;
      for (std::size_t k = moved_from; k < g.size(); ++k) {
        g[k].x -= shift;
        g[k].line = line;
      }
      pen -= shift;
      line_first = moved_from;
      break_at = 0;
    }
    g.push_back({i, cp, pen, advance, line});
    pen += advance;
    // A hyphen inside a word may end a line too ("Paw-" "Diary"), one that starts a word may not.
    if (cp == U' ' || (cp == U'-' && g.size() > line_first + 1)) break_at = g.size();
  }
  finish(text.size(), g.size());
  return out;
}

void Image::describe(Describer<Image>& d) {
  d.field("sprite", &Image::sprite)
      .template field<Color>("color", &Image::color)
      .template field<bool>("raycastTarget", &Image::raycast_target)
      .field("preserveAspect", &Image::preserve_aspect)
      .field("imageType", &Image::type);
}

void Text::describe(Describer<Text>& d) {
  d.field("text", &Text::text_)
      .field("font", &Text::font)
      .field("fontSize", &Text::font_size, kFontSizeRange)
      .field<Color>("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("horizontalOverflow", &Text::horizontal_overflow)
      .field("verticalOverflow", &Text::vertical_overflow)
      .field("lineSpacing", &Text::line_spacing)
      .field<bool>("raycastTarget", &Text::raycast_target);
}

int Text::pixel_size(float scale) const { return Font::pixel_size_for(font_size * scale); }

const TextLayout& Text::cached_layout(float max_width_px, int pixel_size) {
  Font& f = resolved_font();
  Key key{text_, &f, pixel_size, max_width_px, line_spacing};
  for (int s = 0; s < 2; ++s) {
    if (slots_[s].valid && slots_[s].key == key) {
      last_slot_ = s;
      return slots_[s].layout;
    }
  }
  Slot& slot = slots_[1 - last_slot_];
  last_slot_ = 1 - last_slot_;
  slot.layout = layout_text(f, text_, pixel_size, max_width_px, line_spacing);
  slot.key = std::move(key);
  slot.valid = true;
  return slot.layout;
}

const TextLayout& Text::layout_for(float width, float scale) {
  // A hair of slack: a width measured from this very text must fit it again.
  const float max_width =
      horizontal_overflow == HorizontalOverflow::wrap ? std::max(width * scale, 0.0f) + 0.01f : 0;
  return cached_layout(max_width, pixel_size(scale));
}

float Text::preferred_width(float scale) {
  return cached_layout(0, pixel_size(scale)).width() / scale;
}

float Text::preferred_height(float width, float scale) {
  return layout_for(width, scale).height() / scale;
}

} // namespace zc
