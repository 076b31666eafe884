#include "app/training/counter_switch.hpp"

#include "engine/core/describer_impl.hpp"

#include "app/shell/pref_keys.hpp"
#include "app/training/session_manager.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/prefs.hpp"

namespace zc::app {

void CounterSwitch::describe(Describer<CounterSwitch>& d) {
  d.field("view", &CounterSwitch::view);
  d.operation("Toggle", &CounterSwitch::Toggle);
}

void CounterSwitch::Toggle() {
  Prefs& prefs = require<Prefs>();
  prefs.set_int(pref::kSessionCounter, prefs.get_int(pref::kSessionCounter, 0) == 1 ? 0 : 1);
  // The settings sheet also shows over the loading screen, before the main scene is up.
  if (SessionManager* sessions = SessionManager::Instance.get()) sessions->read_settings();
  show();
}

void CounterSwitch::show() {
  if (view) view->Show(require<Prefs>().get_int(pref::kSessionCounter, 0) == 1);
}

} // namespace zc::app
