#pragma once
// Which text field has the keyboard. Focus moves on a touch (to the field at or above it, or to
// none) or when a field asks; the platform's text input starts with the first focused field and
// stops when none is left, and typed text goes to the focused field.
#include "engine/core/handle.hpp"
#include "engine/ui/controls.hpp"

#include <memory>
#include <string_view>

namespace zc {

class UiSystem;

// The platform's text input (on phones, the on-screen keyboard).
class TextInputHost {
public:
  virtual ~TextInputHost() = default;
  virtual void start_text_input() = 0;
  virtual void stop_text_input() = 0;
  // Once a frame, before the window's events: text the host gathered itself since the last
  // frame, to the focused field. SDL's own comes as its events instead.
  virtual void poll(UiSystem& ui) { (void)ui; }
};

// This platform's: SDL's on desktops, a hidden text area in the browser.
std::unique_ptr<TextInputHost> make_text_input();

class TextFocus {
public:
  void set_host(TextInputHost* host) { host_ = host; }

  InputField* field() const { return focused_.get(); }
  // Null takes focus away; the field that loses it ends its edit.
  void focus(InputField* field);

  void insert_text(std::string_view utf8);
  void set_composition(std::string_view utf8, int cursor);
  void key(EditKey k);

private:
  Handle<InputField> focused_;
  TextInputHost* host_ = nullptr;
};

} // namespace zc
