#include "engine/ui/web_text_input.hpp"

#include "engine/ui/ui_system.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

extern "C" {
// tools/web/page/text_input.js
void zc_web_text_input_open();
void zc_web_text_input_close();
void zc_web_text_input_start();
void zc_web_text_input_stop();
char* zc_web_text_input_take();
}

namespace zc {

WebTextInput::WebTextInput() { zc_web_text_input_open(); }
WebTextInput::~WebTextInput() { zc_web_text_input_close(); }

void WebTextInput::start_text_input() { zc_web_text_input_start(); }
void WebTextInput::stop_text_input() { zc_web_text_input_stop(); }

std::unique_ptr<TextInputHost> make_text_input() { return std::make_unique<WebTextInput>(); }

void WebTextInput::poll(UiSystem& ui) {
  const std::unique_ptr<char, decltype(&std::free)> queue(zc_web_text_input_take(), &std::free);
  if (queue) apply(queue.get(), ui);
}

void WebTextInput::apply(std::string_view queue, UiSystem& ui) {
  while (queue.size() >= 3) {
    const char kind = queue.front();
    std::size_t length = 0;
    const char* digits = queue.data() + 1;
    const auto [end, error] = std::from_chars(digits, queue.data() + queue.size(), length);
    if (error != std::errc{} || end == queue.data() + queue.size() || *end != ':') return;
    const std::size_t start = static_cast<std::size_t>(end - queue.data()) + 1;
    if (queue.size() - start < length) return;
    const std::string_view text = queue.substr(start, length);
    queue.remove_prefix(start + length);
    switch (kind) {
    case 'i':
      ui.insert_text(text);
      break;
    case 'c':
      // The caret at the composition's end, in code points.
      ui.set_composition(text, static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
                           return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                         })));
      break;
    case 'b':
      ui.key(EditKey::backspace);
      break;
    case 'd':
      ui.key(EditKey::del);
      break;
    case 'e':
      ui.key(EditKey::enter);
      break;
    default:
      return;
    }
  }
}

} // namespace zc
