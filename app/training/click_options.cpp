/*
 * Turns stored preferences into ways to click. awake() loads both options, start() passes the tap
 * option on to the clicker, and the setters save changes. Key presses are polled in update(),
 * while taps anywhere are left to APPManager, which is only told whether they count.
 */
#include "app/training/click_options.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/clicker/app_manager.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/screen_state.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/input/input.hpp"
#include "engine/storage/prefs.hpp"

namespace zc::app {

Handle<ClickOptions> ClickOptions::Instance;

void ClickOptions::describe(Describer<ClickOptions>& d) {
  d.state("clickWithButtons", &ClickOptions::clickWithButtons)
      .state("tapAnywhere", &ClickOptions::tapAnywhere);
  d.instance(&ClickOptions::Instance);
}

void ClickOptions::awake() {
  if (!claim_instance(Instance, *this)) return;
  const Prefs& prefs = require<Prefs>();
  // Absent keys give buttons on and tap anywhere off; any number other than 0 reads as on.
  clickWithButtons = prefs.get_int(pref::kClickWithButtons, 1) != 0;
  tapAnywhere = prefs.get_int(pref::kTapAnywhere, 0) != 0;
}

// Passing the value just loaded makes the setter skip the write and only inform the clicker.
void ClickOptions::start() { set_tap_anywhere(tapAnywhere); }

void ClickOptions::set_click_with_buttons(bool on) {
  clickWithButtons = on;
  require<Prefs>().set_int(pref::kClickWithButtons, on ? 1 : 0);
}

void ClickOptions::set_tap_anywhere(bool on) {
  // Compared before the field is assigned, otherwise a change would never be seen and never be
  // stored.
  if (on != tapAnywhere) require<Prefs>().set_int(pref::kTapAnywhere, on ? 1 : 0);
  tapAnywhere = on;
  if (APPManager* clicker = manager<APPManager>()) clicker->set_tap_anywhere(on);
}

void ClickOptions::update() {
  if (!clickWithButtons) return;
  const Input& input = require<Input>();
  if (input.keys_down().empty()) return;
  // Only the main screen clicks: a key under an open panel or gallery would click unseen.
  const ZorbelManager* shell = manager<ZorbelManager>();
  // Without a controller the screen is unknown, so the key does not click.
  if (!shell || shell->State != screen::kMenu) return;
  APPManager* clicker = manager<APPManager>();
  if (!clicker) return;
  // Two keys in one frame are one click, as two fingers landing together are.
  clicker->click();
}

} // namespace zc::app
