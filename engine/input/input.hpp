#pragma once
// Touches, the back key, other keys and controller buttons, and the accelerometer, as seen by one
// frame. Positions are pixels of the screen the app is laid out in (all of the window, or its
// centred 9:16 area in a wide one) with the origin at its top-left corner, x to the right, y
// downwards; sources that have window pixels map them with from_window.
#include "engine/core/math.hpp"
#include "engine/core/runtime.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

enum class TouchPhase { began, moved, stationary, ended, canceled };

struct Touch {
  int finger_id = 0;
  TouchPhase phase = TouchPhase::began;
  Vec2 position{0, 0};
  // Movement since the previous frame.
  Vec2 delta{0, 0};
};

// Keys of a keyboard or a remote and a game controller's face buttons, by what they are, so that a
// presentation remote's Page Down and a controller's A arrive alike. The back key stays apart.
enum class Key {
  space,
  enter,
  page_down,
  page_up,
  volume_up,
  volume_down,
  media_play_pause,
  left,
  right,
  up,
  down,
  button_a,
  button_b,
  button_x,
  button_y,
};

// The names scripts use: a key ("space", "page_down", "media_play_pause"...) and a controller's
// button ("a", "b", "x", "y"); nothing for another name.
std::optional<Key> key_named(std::string_view name);
std::optional<Key> controller_button_named(std::string_view name);

class Input;

// Feeds raw events into the input state at the start of each frame (the platform's event queue,
// a script of timed events).
class InputSource {
public:
  virtual ~InputSource() = default;
  virtual void poll(Input& input, const Time& time) = 0;
};

// Fingers down at once, as many as a phone screen reports; more are ignored.
constexpr int kMaxFingers = 10;

class Input : public RuntimeService {
public:
  // Raw events waiting for their frame. A flood beyond this (far more than a finger can make
  // between two frames) drops further presses and moves, so memory stays bounded.
  static constexpr std::size_t kMaxQueued = 1024;

  // Raw events; they take effect at the start of the next frame, one phase change per finger and
  // frame, so a touch that begins and ends between two frames is still seen beginning.
  void touch_down(int finger, Vec2 position);
  void touch_move(int finger, Vec2 position);
  void touch_up(int finger, Vec2 position);
  void touch_cancel(int finger);
  void press_back() { back_pending_ = true; }
  // Held keys do not repeat here: one press, one event.
  void press_key(Key key);
  void set_acceleration(Vec3 g) { acceleration_ = g; }
  // The app went to the back (hidden, minimised, another app in front) or came to the front.
  void set_in_front(bool in_front) { in_front_pending_ = in_front; }

  // A source that lives elsewhere (the window), or one that input keeps (a script).
  void add_source(InputSource& source) { sources_.push_back(&source); }
  void add_source(std::unique_ptr<InputSource> source) {
    sources_.push_back(source.get());
    owned_sources_.push_back(std::move(source));
  }

  // How window pixels (the drawable's, from its top-left) become screen positions. Installed by
  // whoever knows where the screen lies in the window; without one they are the same.
  using WindowMapping = std::function<Vec2(Vec2 window_pixels)>;
  void set_window_mapping(WindowMapping mapping) { window_mapping_ = std::move(mapping); }
  Vec2 from_window(Vec2 window_pixels) const {
    return window_mapping_ ? window_mapping_(window_pixels) : window_pixels;
  }

  // Finds where an on-screen object named in a script is (screen positions): match number `index`
  // (from 0) in hierarchy order. The interface toolkit installs it, so that input does not depend
  // on the toolkit.
  using TargetResolver =
      std::function<std::optional<Vec2>(const std::string& name_or_path, int index)>;
  void set_target_resolver(TargetResolver resolver) { resolver_ = std::move(resolver); }
  std::optional<Vec2> resolve_target(const std::string& name_or_path, int index = 0) const {
    return resolver_ ? resolver_(name_or_path, index) : std::nullopt;
  }

  // Where typed text goes (the focused text field), installed by the interface toolkit as the
  // resolver is; it returns false when nothing takes text.
  using TextSink = std::function<bool(std::string_view utf8)>;
  void set_text_sink(TextSink sink) { text_sink_ = std::move(sink); }
  // Text as if typed on the keyboard; false when no field has the focus.
  bool type_text(std::string_view utf8) const { return text_sink_ && text_sink_(utf8); }

  // This frame's state.
  int touch_count() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int index) const { return touches_.at(static_cast<std::size_t>(index)); }
  const std::vector<Touch>& touches() const { return touches_; }
  bool back_key_down() const { return back_down_; }
  // Whether the app is in front this frame, and whether that changed at the start of this frame.
  bool in_front() const { return in_front_; }
  bool front_changed() const { return front_changed_; }
  // Keys pressed since the previous frame, in the order they went down.
  const std::vector<Key>& keys_down() const { return keys_down_; }
  // In g; at rest on a table (0, 0, -1).
  Vec3 acceleration() const { return acceleration_; }

  void on_frame_begin(Runtime& runtime) override;
  // Applies queued events and advances phases; on_frame_begin calls it after polling the sources.
  void advance_frame();

private:
  struct RawEvent {
    enum class Kind { down, move, up, cancel } kind;
    int finger;
    Vec2 position;
  };
  Touch* find(int finger);
  void queue(RawEvent event);

  std::vector<InputSource*> sources_;
  std::vector<std::unique_ptr<InputSource>> owned_sources_;
  WindowMapping window_mapping_;
  TargetResolver resolver_;
  TextSink text_sink_;
  std::deque<RawEvent> queue_;
  std::vector<Touch> touches_;
  bool back_pending_ = false;
  std::vector<Key> keys_pending_;
  std::vector<Key> keys_down_;
  bool back_down_ = false;
  bool in_front_pending_ = true;
  bool in_front_ = true;
  bool front_changed_ = false;
  Vec3 acceleration_{0, 0, -1};
};

} // namespace zc
