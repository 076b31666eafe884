#include "engine/ui/controls.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/ui/ui_system.hpp"
#include "engine/ui/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zc {

// ---- Button ----

void Button::describe(Describer<Button>& d) {
  d.field("onClick", &Button::on_click)
      .field("interactable", &Button::interactable)
      .field("targetGraphic", &Button::target_graphic)
      .field("normalColor", &Button::normal_color)
      .field("pressedColor", &Button::pressed_color)
      .field("disabledColor", &Button::disabled_color);
}

bool Button::usable() const {
  return interactable && enabled() && groups_allow_interaction(object());
}

void Button::awake() { refresh_tint(); }

void Button::set_pressed(bool pressed) {
  pressed_ = pressed;
  refresh_tint();
}

void Button::refresh_tint() {
  if (Image* g = target_graphic.get()) {
    g->tint = !usable() ? disabled_color : pressed_ ? pressed_color : normal_color;
  }
}

// ---- ScrollRect ----

void ScrollRect::describe(Describer<ScrollRect>& d) {
  d.field("content", &ScrollRect::content)
      .field("viewport", &ScrollRect::viewport)
      .field("horizontal", &ScrollRect::horizontal)
      .field("vertical", &ScrollRect::vertical)
      .field("inertia", &ScrollRect::inertia)
      .field("decelerationRate", &ScrollRect::deceleration_rate);
}

RectTransform* ScrollRect::viewport_rect() const {
  return viewport ? viewport.get() : get_component<RectTransform>();
}

Rect ScrollRect::content_rect() const { return content ? content->rect() : Rect{}; }

float ScrollRect::normalized(int axis) const {
  const RectTransform* view = viewport_rect();
  if (!content || !view) return 0;
  const Rect v = view->rect();
  const Rect c = content->rect();
  const float hidden = c.size()[axis] - v.size()[axis];
  if (hidden <= 0.001f) return 0;
  return (v.min()[axis] - c.min()[axis]) / hidden;
}

void ScrollRect::set_normalized(int axis, float n) {
  const RectTransform* view = viewport_rect();
  if (!content || !view) return;
  const Rect v = view->rect();
  const Rect c = content->rect();
  const float hidden = c.size()[axis] - v.size()[axis];
  if (hidden <= 0) return;
  Vec2 p = content->anchored_position();
  p[axis] += v.min()[axis] - std::clamp(n, 0.0f, 1.0f) * hidden - c.min()[axis];
  content->set_anchored_position(p);
}

Vec2 ScrollRect::clamp() {
  const RectTransform* view = viewport_rect();
  if (!content || !view) return {0, 0};
  const Rect v = view->rect();
  const Rect c = content->rect();
  Vec2 fix{0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    const float cmin = c.min()[axis], cmax = c.max()[axis];
    const float vmin = v.min()[axis], vmax = v.max()[axis];
    if (c.size()[axis] > v.size()[axis]) {
      if (cmin > vmin) fix[axis] = vmin - cmin;
      if (cmax < vmax) fix[axis] = vmax - cmax;
    } else {
      // Content smaller than the view rests at the top-left.
      fix[axis] = axis == 0 ? vmin - cmin : vmax - cmax;
    }
  }
  if (fix != Vec2{0, 0}) content->set_anchored_position(content->anchored_position() + fix);
  return fix;
}

void ScrollRect::scroll_by(Vec2 delta) {
  if (!content) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  content->set_anchored_position(content->anchored_position() + delta);
  const Vec2 fix = clamp();
  // Running into an edge stops the glide along that axis.
  for (int axis = 0; axis < 2; ++axis) {
    if (std::abs(fix[axis]) > 1e-4f) velocity_[axis] = 0;
  }
}

void ScrollRect::begin_drag() {
  dragging_ = true;
  velocity_ = {0, 0};
  drag_accum_ = {0, 0};
}

void ScrollRect::drag(Vec2 delta) {
  scroll_by(delta);
  drag_accum_ += delta;
}

void ScrollRect::end_drag() { dragging_ = false; }

