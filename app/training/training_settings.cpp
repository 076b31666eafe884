#include "app/training/training_settings.hpp"

#include "engine/core/describer_impl.hpp"

#include "app/shell/manager.hpp"
#include "app/training/click_options.hpp"
#include "engine/core/log.hpp"

namespace zc::app {
namespace {

// The sheet is in the first scene, the options on the main screen: until that is up, the rows
// have nothing to change.
ClickOptions* options() {
  ClickOptions* found = manager<ClickOptions>();
  if (!found) log::warning("no click options: the main screen is not up");
  return found;
}

} // namespace

void TrainingSettings::describe(Describer<TrainingSettings>& d) {
  d.field("buttonsSwitch", &TrainingSettings::buttonsSwitch)
      .field("tapAnywhereSwitch", &TrainingSettings::tapAnywhereSwitch);
  d.operation("ToggleButtons", &TrainingSettings::ToggleButtons)
      .operation("ToggleTapAnywhere", &TrainingSettings::ToggleTapAnywhere);
}

void TrainingSettings::on_enable() { show(); }

void TrainingSettings::ToggleButtons() {
  if (ClickOptions* found = options()) found->set_click_with_buttons(!found->click_with_buttons());
  show();
}

void TrainingSettings::ToggleTapAnywhere() {
  if (ClickOptions* found = options()) found->set_tap_anywhere(!found->tap_anywhere());
  show();
}

void TrainingSettings::show() {
  const ClickOptions* found = manager<ClickOptions>();
  if (!found) return;
  if (buttonsSwitch) buttonsSwitch->Show(found->click_with_buttons());
  if (tapAnywhereSwitch) tapAnywhereSwitch->Show(found->tap_anywhere());
}

} // namespace zc::app
