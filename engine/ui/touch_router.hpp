#pragma once
// Touches to controls. A touch that begins goes to the raycast target under it: the nearest
// usable Button at or above it is pressed and clicks when the touch ends over that same button;
// the nearer of a slider and a scroll view takes the drag (a scroll view only once the finger
// moved far enough, which also cancels the press); a text field at or above it takes focus.
#include "engine/core/handle.hpp"
#include "engine/input/input.hpp"

#include <map>

namespace zc {

class Button;
class UiSystem;

class TouchRouter {
public:
  // This frame's touches; `ui` answers hit tests and takes focus changes.
  void route(const Input& input, UiSystem& ui);

private:
  struct Pointer {
    Handle<SceneObject> target;
    Handle<Button> button;
    Handle<Component> drag; // a ScrollRect or a Slider
    Vec2 start{0, 0};
    bool dragging = false;
  };
  void began(const Touch& t, UiSystem& ui);
  void moved(const Touch& t, Pointer& p, UiSystem& ui);
  void ended(const Touch& t, Pointer& p, UiSystem& ui);
  static void release(Pointer& p);

  std::map<int, Pointer> pointers_;
};

} // namespace zc
