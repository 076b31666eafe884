#pragma once
// Which text field has the keyboard. Focus moves on a touch (to the field at or above it, or to
// none) or when a field asks; the platform's text input starts with the first focused field and
// stops when none is left, and typed text goes to the focused field.
#include "engine/core/handle.hpp"
#include "engine/ui/controls.hpp"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zc {

class UiSystem;
struct UiCanvas;

// The platform's text input (on phones, the on-screen keyboard).
class TextInputHost {
public:
  virtual ~TextInputHost() = default;
  virtual void start_text_input() = 0;
  virtual void stop_text_input() = 0;
  // Once a frame, before the window's events: text the host gathered itself since the last
  // frame, to the focused field. SDL's own comes as its events instead.
  virtual void poll(UiSystem& ui) { (void)ui; }
  // Each frame the interface is drawn: where a touch would focus a text field, in the
  // drawable's pixels. A host whose keyboard opens only for a focus inside the touch's own
  // handler (a phone's browser) focuses it there, ahead of the frame that routes the touch.
  // Only a host that says so is given them (working them out walks the whole screen).
  virtual bool takes_focus_areas() const { return false; }
  virtual void set_focus_areas(std::span<const ScreenRect> areas) { (void)areas; }
};

// This platform's: SDL's on desktops, a hidden text area in the browser.
std::unique_ptr<TextInputHost> make_text_input();

// The field a touch that lands on `target` focuses: the nearest enabled one at or above it, when
// usable; null for none.
InputField* field_for_touch(SceneObject* target);

class TextFocus {
public:
  void set_host(TextInputHost* host) { host_ = host; }

  InputField* field() const { return focused_.get(); }
  // Null takes focus away; the field that loses it ends its edit.
  void focus(InputField* field);

  void insert_text(std::string_view utf8);
  void replace(std::size_t from, std::size_t to, std::string_view utf8);
  void set_caret(std::size_t code_point);
  void set_composition(std::string_view utf8, int cursor);
  void key(EditKey k);

  // The screen as drawn, to the host: see TextInputHost::set_focus_areas. `offset` moves screen
  // pixels to the drawable's.
  void publish_focus_areas(const std::vector<UiCanvas>& canvases, Vec2 offset);

private:
  Handle<InputField> focused_;
  TextInputHost* host_ = nullptr;
  std::vector<ScreenRect> areas_; // as the host has them
  std::vector<ScreenRect> gathered_;
};

} // namespace zc
