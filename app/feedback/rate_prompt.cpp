#include "app/feedback/rate_prompt.hpp"

#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/screen_state.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/prefs.hpp"

#include <limits>

namespace zc::app {

namespace {
bool on_main_screen() {
  const ZorbelManager* shell = manager<ZorbelManager>();
  return shell && shell->State == screen::kMenu;
}
} // namespace

void RatePrompt::describe(Describer<RatePrompt>& d) {
  d.field("firstPrompt", &RatePrompt::firstPrompt)
      .field("promptEvery", &RatePrompt::promptEvery)
      .field("delay", &RatePrompt::delay)
      .field("onPrompt", &RatePrompt::onPrompt);
}

bool RatePrompt::due(int start, int first, int every) {
  if (start == first) return true;
  return every > 0 && start > first && (start - first) % every == 0;
}

void RatePrompt::start() {
  Prefs& prefs = require<Prefs>();
  int starts = prefs.get_int(pref::kStartCount, 0);
  if (starts < std::numeric_limits<int>::max()) ++starts;
  prefs.set_int(pref::kStartCount, starts);
  if (!prefs.has_key(pref::kUserRated) && due(starts, firstPrompt, promptEvery))
    start_routine(offer());
}

Routine RatePrompt::offer() {
  // After the loading screen handed over, and only while nothing else is open.
  co_await wait_until(on_main_screen);
  co_await wait_seconds(delay);
  co_await wait_until(on_main_screen);
  if (require<Prefs>().has_key(pref::kUserRated)) co_return;
  onPrompt.invoke();
}

} // namespace zc::app
