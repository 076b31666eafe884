#include "app/shell/zorbel_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/shell/manager.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/platform.hpp"
#include "engine/tween/tween_animation.hpp"
#include "engine/ui/controls.hpp"

namespace zc::app {

Handle<ZorbelManager> ZorbelManager::Instance;

namespace {
constexpr int kMainScene = 1;
constexpr int kTargetFrameRate = 300;

void set_active(const Handle<SceneObject>& object, bool active) {
  if (object) object->set_active(active);
}

TweenAnimation* ribbon_tween(const Handle<SceneObject>& ribbon) {
  return ribbon ? ribbon->get_component<TweenAnimation>() : nullptr;
}
} // namespace

void ZorbelManager::describe(Describer<ZorbelManager>& d) {
  d.state("State", &ZorbelManager::State)
      .field("LoadingCanvas", &ZorbelManager::LoadingCanvas)
      .field("RateUsPanel", &ZorbelManager::RateUsPanel)
      .field("SettingsMenu", &ZorbelManager::SettingsMenu)
      .field("CP_Ribbon", &ZorbelManager::CP_Ribbon)
      .field("exitPopUp", &ZorbelManager::exitPopUp)
      .field("tamsel_help", &ZorbelManager::tamsel_help)
      .field("zorbelConfig", &ZorbelManager::zorbelConfig)
      .state("open", &ZorbelManager::open);
  d.operation("SetAppStates", &ZorbelManager::SetAppStates)
      .operation("OpenSettings", &ZorbelManager::OpenSettings)
      .operation("OpenRibbon", &ZorbelManager::OpenRibbon)
      .operation("CloseRibbon", &ZorbelManager::CloseRibbon)
      .operation("MoreGamesButtonSwitch", &ZorbelManager::MoreGamesButtonSwitch)
      .operation("ExitApp", &ZorbelManager::ExitApp)
      .operation("RateUs", &ZorbelManager::RateUs)
      .operation("PrivacyPolicy", &ZorbelManager::PrivacyPolicy)
      .operation("CloseRating", &ZorbelManager::CloseRating);
  d.instance(&ZorbelManager::Instance);
}

void ZorbelManager::awake() {
  if (!claim_instance(Instance, *this)) return;
  runtime().mark_persistent(object());
  set_active(LoadingCanvas, true);
}

void ZorbelManager::start() {
  log::warning("STARTING");
  require<SceneManager>().load_async(kMainScene);
  State = screen::kSplash;
  runtime().time().set_target_frame_rate(kTargetFrameRate);
}

void ZorbelManager::update() {
  if (TakeBackPress()) HandleBackKey();
}

bool ZorbelManager::TakeBackPress() {
  if (!require<Input>().back_key_down()) return false;
  const std::uint64_t frame = runtime().time().frame_count();
  if (back_answered_frame_ == frame) return false;
  back_answered_frame_ = frame;
  return true;
}

void ZorbelManager::HandleBackKey() {
  log::warning("CURRENT STATE: {}", State);
  const std::string state = State;
  if (state == screen::kMenu) {
    set_active(exitPopUp, true);
    State = screen::kExit;
  } else if (state == screen::kExit) {
    set_active(exitPopUp, false);
    State = screen::kMenu;
  } else if (state == screen::kSettings) {
    set_active(SettingsMenu, false);
    State = screen::kMenu;
  } else if (state == screen::kRateUs) {
    set_active(RateUsPanel, false);
    State = rating_return_;
  } else if (state == screen::kHelp) {
    set_active(tamsel_help, false);
    State = screen::kMenu;
  } else if (state == screen::kRibbonOpen) {
    log::info("{}", screen::kRibbonOpen);
    CloseRibbon();
    State = screen::kMenu;
  } else if (const auto closer = closers_.find(state);
             closer != closers_.end() || state == screen::kGallery) {
    if (closer == closers_.end() || !closer->second()) State = screen::kMenu;
  }
}

const ZorbelConfig* app_config() {
  const ZorbelManager* shell = manager<ZorbelManager>();
  return shell ? shell->zorbelConfig.get() : nullptr;
}

void ZorbelManager::SetAppStates(std::string state) {
  // The rating opens from the settings sheet or, as the start prompt, from the main screen.
  if (state == screen::kRateUs && State != screen::kRateUs) {
    rating_return_ = State == screen::kMenu ? screen::kMenu : screen::kSettings;
  }
  State = std::move(state);
  if (State == screen::kSettings || State == screen::kGallery) CloseRibbon();
}

void ZorbelManager::OpenSettings() {
  if (!SettingsMenu) return;
  if (auto* scroll = SettingsMenu->get_component_in_children<ScrollRect>(true)) {
    scroll->set_vertical_normalized_position(1);
  }
}

void ZorbelManager::OpenRibbon() {
  if (auto* tween = ribbon_tween(CP_Ribbon)) tween->restart();
  open = true;
  State = screen::kRibbonOpen;
}

void ZorbelManager::CloseRibbon() {
  if (auto* tween = ribbon_tween(CP_Ribbon)) tween->play_backwards();
  open = false;
}

void ZorbelManager::MoreGamesButtonSwitch() {
  if (open) {
    CloseRibbon();
  } else {
    OpenRibbon();
  }
}

void ZorbelManager::CloseRating() {
  set_active(RateUsPanel, false);
  if (State == screen::kRateUs) State = rating_return_;
}

void ZorbelManager::ExitApp() { require<Platform>().quit(); }

void ZorbelManager::RateUs() {
  set_active(RateUsPanel, false);
  Platform& platform = require<Platform>();
  platform.open_url(platform.store_page_address());
}

void ZorbelManager::PrivacyPolicy() {
  Platform& platform = require<Platform>();
  const std::string& address = platform.settings().privacy_policy_url;
  if (address.empty()) {
    log::warning("no privacy-policy address is configured");
    return;
  }
  platform.open_url(address);
}

} // namespace zc::app
