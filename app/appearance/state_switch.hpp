#pragma once
// The switch beside a settings caption: its image shows the `on` or the `off` picture.
#include "engine/core/describer_impl.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

class StateSwitch : public Component {
public:
  Asset<Sprite> on;
  Asset<Sprite> off;

  static void describe(Describer<StateSwitch>& d) {
    d.field("on", &StateSwitch::on).field("off", &StateSwitch::off);
    d.operation("Show", &StateSwitch::Show);
  }

  void Show(bool is_on) {
    if (auto* image = get_component<Image>()) image->sprite = is_on ? on : off;
  }
};

} // namespace zc::app
