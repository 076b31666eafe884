#pragma once
// Text input in the browser: a hidden, focused <textarea> (tools/web/page/text_input.js), so a
// phone opens its on-screen keyboard, whose input events (typed, composed, pasted, replaced,
// deleted text, caret moves) SDL's key events never see. The textarea mirrors the focused
// field's text and caret; the page queues how it changed, each frame takes that to the field and
// hands the field's text and caret back when the app changed them itself. While it is focused,
// SDL's keypress text and editing keys are held back so nothing arrives twice.
#include "engine/ui/text_focus.hpp"

#include <string>
#include <string_view>
#include <vector>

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
  bool takes_focus_areas() const override { return true; }
  void set_focus_areas(std::span<const ScreenRect> areas) override;

  // The page's queue as the page writes it, to the field: each entry a kind letter, its
  // payload's length in bytes, ':', the payload. r: "from,to,text", code points [from, to)
  // replaced by the text; m: the caret's code point; c: the composing text, caret at its end;
  // e: enter. Stops at the first malformed entry.
  static void apply(std::string_view queue, UiSystem& ui);

private:
  // The field's text and caret as the page last took them; npos for none yet.
  std::string synced_text_;
  std::size_t synced_caret_ = std::string::npos;
  std::vector<float> areas_;
};

} // namespace zc
