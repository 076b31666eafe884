#include "engine/ui/web_text_input.hpp"

#include "engine/ui/ui_system.hpp"
#include "engine/ui/utf8.hpp"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>

extern "C" {
// tools/web/page/text_input.js
void zc_web_text_input_open();
void zc_web_text_input_close();
void zc_web_text_input_start();
void zc_web_text_input_stop();
int zc_web_text_input_sync(const char* text, int caret);
void zc_web_text_input_areas(const float* data, int count);
char* zc_web_text_input_take();
}

namespace zc {
namespace {

// A decimal number ended by `end` at the front of `s`, taken off it.
std::optional<std::size_t> take_number(std::string_view& s, char end) {
  std::size_t n = 0;
  const auto [at, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc{} || at == s.data() + s.size() || *at != end) return std::nullopt;
  s.remove_prefix(static_cast<std::size_t>(at - s.data()) + 1);
  return n;
}

} // namespace

WebTextInput::WebTextInput() { zc_web_text_input_open(); }
WebTextInput::~WebTextInput() { zc_web_text_input_close(); }

void WebTextInput::start_text_input() {
  synced_caret_ = std::string::npos;
  zc_web_text_input_start();
}

void WebTextInput::stop_text_input() { zc_web_text_input_stop(); }

std::unique_ptr<TextInputHost> make_text_input() { return std::make_unique<WebTextInput>(); }

void WebTextInput::poll(UiSystem& ui) {
  {
    const std::unique_ptr<char, decltype(&std::free)> queue(zc_web_text_input_take(), &std::free);
    if (queue) apply(queue.get(), ui);
  }
  // After the page's changes: what is left to hand back is the app's own (SDL's keys, a field
  // filled or cut to its limit).
  const InputField* field = ui.focused_field();
  if (!field || (field->text() == synced_text_ && field->caret() == synced_caret_)) return;
  if (zc_web_text_input_sync(field->text().c_str(), static_cast<int>(field->caret())) != 0) {
    synced_text_ = field->text();
    synced_caret_ = field->caret();
  }
}

void WebTextInput::set_focus_areas(std::span<const ScreenRect> areas) {
  areas_.clear();
  for (const ScreenRect& r : areas) areas_.insert(areas_.end(), {r.x, r.y, r.width, r.height});
  zc_web_text_input_areas(areas_.data(), static_cast<int>(areas.size()));
}

void WebTextInput::apply(std::string_view queue, UiSystem& ui) {
  while (queue.size() >= 3) {
    const char kind = queue.front();
    queue.remove_prefix(1);
    const auto length = take_number(queue, ':');
    if (!length || queue.size() < *length) return;
    std::string_view payload = queue.substr(0, *length);
    queue.remove_prefix(*length);
    switch (kind) {
    case 'r': {
      const auto from = take_number(payload, ',');
      const auto to = from ? take_number(payload, ',') : std::nullopt;
      if (!to) return;
      ui.replace(*from, *to, payload);
      break;
    }
    case 'm': {
      std::size_t caret = 0;
      const auto [end, error] =
          std::from_chars(payload.data(), payload.data() + payload.size(), caret);
      if (error != std::errc{} || end != payload.data() + payload.size()) return;
      ui.set_caret(caret);
      break;
    }
    case 'c':
      // The caret at the composition's end, in code points.
      ui.set_composition(payload, static_cast<int>(utf8::count(payload)));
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
