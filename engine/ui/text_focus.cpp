#include "engine/ui/text_focus.hpp"

#include "engine/ui/hit_test.hpp"

#include <algorithm>

namespace zc {

InputField* field_for_touch(SceneObject* target) {
  for (SceneObject* o = target; o; o = o->parent()) {
    if (auto* f = o->get_component<InputField>(); f && f->enabled()) {
      return f->usable() ? f : nullptr;
    }
  }
  return nullptr;
}

void TextFocus::focus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_ = field;
  if (old) {
    old->focused_ = false;
    old->composition_.clear();
    old->refresh();
    old->on_end_edit.invoke();
  }
  if (field) {
    field->focused_ = true;
    field->caret_byte_ = field->text_.size();
    field->refresh();
  }
  if (host_ && !old && field) host_->start_text_input();
  if (host_ && old && !field) host_->stop_text_input();
}

void TextFocus::insert_text(std::string_view utf8) {
  if (InputField* f = focused_.get()) f->insert_text(utf8);
}

void TextFocus::replace(std::size_t from, std::size_t to, std::string_view utf8) {
  if (InputField* f = focused_.get()) f->replace(from, to, utf8);
}

void TextFocus::set_caret(std::size_t code_point) {
  if (InputField* f = focused_.get()) f->set_caret(code_point);
}

void TextFocus::set_composition(std::string_view utf8, int cursor) {
  if (InputField* f = focused_.get()) f->set_composition(utf8, cursor);
}

void TextFocus::key(EditKey k) {
  if (InputField* f = focused_.get()) f->key(k);
}

void TextFocus::publish_focus_areas(const std::vector<UiCanvas>& canvases, Vec2 offset) {
  if (!host_ || !host_->takes_focus_areas()) return;
  // Touchable parts of fields, clipped; what later nodes cover still counts (the routed touch
  // decides, and a host drops a focus that no field claimed).
  // Gathered every frame into a kept buffer: nothing is allocated while the screen stands.
  std::vector<ScreenRect>& areas = gathered_;
  areas.clear();
  for (const UiCanvas& cn : canvases) {
    for (const UiNode& n : cn.nodes) {
      if (!receives_touches(n) || !field_for_touch(&n.rect->object())) continue;
      const float x0 = std::max(n.screen.x, n.clip.x);
      const float y0 = std::max(n.screen.y, n.clip.y);
      const float x1 = std::min(n.screen.x + n.screen.width, n.clip.x + n.clip.width);
      const float y1 = std::min(n.screen.y + n.screen.height, n.clip.y + n.clip.height);
      if (x1 > x0 && y1 > y0) areas.push_back({x0 + offset.x, y0 + offset.y, x1 - x0, y1 - y0});
    }
  }
  const auto same = [](const ScreenRect& a, const ScreenRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  if (std::equal(areas.begin(), areas.end(), areas_.begin(), areas_.end(), same)) return;
  areas_.swap(areas);
  host_->set_focus_areas(areas_);
}

} // namespace zc
