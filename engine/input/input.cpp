#include "engine/input/input.hpp"

#include <algorithm>
#include <unordered_set>

namespace zc {

void Input::touch_down(int finger, Vec2 position) {
  queue({RawEvent::Kind::down, finger, position});
}
void Input::touch_move(int finger, Vec2 position) {
  queue({RawEvent::Kind::move, finger, position});
}
void Input::touch_up(int finger, Vec2 position) { queue({RawEvent::Kind::up, finger, position}); }
void Input::touch_cancel(int finger) { queue({RawEvent::Kind::cancel, finger, {}}); }

void Input::queue(RawEvent event) {
  if (queue_.size() >= kMaxQueued) {
    if (event.kind == RawEvent::Kind::down || event.kind == RawEvent::Kind::move) return;
    // A release is kept so that no finger stays down, but only one after the finger's last event.
    const auto last = std::find_if(queue_.rbegin(), queue_.rend(),
                                   [&](const RawEvent& e) { return e.finger == event.finger; });
    if (last != queue_.rend() &&
        (last->kind == RawEvent::Kind::up || last->kind == RawEvent::Kind::cancel)) {
      return;
    }
  }
  queue_.push_back(event);
}

Touch* Input::find(int finger) {
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [finger](const Touch& t) { return t.finger_id == finger; });
  return it == touches_.end() ? nullptr : &*it;
}

void Input::on_frame_begin(Runtime& runtime) {
  for (InputSource* source : sources_) source->poll(*this, runtime.time());
  advance_frame();
}

void Input::advance_frame() {
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::stationary;
    t.delta = {0, 0};
  }
  std::unordered_set<int> changed;
  std::deque<RawEvent> later;
  while (!queue_.empty()) {
    RawEvent e = queue_.front();
    queue_.pop_front();
    if (changed.count(e.finger)) {
      later.push_back(e);
      continue;
    }
    Touch* t = find(e.finger);
    switch (e.kind) {
    case RawEvent::Kind::down:
      if (t) {
        t->delta = e.position - t->position;
        t->position = e.position;
        t->phase = TouchPhase::moved;
      } else if (touches_.size() < static_cast<std::size_t>(kMaxFingers)) {
        touches_.push_back({e.finger, TouchPhase::began, e.position, {0, 0}});
      } else {
        continue; // one finger more than a screen reports
      }
      break;
    case RawEvent::Kind::move:
      if (!t) continue; // a finger that is not down does not move
      t->delta = e.position - t->position;
      t->position = e.position;
      t->phase = TouchPhase::moved;
      break;
    case RawEvent::Kind::up:
      if (!t) continue;
      t->delta = e.position - t->position;
      t->position = e.position;
      t->phase = TouchPhase::ended;
      break;
    case RawEvent::Kind::cancel:
      if (!t) continue;
      t->phase = TouchPhase::canceled;
      break;
    }
    changed.insert(e.finger);
  }
  queue_ = std::move(later);
  back_down_ = back_pending_;
  back_pending_ = false;
  front_changed_ = in_front_ != in_front_pending_;
  in_front_ = in_front_pending_;
}

} // namespace zc
