#pragma once
// Scripted input: a JSON-lines file, one timed event a line, applied at the start of the first
// frame whose game time is at or after the event's "t".
//   {"t": 0.5, "touch": "began", "x": 270, "y": 480, "finger": 0}
//   {"t": 1.0, "key": "back"}
//   {"t": 1.2, "key": "page_down"}          any name key_named knows
//   {"t": 1.3, "button": "a"}               a game controller's button
//   {"t": 1.5, "tilt": [0.2, 0, -1]}
//   {"t": 2.0, "tap": "PlayButton"}          first active interface object of that name
//   {"t": 2.5, "tap": "Canvas/Panel/Button"} an object path, as in the scene dump
//   {"t": 3.0, "tap": "AppButton", "index": 1} the second active match, in hierarchy order
//   {"t": 3.0, "text": "Good boy\n"}        typed into the focused text field
//   {"t": 4.0, "app": "back"}                the app goes to the back ("front": comes back)
// Touch positions are window pixels from its top-left corner, as a pointer's are (also in a wide
// window, whose app area lies between side bars). A tap presses at the object's centre and
// releases on the next frame. Text goes in as if typed on the keyboard, so a field's own rules
// (one line, a length limit) apply.
#include "engine/core/result.hpp"
#include "engine/input/input.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zc {

struct ScriptTouch {
  TouchPhase phase;
  Vec2 position;
  int finger;
};
struct ScriptKey {
  std::optional<Key> key; // none: the back key
};
struct ScriptTilt {
  Vec3 g;
};

struct ScriptTap {
  std::string target; // a name, or a path when it contains '/'
  int finger;
  int index = 0; // which of the active matches, from 0 in hierarchy order
};

struct ScriptText {
  std::string utf8;
};

struct ScriptApp {
  bool in_front;
};

struct ScriptEvent {
  double t = 0;
  int line = 0;
  std::variant<ScriptTouch, ScriptKey, ScriptTilt, ScriptTap, ScriptText, ScriptApp> action;
};

// The events in time order, or "line N: what is wrong".
Result<std::vector<ScriptEvent>> parse_input_script(const std::string& text);

class ScriptedInput : public InputSource {
public:
  explicit ScriptedInput(std::vector<ScriptEvent> events);
  void poll(Input& input, const Time& time) override;
  bool finished() const { return next_ == events_.size() && releases_.empty(); }

private:
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  // Taps pressed last poll, released at the next.
  std::vector<std::pair<int, Vec2>> releases_;
};

} // namespace zc
