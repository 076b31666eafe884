#include "app/feedback/share.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"
#include "engine/telemetry/telemetry.hpp"

namespace zc::app {

void Share::describe(Describer<Share>& d) { d.operation("ShareButton", &Share::ShareButton); }

void Share::ShareButton() { start_routine(TakeSSAndShare()); }

Routine Share::TakeSSAndShare() {
  co_await end_of_frame();
  std::string text;
  if (const ZorbelConfig* config = app_config()) {
    text = config->share_text_link;
  } else {
    log::warning("Share: no configuration to take the share text from");
  }
  Platform& platform = require<Platform>();
  // The sheet the desktop draws in place of the system's follows the app's theme.
  const DarkMode* theme = manager<DarkMode>();
  platform.set_dark_appearance(theme && theme->dark);
  platform.share(Platform::product_name(), std::move(text));
  // Whatever the user then does with the sheet.
  require<Telemetry>().record("ShareButton", {{"Share", "share"}});
}

} // namespace zc::app
