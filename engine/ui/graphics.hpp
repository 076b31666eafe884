#pragma once
// What interface objects draw: images (a sprite, or plain colour) and text.
#include "engine/core/reflect.hpp"
#include "engine/render/texture.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/rect_transform.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zc {

class Graphic : public Component {
public:
  Color color{1, 1, 1, 1};
  bool raycast_target = true;

  // Multiplies color; a button sets it on its target graphic for its state.
  Color tint{1, 1, 1, 1};
};

enum class ImageType { simple, sliced };
constexpr auto enum_names(ImageType) {
  return std::array{std::pair{"Simple", ImageType::simple}, std::pair{"Sliced", ImageType::sliced}};
}

class Image : public Graphic {
public:
  Asset<Sprite> sprite; // null: plain colour
  bool preserve_aspect = false;
  ImageType type = ImageType::simple;

  static void describe(Describer<Image>& d);
};

enum class TextAnchor {
  upper_left,
  upper_center,
  upper_right,
  middle_left,
  middle_center,
  middle_right,
  lower_left,
  lower_center,
  lower_right
};
constexpr auto enum_names(TextAnchor) {
  return std::array{std::pair{"UpperLeft", TextAnchor::upper_left},
                    std::pair{"UpperCenter", TextAnchor::upper_center},
                    std::pair{"UpperRight", TextAnchor::upper_right},
                    std::pair{"MiddleLeft", TextAnchor::middle_left},
                    std::pair{"MiddleCenter", TextAnchor::middle_center},
                    std::pair{"MiddleRight", TextAnchor::middle_right},
                    std::pair{"LowerLeft", TextAnchor::lower_left},
                    std::pair{"LowerCenter", TextAnchor::lower_center},
                    std::pair{"LowerRight", TextAnchor::lower_right}};
}
// 0, 0.5 or 1 of the free space before the block, per axis (y from the top).
Vec2 anchor_fraction(TextAnchor a);

enum class HorizontalOverflow { wrap, overflow };
constexpr auto enum_names(HorizontalOverflow) {
  return std::array{std::pair{"Wrap", HorizontalOverflow::wrap},
                    std::pair{"Overflow", HorizontalOverflow::overflow}};
}
enum class VerticalOverflow { truncate, overflow };
constexpr auto enum_names(VerticalOverflow) {
  return std::array{std::pair{"Truncate", VerticalOverflow::truncate},
                    std::pair{"Overflow", VerticalOverflow::overflow}};
}

// Text laid out in pixels at one pixel size, lines from the top.
struct TextLayout {
  struct Placed {
    std::size_t byte; // where the code point starts in the text
    char32_t code_point;
    float x;       // pen position within its line
    float advance; // 0 for line breaks
    int line;
  };
  struct Line {
    float width = 0;
    std::size_t begin = 0, end = 0; // byte range, without the break
  };
  std::vector<Placed> glyphs;
  std::vector<Line> lines;
  float line_height = 0; // line advance, line spacing applied
  float ascender = 0;
  float width() const;
  float height() const { return line_height * static_cast<float>(lines.size()); }
};

// Breaks at '\n' and, when max_width > 0, between words, after a hyphen inside a word or after a
// slash inside an address (a word wider than a line is broken between code points).
TextLayout layout_text(Font& font, std::string_view text, int pixel_size, float max_width,
                       float line_spacing);

// What a label draws in its rect: the layout at the largest pixel size that fits, down to its
// minimum; when even that does not fit, the last line that fits ends in an ellipsis, so no line
// is ever left out unseen.
struct FittedText {
  TextLayout layout;
  int pixel_size = 0;
  // Every line shown whole, within the rect, at a size no smaller than the label's minimum.
  bool fits = true;
};

class Text : public Graphic {
public:
  // Font sizes content may give, in canvas units.
  static constexpr NumberRange kFontSizeRange{0, 1000};

  Text() { raycast_target = false; }

  static void describe(Describer<Text>& d);

  const std::string& text() const { return text_; }
  void set_text(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    ui_detail::mark_layout_dirty();
  }
  Font& resolved_font() const { return font ? *font : *Font::default_font(); }

  Asset<Font> font;     // null: the default font
  float font_size = 40; // reference pixels: canvas units
  // The least font size the label may shrink to to fit its rect; 0 keeps font_size.
  float min_font_size = 0;
  TextAnchor alignment = TextAnchor::upper_left;
  HorizontalOverflow horizontal_overflow = HorizontalOverflow::wrap;
  VerticalOverflow vertical_overflow = VerticalOverflow::truncate;
  float line_spacing = 1;

  // The layout for a rect width in canvas units at a canvas scale; cached until something changes.
  const TextLayout& layout_for(float width, float scale);
  int pixel_size(float scale) const;
  // Canvas units.
  float preferred_width(float scale);
  float preferred_height(float width, float scale);
  // The layout drawn in a rect of `size` canvas units (see FittedText); cached.
  const FittedText& fitted(Vec2 size, float scale);

private:
  const TextLayout& cached_layout(float max_width_px, int pixel_size);

  std::string text_;
  struct Key {
    std::string text;
    const Font* font = nullptr;
    int pixel_size = 0;
    float max_width = -1;
    float line_spacing = 0;
    bool operator==(const Key&) const = default;
  };
  // Two slots: the wrapped layout drawn, and the unwrapped one preferred widths measure.
  struct Slot {
    Key key;
    TextLayout layout;
    bool valid = false;
  };
  Slot slots_[2];
  int last_slot_ = 0;
  struct FitKey {
    Key key;
    float min_font_size = 0;
    Vec2 size{0, 0};
    HorizontalOverflow horizontal = HorizontalOverflow::wrap;
    VerticalOverflow vertical = VerticalOverflow::truncate;
    bool operator==(const FitKey&) const = default;
  };
  FitKey fit_key_;
  FittedText fit_;
  bool fit_valid_ = false;
};

} // namespace zc
