#include "app/appearance/small_ui.hpp"

#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/ui_system.hpp"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <sstream>

namespace zc::app {

void PanelSettings::describe(Describer<PanelSettings>& d) {
  d.field("title", &PanelSettings::title).field("icon", &PanelSettings::icon);
}

void PanelSettings::start() {
  if (title) title->set_text(Platform::product_name());
  const ZorbelConfig* config = app_config();
  if (icon && config) icon->sprite = config->app_icon;
}

std::string fps_label(float frames_per_second) {
  // nearbyint follows the current rounding mode, which is round-half-to-even by default.
  std::fesetround(FE_TONEAREST);
  return "FPS: " + std::to_string(static_cast<long long>(std::nearbyint(frames_per_second)));
}

void Fps::describe(Describer<Fps>& d) { d.state("label", &Fps::label).state("count", &Fps::count); }

void Fps::start() { start_routine(sample()); }

Routine Fps::sample() {
  depth_ = 2;
  for (;;) {
    if (time().time_scale() != 1.0f) {
      label = "Pause";
      co_await wait_seconds(0.5);
      continue;
    }
    co_await wait_seconds(0.1);
    count = 1.0f / time().delta();
    label = fps_label(count);
    co_await wait_seconds(0.5);
  }
}

void Fps::on_gui() {
  // Placed in pixels of a 1080-wide screen and scaled with the screen, never below a readable
  // size; white on a dark backing reads over either theme.
  constexpr float kReferenceWidth = 1080;
  constexpr float kFontSize = 24;
  constexpr float kSmallestFont = 16;
  constexpr Color kBacking{0, 0, 0, 0.6f};
  UiSystem& ui = require<UiSystem>();
  const float scale = ui.screen_size().x / kReferenceWidth;
  const float font = std::max(kFontSize * scale, kSmallestFont);
  const float grow = font / kFontSize;
  const ScreenRect rect{600 * scale, 1 * scale, 100 * grow, 25 * grow};
  ui.overlay_label(rect, label, font, kWhite, depth_, kBacking);
}

void ScreenshotsConfig::describe(Describer<ScreenshotsConfig>& d) {
  d.field("titles", &ScreenshotsConfig::titles)
      .field("colors", &ScreenshotsConfig::colors)
      .field("screens", &ScreenshotsConfig::screens);
}

void CompositionValues::describe(Describer<CompositionValues>& d) {
  d.field("config", &CompositionValues::config)
      .field("title", &CompositionValues::title)
      .field("background", &CompositionValues::background)
      .field("shot", &CompositionValues::shot);
  d.operation("OnValuesChanged", &CompositionValues::OnValuesChanged);
}

void CompositionValues::start() { start_routine(OpenScreen()); }

Routine CompositionValues::OpenScreen() {
  // The loading screen goes after a second; each press gets time for its panel to slide in.
  constexpr double kMainScreenUp = 1.5;
  constexpr double kBetweenPresses = 0.6;
  if (!config || shot < 0 || static_cast<std::size_t>(shot) >= config->screens.size()) co_return;
  co_await wait_seconds(kMainScreenUp);
  std::istringstream names(config->screens[static_cast<std::size_t>(shot)]);
  for (std::string name; names >> name;) {
    SceneObject* target = runtime().find(name);
    Button* button = target ? target->get_component<Button>() : nullptr;
    if (!button) {
      log::error("composition: no button '{}' to press for shot {}", name, shot);
      co_return;
    }
    button->on_click.invoke();
    co_await wait_seconds(kBetweenPresses);
  }
}

void CompositionValues::OnValuesChanged() {
  if (!config) return;
  const auto& titles = config->titles;
  if (shot < 0 || static_cast<std::size_t>(shot) >= titles.size()) {
    log::error("composition: shot {} is not one of the {} titles", shot, titles.size());
    return;
  }
  if (title) title->set_text(titles[static_cast<std::size_t>(shot)]);
  const auto& colors = config->colors;
  if (static_cast<std::size_t>(shot) >= colors.size()) {
    log::error("composition: shot {} has no colour ({} colours)", shot, colors.size());
    return;
  }
  if (background) {
    if (auto* image = background->get_component<Image>())
      image->color = colors[static_cast<std::size_t>(shot)];
  }
  require<Prefs>().set_int(pref::kScreens, static_cast<int>(titles.size()));
}

} // namespace zc::app
