#include "app/appearance/themed.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/controls.hpp"

namespace zc::app {

void Themed::describe(Describer<Themed>& d) {
  d.field("light", &Themed::light)
      .field("dark", &Themed::dark)
      .field("lightSprite", &Themed::lightSprite)
      .field("darkSprite", &Themed::darkSprite)
      .field("lightPressed", &Themed::lightPressed)
      .field("darkPressed", &Themed::darkPressed);
  d.operation("Apply", &Themed::Apply);
}

bool Themed::current_is_dark(Runtime& runtime) {
  if (const DarkMode* theme = manager<DarkMode>()) return theme->dark;
  const Prefs* prefs = runtime.service<Prefs>();
  return prefs && pref::stored_dark(*prefs);
}

void Themed::on_enable() { Apply(current_is_dark(runtime())); }

void Themed::Apply(bool to_dark) {
  if (auto* graphic = get_component<Graphic>()) graphic->color = to_dark ? dark : light;
  const Color& pressed = to_dark ? darkPressed : lightPressed;
  if (auto* button = get_component<Button>(); button && pressed.a > 0) {
    button->pressed_color = pressed;
    button->refresh_tint();
  }
  const Asset<Sprite>& sprite = to_dark ? darkSprite : lightSprite;
  if (!sprite) return;
  if (auto* image = get_component<Image>()) image->sprite = sprite;
}

} // namespace zc::app
