#pragma once
// The settings switch of the session counter: shows whether the counter is on, and flips it.
#include "app/appearance/state_switch.hpp"
#include "engine/core/reflect.hpp"

namespace zc::app {

class CounterSwitch : public Component {
public:
  Handle<StateSwitch> view;

  static void describe(Describer<CounterSwitch>& d);

  void Toggle();

protected:
  void on_enable() override { show(); }

private:
  void show();
};

} // namespace zc::app
