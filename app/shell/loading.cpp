#include "app/shell/loading.hpp"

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
  if (icon && ZorbelManager::Instance && ZorbelManager::Instance->zorbelConfig) {
    if (auto* image = icon->get_component<Image>()) {
      image->sprite = ZorbelManager::Instance->zorbelConfig->app_icon;
    }
  }
  start_routine(hand_over());
  const bool dark = require<Prefs>().get_int("DARK", 0) == 1;
  if (bg) bg->color = dark ? kBlack : bgColor;
}

void Loading::update() {
  currentTime += std::fmod(time().delta(), 60.0f);
  if (slide) slide->set_value(currentTime);
}

Routine Loading::hand_over() {
  co_await wait_seconds(kHandOverSeconds);
  if (ZorbelManager::Instance) {
    ZorbelManager::Instance->State = screen::kMenu;
  } else {
    log::error("Loading: no app controller to hand over to");
  }
  if (SceneObject* canvas = object().parent()) canvas->set_active(false);
}

} // namespace zc::app
