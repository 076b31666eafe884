#pragma once
// The settings sheet's training rows: each switch shows the click option it turns on and off, the
// slider and its label the click volume.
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

  static void describe(Describer<TrainingSettings>& d);

  void ToggleButtons();
  void ToggleTapAnywhere();
  // The slider moved: its value is the new volume.
  void VolumeChanged();

  // What the label says for a volume step: "Full", "Loud", "-12 dB".
  static std::string volume_text(int volume);

protected:
  void on_enable() override;

private:
  void show();
};

} // namespace zc::app
