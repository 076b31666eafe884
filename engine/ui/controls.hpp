#pragma once
// Interactive controls. The UiSystem routes touches to them: presses and clicks to buttons, drags
// to scroll views and sliders, focus to text fields.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

#include <string>

namespace zc {

class Button : public Component {
public:
  Event on_click;
  bool interactable = true;
  Handle<Image> target_graphic;
  Color normal_color{1, 1, 1, 1};
  Color pressed_color{0.78f, 0.78f, 0.78f, 1};
  Color disabled_color{0.78f, 0.78f, 0.78f, 0.5f};

  static void describe(Describer<Button>& d);

  // Interactable itself, enabled, and allowed by the opacity groups above it.
  bool usable() const;
  bool pressed() const { return pressed_; }

  // Called by the UiSystem.
  void set_pressed(bool pressed);
  void refresh_tint();

protected:
  void awake() override;
  void update() override { refresh_tint(); }
  void on_disable() override { set_pressed(false); }

private:
  bool pressed_ = false;
};

// A scroll view: dragging moves `content` (its anchoredPosition) inside `viewport` (this object
// when unset), never past the content's edges. After a release the content glides on, slowing by
// deceleration_rate (the fraction of speed left after one second).
class ScrollRect : public Component {
public:
  Handle<RectTransform> content;
  Handle<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  bool inertia = true;
  float deceleration_rate = 0.135f;

  static void describe(Describer<ScrollRect>& d);

  RectTransform* viewport_rect() const;
  // Canvas units.
  Rect content_rect() const;
  Vec2 velocity() const { return velocity_; }
  void set_velocity(Vec2 v) { velocity_ = v; }
  bool dragging() const { return dragging_; }

  // 0..1 of the scrollable range; horizontal 0 = left, vertical 1 = top. 0 when nothing scrolls.
  float horizontal_normalized_position() const { return normalized(0); }
  float vertical_normalized_position() const { return normalized(1); }
  void set_horizontal_normalized_position(float v) { set_normalized(0, v); }
  void set_vertical_normalized_position(float v) { set_normalized(1, v); }

  // Moves the content by `delta` canvas units (y up), clamped at the edges.
  void scroll_by(Vec2 delta);

  // Called by the UiSystem with movement in canvas units.
  void begin_drag();
  void drag(Vec2 delta);
  void end_drag();

protected:
  void update() override;

private:
  float normalized(int axis) const;
  void set_normalized(int axis, float v);
  // Pulls the content back inside; returns the correction applied.
  Vec2 clamp();

  Vec2 velocity_{0, 0};
  Vec2 drag_accum_{0, 0};
  bool dragging_ = false;
};

// A horizontal slider, left to right: the fill rect's right anchor and the handle's anchors
// follow the value; touching or dragging anywhere on the slider sets it.
class Slider : public Component {
public:
  float min_value = 0;
  float max_value = 1;
  bool whole_numbers = false;
  bool interactable = true;
  Handle<RectTransform> fill_rect;
  Handle<RectTransform> handle_rect;
  Event on_value_changed;

  static void describe(Describer<Slider>& d);

  float value() const { return value_; }
  // Clamped (and rounded with whole_numbers); on_value_changed fires when it changes.
  void set_value(float v);
  float normalized_value() const;
  void set_normalized_value(float n) { set_value(min_value + (max_value - min_value) * n); }
  bool usable() const;

  // Called by the UiSystem: the touch at this canvas position sets the value.
  void point_at(Vec2 canvas_point);

protected:
  void awake() override;

private:
  float constrained(float v) const;
  void apply_visuals();
  float value_ = 0;
};

enum class EditKey { backspace, del, left, right, home, end, enter };

// A single- or multi-line text field. While focused it takes text from the platform's text input
// (the UiSystem forwards it), including uncommitted composition from an input method, shown at the
// caret. The caret is counted in code points.
class InputField : public Component {
public:
  Handle<Text> text_component;
  Handle<Text> placeholder;
  bool multi_line = false;
  int character_limit = 0; // code points; 0 = none
  bool interactable = true;
  Event on_value_changed;
  Event on_end_edit;

  static void describe(Describer<InputField>& d);

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  const std::string& composition() const { return composition_; }
  std::size_t caret() const;
  void set_caret(std::size_t code_point);
  bool focused() const { return focused_; }
  bool usable() const;

  // Focus goes through the UiSystem, which owns the platform's text input.
  void focus();
  void unfocus();

  // Editing while focused. Every edit is a replacement of a range, under the field's rules
  // (one line or several, its limit, well-formed UTF-8); the caret ends after what went in.
  void insert_text(std::string_view utf8);
  // Code points [from, to) of the text (clamped, either order) become `utf8`.
  void replace(std::size_t from, std::size_t to, std::string_view utf8);
  void set_composition(std::string_view utf8, int cursor);
  void key(EditKey k);

  // What the text component shows: the text with the composition at the caret.
  std::string display_text() const;
  // Byte index of the caret in display_text().
  std::size_t display_caret_byte() const;

protected:
  void start() override { refresh(); }
  void on_disable() override;

private:
  friend class TextFocus;
  void changed();
  void refresh();
  // Bytes [from, to) of text_ become `add` (already well-formed).
  void replace_bytes(std::size_t from, std::size_t to, std::string add);

  std::string text_;
  std::string composition_;
  std::string pending_high_surrogate_;
  int composition_cursor_ = 0;
  std::size_t caret_byte_ = 0;
  bool focused_ = false;
};

} // namespace zc
