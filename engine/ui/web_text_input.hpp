#pragma once
// Text input in the browser: a hidden, focused <textarea> (tools/web/page/text_input.js), so a
// phone opens its on-screen keyboard, whose input events (typed, composed, pasted, deleted text)
// SDL's key events never see. The page queues them; each frame takes them to the focused field.
// While it is focused, SDL's keypress text is held back so nothing arrives twice.
#include "engine/ui/text_focus.hpp"

#include <string_view>

namespace zc {

class WebTextInput : public TextInputHost {
public:
  WebTextInput();
  ~WebTextInput() override;
  WebTextInput(const WebTextInput&) = delete;
  WebTextInput& operator=(const WebTextInput&) = delete;

  void start_text_input() override;
  void stop_text_input() override;
  void poll(UiSystem& ui) override;

  // The page's queue as the page writes it, to the field: each entry a kind letter (i: insert,
  // c: composing text, b: backspace, d: delete, e: enter), its text's length in bytes, ':',
  // the text. Stops at the first malformed entry.
  static void apply(std::string_view queue, UiSystem& ui);
};

} // namespace zc
