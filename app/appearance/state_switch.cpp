/*
 * Swaps the sprite of the image on the same object; on an object without an image, Show() does
 * nothing.
 */
#include "app/appearance/state_switch.hpp"

#include "engine/core/describer_impl.hpp"

namespace zc::app {

void StateSwitch::describe(Describer<StateSwitch>& d) {
  d.field("on", &StateSwitch::on).field("off", &StateSwitch::off);
  d.operation("Show", &StateSwitch::Show);
}

void StateSwitch::Show(bool is_on) {
  if (auto* image = get_component<Image>()) image->sprite = is_on ? on : off;
}

} // namespace zc::app
