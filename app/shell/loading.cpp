#include "app/shell/loading.hpp"

#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"

#include <cmath>

namespace zc::app {

namespace {
constexpr double kHandOverSeconds = 1;
} // namespace

void Loading::describe(Describer<Loading>& d) {
  d.field("slide", &Loading::slide)
      .field("title", &Loading::title)
      .field("icon", &Loading::icon)
      .field("bgColor", &Loading::bgColor)
      .field("bg", &Loading::bg)
      .state("currentTime", &Loading::currentTime);
}

void Loading::start() {
  if (title) title->set_text(Platform::product_name());
  if (const ZorbelConfig* config = app_config(); icon && config) {
    if (auto* image = icon->get_component<Image>()) image->sprite = config->app_icon;
  }
  start_routine(hand_over());
  const bool dark = pref::stored_dark(require<Prefs>());
  if (bg) bg->color = dark ? kBlack : bgColor;
}

void Loading::update() {
  currentTime += std::fmod(time().delta(), 60.0f);
  if (slide) slide->set_value(currentTime);
}

Routine Loading::hand_over() {
  co_await wait_seconds(kHandOverSeconds);
  if (ZorbelManager* shell = manager<ZorbelManager>()) {
    shell->State = screen::kMenu;
  } else {
    log::error("Loading: no app controller to hand over to");
  }
  if (SceneObject* canvas = object().parent()) canvas->set_active(false);
}

} // namespace zc::app
