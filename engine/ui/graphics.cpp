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
    // A hyphen inside a word may end a line too ("Paw-" "Diary"), one that starts a word may not;
    // so may a slash inside an address ("example.org/" "details"), but neither of "//".
    const bool inside = g.size() > line_first + 1;
    const std::size_t after = utf8::next(text, i);
    const bool slash = cp == U'/' && (i == 0 || text[i - 1] != '/') &&
                       (after >= text.size() || text[after] != '/');
    if (cp == U' ' || (inside && (cp == U'-' || slash))) break_at = g.size();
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
      .field("minFontSize", &Text::min_font_size, kFontSizeRange)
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

namespace {

// Ends the layout after line `last`, which then ends in an ellipsis that fits `max_width` (none
// when 0), dropping as many glyphs from its end as that takes.
void end_with_ellipsis(TextLayout& t, Font& font, int pixel_size, std::size_t last,
                       float max_width) {
  auto& g = t.glyphs;
  g.erase(
      std::find_if(g.begin(), g.end(),
                   [&](const TextLayout::Placed& p) { return p.line > static_cast<int>(last); }),
      g.end());
  t.lines.resize(last + 1);
  // A line break ending the line is not part of it.
  if (!g.empty() && g.back().code_point == U'\n') g.pop_back();
  constexpr char32_t kEllipsis = U'\u2026';
  const float dots = font.glyph(kEllipsis, pixel_size).advance;
  const auto first_of_line = [&] {
    return std::find_if(g.begin(), g.end(), [&](const TextLayout::Placed& p) {
      return p.line == static_cast<int>(last);
    });
  };
  while (first_of_line() != g.end()) {
    const TextLayout::Placed& end = g.back();
    const bool blank = end.code_point == U' ';
    if (!blank && (max_width <= 0 || end.x + end.advance + dots <= max_width)) break;
    g.pop_back();
  }
  const float pen = first_of_line() == g.end() ? 0 : g.back().x + g.back().advance;
  const std::size_t byte = g.empty() ? 0 : g.back().byte;
  g.push_back({byte, kEllipsis, pen, dots, static_cast<int>(last)});
  t.lines.back().width = pen + dots;
  t.lines.back().end = byte;
}

} // namespace

const FittedText& Text::fitted(Vec2 size, float scale) {
  Font& f = resolved_font();
  const int top = pixel_size(scale);
  FitKey key{{text_, &f, top, size.x * scale, line_spacing},
             min_font_size,
             size,
             horizontal_overflow,
             vertical_overflow};
  if (fit_valid_ && fit_key_ == key) return fit_;
  const float width = std::max(size.x * scale, 0.0f);
  const float height = std::max(size.y * scale, 0.0f);
  const bool wrap = horizontal_overflow == HorizontalOverflow::wrap;
  const bool shrink = min_font_size > 0;
  const int least =
      shrink ? std::min(top, std::max(1, static_cast<int>(std::lround(min_font_size * scale))))
             : top;
  // Half a pixel of slack either way: rects and glyph metrics round independently.
  const auto fits = [&](const TextLayout& t) {
    const bool tall_enough =
        vertical_overflow == VerticalOverflow::overflow || t.height() <= height + 0.5f;
    // Without a minimum a label keeps its size, and one that may overflow sideways does.
    return tall_enough && (!shrink || t.width() <= width + 0.5f);
  };
  FittedText out;
  for (int px = top;; --px) {
    // A hair of slack, as in layout_for: a width measured from this very text fits it again.
    out.layout = layout_text(f, text_, px, wrap ? width + 0.01f : 0, line_spacing);
    out.pixel_size = px;
    out.fits = fits(out.layout);
    if (out.fits || px <= least) break;
  }
  if (vertical_overflow == VerticalOverflow::truncate && !(size.y >= 0)) {
    // A rect turned inside out (or not a number) has no room at all.
    out.layout.lines.clear();
  } else if (!out.fits && vertical_overflow == VerticalOverflow::truncate &&
             out.layout.line_height > 0) {
    // At least one line, even in a rect lower than that: a label never shows nothing.
    const std::size_t keep = std::max<std::size_t>(
        static_cast<std::size_t>((height + 0.5f) / out.layout.line_height), 1);
    if (keep < out.layout.lines.size()) {
      end_with_ellipsis(out.layout, f, out.pixel_size, keep - 1, wrap ? width : 0);
    }
  }
  fit_ = std::move(out);
  fit_key_ = std::move(key);
  fit_valid_ = true;
  return fit_;
}

float Text::preferred_width(float scale) {
  return cached_layout(0, pixel_size(scale)).width() / scale;
}

float Text::preferred_height(float width, float scale) {
  return layout_for(width, scale).height() / scale;
}

} // namespace zc
