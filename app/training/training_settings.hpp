#pragma once
// The settings sheet's training rows: each switch shows the click option it turns on and off, the
// slider and its label the click volume, the idle rows the session times they step through.
#include "app/appearance/state_switch.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"

#include <string>

namespace zc::app {

class TrainingSettings : public Component {
public:
  Handle<StateSwitch> buttonsSwitch;     // NOLINT(readability-identifier-naming): content's name
  Handle<StateSwitch> tapAnywhereSwitch; // NOLINT(readability-identifier-naming): content's name
  Handle<Slider> volumeSlider;           // NOLINT(readability-identifier-naming): content's name
  Handle<Text> volumeValue;              // NOLINT(readability-identifier-naming): content's name
  Handle<Text> startAfterValue;          // NOLINT(readability-identifier-naming): content's name
  Handle<Text> endAfterValue;            // NOLINT(readability-identifier-naming): content's name
  Handle<Text> dogValue;                 // NOLINT(readability-identifier-naming): content's name

  static void describe(Describer<TrainingSettings>& d);

  void ToggleButtons();
  void ToggleTapAnywhere();
  // The slider moved: its value is the new volume.
  void VolumeChanged();
  // Each tap takes the next idle time (30 s to 5 min, then round again).
  void StepStartAfter();
  void StepEndAfter();
  // Closes the sheet and opens the dogs card over the main screen.
  void OpenDogs();
  // The same for the training log.
  void OpenLog();

  // What the label says for a volume step: "Full", "Loud", "-12 dB".
  static std::string volume_text(int volume);
  // What an idle row says: "30 s", "2 min".
  static std::string idle_text(int seconds);

protected:
  void on_enable() override;

private:
  void show();
  void step_idle(const char* key);
};

} // namespace zc::app
