#include "engine/input/input.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace zc {
namespace {

constexpr std::array kKeyNames{
    std::pair{"space", Key::space},
    std::pair{"enter", Key::enter},
    std::pair{"page_down", Key::page_down},
    std::pair{"page_up", Key::page_up},
    std::pair{"volume_up", Key::volume_up},
    std::pair{"volume_down", Key::volume_down},
    std::pair{"media_play_pause", Key::media_play_pause},
    std::pair{"left", Key::left},
    std::pair{"right", Key::right},
    std::pair{"up", Key::up},
    std::pair{"down", Key::down},
};
constexpr std::array kButtonNames{
    std::pair{"a", Key::button_a},
    std::pair{"b", Key::button_b},
    std::pair{"x", Key::button_x},
    std::pair{"y", Key::button_y},
};

template <std::size_t N>
std::optional<Key> named(const std::array<std::pair<const char*, Key>, N>& names,
                         std::string_view name) {
  for (const auto& [text, key] : names) {
    if (name == text) return key;
  }
  return std::nullopt;
}

} // namespace

std::optional<Key> key_named(std::string_view name) { return named(kKeyNames, name); }
std::optional<Key> controller_button_named(std::string_view name) {
  return named(kButtonNames, name);
}

void Input::press_key(Key key) {
  if (keys_pending_.size() < kMaxQueued) keys_pending_.push_back(key);
}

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
  keys_down_.swap(keys_pending_);
  keys_pending_.clear();
}

} // namespace zc