void ScrollRect::update() {
  const float dt = time().unscaled_delta();
  if (dt <= 0) return;
  if (dragging_) {
    velocity_ = glm::mix(velocity_, drag_accum_ / dt, std::min(1.0f, dt * 10));
    drag_accum_ = {0, 0};
    return;
  }
  if (!inertia) {
    velocity_ = {0, 0};
    return;
  }
  if (velocity_ == Vec2{0, 0}) return;
  scroll_by(velocity_ * dt);
  velocity_ *= std::pow(deceleration_rate, dt);
  for (int axis = 0; axis < 2; ++axis) {
    if (std::abs(velocity_[axis]) < 1) velocity_[axis] = 0;
  }
}

// ---- Slider ----

void Slider::describe(Describer<Slider>& d) {
  d.field("value", &Slider::value_)
      .field("minValue", &Slider::min_value)
      .field("maxValue", &Slider::max_value)
      .field("wholeNumbers", &Slider::whole_numbers)
      .field("interactable", &Slider::interactable)
      .field("fillRect", &Slider::fill_rect)
      .field("handleRect", &Slider::handle_rect)
      .field("onValueChanged", &Slider::on_value_changed);
  d.operation("SetValue", &Slider::set_value);
}

float Slider::constrained(float v) const {
  v = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
  return whole_numbers ? std::round(v) : v;
}

void Slider::set_value(float v) {
  const float c = constrained(v);
  if (c == value_) return;
  value_ = c;
  apply_visuals();
  on_value_changed.invoke();
}

float Slider::normalized_value() const {
  return max_value == min_value ? 0 : (value_ - min_value) / (max_value - min_value);
}

bool Slider::usable() const {
  return interactable && enabled() && groups_allow_interaction(object());
}

void Slider::awake() {
  value_ = constrained(value_);
  apply_visuals();
}

void Slider::apply_visuals() {
  const float n = normalized_value();
  if (RectTransform* fill = fill_rect.get()) {
    fill->set_anchors({0, fill->anchor_min().y}, {n, fill->anchor_max().y});
  }
  if (RectTransform* handle = handle_rect.get()) {
    handle->set_anchors({n, handle->anchor_min().y}, {n, handle->anchor_max().y});
  }
}

void Slider::point_at(Vec2 canvas_point) {
  const RectTransform* area = get_component<RectTransform>();
  for (const RectTransform* part : {handle_rect.get(), fill_rect.get()}) {
    if (part && part->object().parent()) {
      area = part->object().parent()->get_component<RectTransform>();
      break;
    }
  }
  if (!area) return;
  const Rect r = area->rect();
  if (r.width <= 0) return;
  set_normalized_value(std::clamp((canvas_point.x - r.x) / r.width, 0.0f, 1.0f));
}

// ---- InputField ----

void InputField::describe(Describer<InputField>& d) {
  d.field("text", &InputField::text_)
      .field("textComponent", &InputField::text_component)
      .field("placeholder", &InputField::placeholder)
      .field("multiLine", &InputField::multi_line)
      .field("characterLimit", &InputField::character_limit)
      .field("interactable", &InputField::interactable)
      .field("onValueChanged", &InputField::on_value_changed)
      .field("onEndEdit", &InputField::on_end_edit);
}

bool InputField::usable() const {
  return interactable && enabled() && groups_allow_interaction(object());
}

std::size_t InputField::caret() const {
  return utf8::count(std::string_view(text_).substr(0, caret_byte_));
}

void InputField::set_caret(std::size_t code_point) {
  caret_byte_ = utf8::byte_of(text_, code_point);
  refresh();
}

void InputField::set_text(std::string text) {
  if (!multi_line) std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
  if (character_limit > 0) text = std::string(utf8::truncate(text, std::size_t(character_limit)));
  if (text == text_) return;
  text_ = std::move(text);
  caret_byte_ = text_.size();
  changed();
}

void InputField::focus() {
  Runtime* r = object().runtime();
  if (UiSystem* ui = r ? r->service<UiSystem>() : nullptr) {
    ui->focus(this);
  } else {
    focused_ = true;
  }
}

