#include "engine/ui/touch_router.hpp"

#include "engine/ui/ui_system.hpp"

#include <algorithm>

namespace zc {
namespace {

// Movement before a touch on a scroll view becomes a drag and stops being a press.
constexpr float kDragThreshold = 10;

template <class T> T* nearest(SceneObject* o) {
  for (; o; o = o->parent()) {
    if (T* t = o->get_component<T>(); t && t->enabled()) return t;
  }
  return nullptr;
}

Vec2 to_canvas(const RectTransform& rt, Vec2 screen_point, float screen_height) {
  const float s = rt.scale();
  return {screen_point.x / s, (screen_height - screen_point.y) / s};
}

} // namespace

void TouchRouter::route(const Input& input, UiSystem& ui) {
  for (const Touch& t : input.touches()) {
    auto it = pointers_.find(t.finger_id);
    switch (t.phase) {
    case TouchPhase::began:
      if (it != pointers_.end()) release(it->second);
      began(t, ui);
      break;
    case TouchPhase::moved:
      if (it != pointers_.end()) moved(t, it->second, ui);
      break;
    case TouchPhase::stationary:
      break;
    case TouchPhase::ended:
      if (it != pointers_.end()) {
        ended(t, it->second, ui);
        pointers_.erase(it);
      }
      break;
    case TouchPhase::canceled:
      if (it != pointers_.end()) {
        release(it->second);
        pointers_.erase(it);
      }
      break;
    }
  }
  // Fingers that vanished without an end.
  for (auto it = pointers_.begin(); it != pointers_.end();) {
    const int finger = it->first;
    if (std::none_of(input.touches().begin(), input.touches().end(),
                     [&](const Touch& t) { return t.finger_id == finger; })) {
      release(it->second);
      it = pointers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TouchRouter::began(const Touch& t, UiSystem& ui) {
  Pointer p;
  p.start = t.position;
  SceneObject* target = ui.hit_test(t.position);
  p.target = target;
  if (Button* b = nearest<Button>(target); b && b->usable()) {
    p.button = b;
    b->set_pressed(true);
  }
  // The nearer of a slider and a scroll view takes the drag.
  for (SceneObject* o = target; o && !p.drag; o = o->parent()) {
    if (auto* s = o->get_component<Slider>(); s && s->enabled()) {
      if (s->usable()) {
        p.drag = static_cast<Component*>(s);
        p.dragging = true;
        s->point_at(to_canvas(*s->get_component<RectTransform>(), t.position, ui.screen_size().y));
      }
      break;
    }
    if (auto* s = o->get_component<ScrollRect>(); s && s->enabled())
      p.drag = static_cast<Component*>(s);
  }
  ui.focus(field_for_touch(target));
  pointers_[t.finger_id] = std::move(p);
}

void TouchRouter::moved(const Touch& t, Pointer& p, UiSystem& ui) {
  Component* drag = p.drag.get();
  if (auto* slider = dynamic_cast<Slider*>(drag)) {
    if (slider->usable()) {
      slider->point_at(
          to_canvas(*slider->get_component<RectTransform>(), t.position, ui.screen_size().y));
    }
    return;
  }
  auto* scroll = dynamic_cast<ScrollRect*>(drag);
  if (!scroll) return;
  Vec2 moved = t.delta;
  if (!p.dragging) {
    if (glm::length(t.position - p.start) < kDragThreshold) return;
    p.dragging = true;
    scroll->begin_drag();
    if (Button* b = p.button.get()) b->set_pressed(false);
    p.button = nullptr;
    moved = t.position - p.start;
  }
  const float s = scroll->get_component<RectTransform>()->scale();
  scroll->drag(Vec2{moved.x, -moved.y} / s);
}

void TouchRouter::ended(const Touch& t, Pointer& p, UiSystem& ui) {
  Button* pressed = p.button.get();
  release(p);
  if (pressed && nearest<Button>(ui.hit_test(t.position)) == pressed && pressed->usable()) {
    pressed->on_click.invoke();
  }
}

void TouchRouter::release(Pointer& p) {
  if (Button* b = p.button.get()) b->set_pressed(false);
  if (auto* scroll = dynamic_cast<ScrollRect*>(p.drag.get()); scroll && p.dragging) {
    scroll->end_drag();
  }
  p.button = nullptr;
  p.drag = nullptr;
}

} // namespace zc
