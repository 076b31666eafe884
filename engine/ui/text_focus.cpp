#include "engine/ui/text_focus.hpp"

namespace zc {

void TextFocus::focus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_ = field;
  if (old) {
    old->focused_ = false;
    old->composition_.clear();
    old->refresh();
    old->on_end_edit.invoke();
  }
  if (field) {
    field->focused_ = true;
    field->caret_byte_ = field->text_.size();
    field->refresh();
  }
  if (host_ && !old && field) host_->start_text_input();
  if (host_ && old && !field) host_->stop_text_input();
}

void TextFocus::insert_text(std::string_view utf8) {
  if (InputField* f = focused_.get()) f->insert_text(utf8);
}

void TextFocus::set_composition(std::string_view utf8, int cursor) {
  if (InputField* f = focused_.get()) f->set_composition(utf8, cursor);
}

void TextFocus::key(EditKey k) {
  if (InputField* f = focused_.get()) f->key(k);
}

} // namespace zc