void InputField::unfocus() {
  Runtime* r = object().runtime();
  UiSystem* ui = r ? r->service<UiSystem>() : nullptr;
  if (ui && ui->focused_field() == this) {
    ui->focus(nullptr);
  } else if (focused_) {
    focused_ = false;
    composition_.clear();
    refresh();
    on_end_edit.invoke();
  }
}

void InputField::on_disable() {
  if (focused_) unfocus();
}

void InputField::insert_text(std::string_view utf8_text) {
  // A character beyond U+FFFF may come in two inserts, one surrogate half each.
  std::string add = std::exchange(pending_high_surrogate_, {}) + std::string(utf8_text);
  if (utf8::ends_in_high_surrogate(add)) {
    pending_high_surrogate_ = add.substr(add.size() - 3);
    add.resize(add.size() - 3);
  }
  replace_bytes(caret_byte_, caret_byte_, utf8::well_formed(add));
}

void InputField::replace(std::size_t from, std::size_t to, std::string_view utf8_text) {
  pending_high_surrogate_.clear();
  const std::size_t a = utf8::byte_of(text_, std::min(from, to));
  const std::size_t b = utf8::byte_of(text_, std::max(from, to));
  replace_bytes(a, b, utf8::well_formed(utf8_text));
}

void InputField::replace_bytes(std::size_t from, std::size_t to, std::string add) {
  composition_.clear();
  if (!multi_line) std::erase_if(add, [](char c) { return c == '\n' || c == '\r'; });
  if (character_limit > 0) {
    const std::size_t kept =
        utf8::count(text_) - utf8::count(std::string_view(text_).substr(from, to - from));
    const std::size_t limit = static_cast<std::size_t>(character_limit);
    add = kept >= limit ? std::string() : std::string(utf8::truncate(add, limit - kept));
  }
  if (from == to && add.empty()) {
    refresh();
    return;
  }
  text_.replace(from, to - from, add);
  caret_byte_ = from + add.size();
  changed();
}

void InputField::set_composition(std::string_view utf8_text, int cursor) {
  composition_ = utf8_text;
  composition_cursor_ = std::max(0, cursor);
  refresh();
}

void InputField::key(EditKey k) {
  // While an input method composes, its own editing keys act on the composition.
  if (!composition_.empty() && k != EditKey::enter) return;
  switch (k) {
  case EditKey::backspace:
    if (caret_byte_ > 0) replace_bytes(utf8::prev(text_, caret_byte_), caret_byte_, {});
    return;
  case EditKey::del:
    if (caret_byte_ < text_.size()) replace_bytes(caret_byte_, utf8::next(text_, caret_byte_), {});
    return;
  case EditKey::left:
    caret_byte_ = utf8::prev(text_, caret_byte_);
    break;
  case EditKey::right:
    caret_byte_ = utf8::next(text_, caret_byte_);
    break;
  case EditKey::home: {
    const std::size_t nl =
        multi_line && caret_byte_ > 0 ? text_.rfind('\n', caret_byte_ - 1) : std::string::npos;
    caret_byte_ = nl == std::string::npos ? 0 : nl + 1;
    break;
  }
  case EditKey::end: {
    const std::size_t nl = multi_line ? text_.find('\n', caret_byte_) : std::string::npos;
    caret_byte_ = nl == std::string::npos ? text_.size() : nl;
    break;
  }
  case EditKey::enter:
    if (multi_line) {
      insert_text("\n");
    } else {
      unfocus();
    }
    return;
  }
  refresh();
}

std::string InputField::display_text() const {
  std::string shown = text_;
  shown.insert(caret_byte_, composition_);
  return shown;
}

std::size_t InputField::display_caret_byte() const {
  return caret_byte_ + utf8::byte_of(composition_, std::size_t(composition_cursor_));
}

void InputField::changed() {
  refresh();
  on_value_changed.invoke();
}

void InputField::refresh() {
  if (Text* t = text_component.get()) t->set_text(display_text());
  if (Text* p = placeholder.get()) {
    // The hint gives way to the caret as soon as the field has the focus: both would start at
    // the same point.
    const bool shown = !focused_ && text_.empty() && composition_.empty();
    if (p->object().active_self() != shown) p->object().set_active(shown);
  }
}

} // namespace zc
