/*
 * Runs the training rows of the settings sheet. A tap or a slider move changes the value at its
 * owner, then show() reads everything back, so the rows tell what is in force and not what was
 * asked for. The click options and volume belong to the main screen: before that is up, changing
 * them only logs a warning, while the idle times go straight to the preferences and can still be
 * stepped. The two Open methods close the sheet before they show their card.
 */
#include "app/training/training_settings.hpp"

#include "engine/core/describer_impl.hpp"

#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "app/training/click_options.hpp"
#include "app/training/click_volume.hpp"
#include "app/training/dog_book.hpp"
#include "app/training/session_manager.hpp"
#include "app/training/training_log.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/prefs.hpp"

#include <cmath>

namespace zc::app {
namespace {

// The sheet is in the first scene, the options on the main screen: until that is up, the rows
// have nothing to change.
ClickOptions* options() {
  ClickOptions* found = manager<ClickOptions>();
  if (!found) log::warning("no click options: the main screen is not up");
  return found;
}

ClickVolume* volume() {
  ClickVolume* found = manager<ClickVolume>();
  if (!found) log::warning("no click volume: the main screen is not up");
  return found;
}

// The training cards are on the main screen, under the sheet: it closes first, as for help.
bool close_sheet_for(const char* card) {
  ZorbelManager* shell = manager<ZorbelManager>();
  // The session manager stands for the whole main screen here. It is checked before anything is
  // changed, so on failure the sheet stays open. A missing shell is no failure: the caller still
  // opens its card.
  if (!SessionManager::Instance) {
    log::warning("no {}: the main screen is not up", card);
    return false;
  }
  if (shell) {
    if (shell->SettingsMenu) shell->SettingsMenu->set_active(false);
    shell->SetAppStates(screen::kMenu);
  }
  return true;
}

} // namespace

void TrainingSettings::describe(Describer<TrainingSettings>& d) {
  d.field("buttonsSwitch", &TrainingSettings::buttonsSwitch)
      .field("tapAnywhereSwitch", &TrainingSettings::tapAnywhereSwitch)
      .field("volumeSlider", &TrainingSettings::volumeSlider)
      .field("volumeValue", &TrainingSettings::volumeValue)
      .field("startAfterValue", &TrainingSettings::startAfterValue)
      .field("endAfterValue", &TrainingSettings::endAfterValue)
      .field("dogValue", &TrainingSettings::dogValue);
  d.operation("ToggleButtons", &TrainingSettings::ToggleButtons)
      .operation("ToggleTapAnywhere", &TrainingSettings::ToggleTapAnywhere)
      .operation("VolumeChanged", &TrainingSettings::VolumeChanged)
      .operation("StepStartAfter", &TrainingSettings::StepStartAfter)
      .operation("StepEndAfter", &TrainingSettings::StepEndAfter)
      .operation("OpenDogs", &TrainingSettings::OpenDogs)
      .operation("OpenLog", &TrainingSettings::OpenLog);
}

// The values may have changed while the sheet was hidden, so each enabling reads them again.
void TrainingSettings::on_enable() { show(); }

void TrainingSettings::ToggleButtons() {
  // The new state is the opposite of the stored option, not of what the switch displays; show()
  // then brings the switch in line.
  if (ClickOptions* found = options()) found->set_click_with_buttons(!found->click_with_buttons());
  show();
}

void TrainingSettings::ToggleTapAnywhere() {
  if (ClickOptions* found = options()) found->set_tap_anywhere(!found->tap_anywhere());
  show();
}

void TrainingSettings::VolumeChanged() {
  if (!volumeSlider) return;
  if (ClickVolume* found = volume()) {
    // Volumes are whole steps, so the slider is rounded to the nearest: -11.6 is passed on as -12.
    // show() then moves the slider to the volume in force, and the call this sets off finds
    // nothing left to change.
    found->set_volume(static_cast<int>(std::lround(volumeSlider->value())));
  }
  show();
}

void TrainingSettings::StepStartAfter() { step_idle(pref::kSessionStartAfter); }

void TrainingSettings::StepEndAfter() { step_idle(pref::kSessionEndAfter); }

void TrainingSettings::step_idle(const char* key) {
  Prefs& prefs = require<Prefs>();
  // The preference is written before read_settings(), so that a running session manager can take
  // up the new time at once. Without one the stored value is enough, as the label is read from the
  // preferences too.
  prefs.set_int(key, SessionManager::next_idle_step(SessionManager::idle_seconds(prefs, key)));
  // The sheet also shows over the loading screen, before the main scene is up.
  if (SessionManager* sessions = SessionManager::Instance.get()) sessions->read_settings();
  show();
}

void TrainingSettings::OpenDogs() {
  if (!close_sheet_for("dogs")) return;
  if (DogBook* dogs = DogBook::Instance.get()) dogs->ShowCard();
}

void TrainingSettings::OpenLog() {
  if (!close_sheet_for("training log")) return;
  if (TrainingLog* log = TrainingLog::Instance.get()) log->ShowCard();
}

std::string TrainingSettings::idle_text(int seconds) {
  // The division drops a part minute: 30 gives "30 s" and 120 "2 min", but 90 would read "1 min".
  // The idle steps from a minute up therefore have to be whole minutes.
  return seconds < 60 ? std::to_string(seconds) + " s" : std::to_string(seconds / 60) + " min";
}

std::string TrainingSettings::volume_text(int volume) {
  // Loud lies above full on the scale, so it is tested first, and anything beyond it also reads
  // "Loud". The minus sign of the lower steps comes from the number itself.
  if (volume >= ClickVolume::kLoud) return "Loud";
  if (volume == ClickVolume::kFull) return "Full";
  return std::to_string(volume) + " dB";
}

void TrainingSettings::show() {
  const Prefs& prefs = require<Prefs>();
  // With no session manager the label keeps its text; "None" is for a manager that has no store
  // yet or no matching dog.
  if (const SessionManager* sessions = SessionManager::Instance.get(); sessions && dogValue) {
    const Dog* dog = sessions->store() ? sessions->store()->dog(sessions->current_dog()) : nullptr;
    dogValue->set_text(dog ? dog->name : "None");
  }
  if (startAfterValue) {
    startAfterValue->set_text(
        idle_text(SessionManager::idle_seconds(prefs, pref::kSessionStartAfter)));
  }
  if (endAfterValue) {
    endAfterValue->set_text(idle_text(SessionManager::idle_seconds(prefs, pref::kSessionEndAfter)));
  }
  // The managers are looked up directly, not through options() and volume(), since showing the
  // sheet before the main screen is up is normal and should log no warning.
  if (const ClickOptions* found = manager<ClickOptions>()) {
    if (buttonsSwitch) buttonsSwitch->Show(found->click_with_buttons());
    if (tapAnywhereSwitch) tapAnywhereSwitch->Show(found->tap_anywhere());
  }
  if (const ClickVolume* found = manager<ClickVolume>()) {
    // Setting the slider to the stored volume calls back here with no change.
    if (volumeSlider) volumeSlider->set_value(static_cast<float>(found->volume()));
    if (volumeValue) volumeValue->set_text(volume_text(found->volume()));
  }
}

} // namespace zc::app
