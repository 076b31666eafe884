#pragma once
// The switch beside a settings caption: its image shows the `on` or the `off` picture.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

class StateSwitch : public Component {
public:
  Asset<Sprite> on;
  Asset<Sprite> off;

  static void describe(Describer<StateSwitch>& d);

  void Show(bool is_on);
};

} // namespace zc::app
