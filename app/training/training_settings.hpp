#pragma once
// The settings sheet's training rows: each switch shows the click option it turns on and off.
#include "app/appearance/state_switch.hpp"
#include "engine/core/reflect.hpp"

namespace zc::app {

class TrainingSettings : public Component {
public:
  Handle<StateSwitch> buttonsSwitch;     // NOLINT(readability-identifier-naming): content's name
  Handle<StateSwitch> tapAnywhereSwitch; // NOLINT(readability-identifier-naming): content's name

  static void describe(Describer<TrainingSettings>& d);

  void ToggleButtons();
  void ToggleTapAnywhere();

protected:
  void on_enable() override;

private:
  void show();
};

} // namespace zc::app
