#include "app/register.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/appearance/small_ui.hpp"
#include "app/appearance/state_switch.hpp"
#include "app/appearance/themed.hpp"
#include "app/audio/audio_manager.hpp"
#include "app/clicker/app_manager.hpp"
#include "app/clicker/smooth_touch_rotate.hpp"
#include "app/cross_promotion/cross_promo_populate.hpp"
#include "app/cross_promotion/crosspromotion.hpp"
#include "app/feedback/rate_prompt.hpp"
#include "app/feedback/rate_us.hpp"
#include "app/feedback/share.hpp"
#include "app/gallery/gallery.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/gallery/scroll_to_selected.hpp"
#include "app/online/analytics_manager.hpp"
#include "app/online/time_manager.hpp"
#include "app/online/track.hpp"
#include "app/shell/config.hpp"
#include "app/shell/configured_link.hpp"
#include "app/shell/loading.hpp"
#include "app/shell/pop_message.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "app/training/click_options.hpp"
#include "app/training/click_volume.hpp"
#include "app/training/counter_switch.hpp"
#include "app/training/dog_book.hpp"
#include "app/training/session_manager.hpp"
#include "app/training/training_card.hpp"
#include "app/training/training_log.hpp"
#include "app/training/training_settings.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/workers.hpp"
#include "engine/input/input.hpp"
#include "engine/net/mail_service.hpp"
#include "engine/net/web_service.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/picture_decoder.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "engine/ui/ui_system.hpp"

namespace zc::app {

void register_components() {
  register_component<ZorbelManager>("ZorbelManager");
  register_component<Loading>("Loading");
  register_component<PopMessage>("PopMessage");
  register_component<ConfiguredLink>("ConfiguredLink");
  register_component<AudioManager>("AudioManager");
  register_component<DarkMode>("DarkMode");
  register_component<Themed>("Themed");
  register_component<StateSwitch>("StateSwitch");
  register_component<APPManager>("APPManager");
  register_component<SmoothTouchRotate>("SmoothTouchRotate");
  register_component<Item>("Item");
  register_component<PanelSettings>("PanelSettings");
  register_component<Fps>("Fps");
  register_component<CompositionValues>("CompositionValues");
  register_component<GalleryManager>("GalleryManager");
  register_component<Gallery>("Gallery");
  register_component<ScrollToSelected>("ScrollToSelected");
  register_component<AnalyticsManager>("AnalyticsManager");
  register_component<Track>("Track");
  register_component<TimeManager>("TimeManager");
  register_component<Crosspromotion>("Crosspromotion");
  register_component<CrossPromoPopulate>("CrossPromoPopulate");
  register_component<MoreGamesPanel>("MoreGamesPanel");
  register_component<RateUs>("RateUs");
  register_component<RatePrompt>("RatePrompt");
  register_component<Share>("Share");
  register_component<SessionManager>("SessionManager");
  register_component<CounterSwitch>("CounterSwitch");
  register_component<ClickOptions>("ClickOptions");
  register_component<ClickVolume>("ClickVolume");
  register_component<TrainingSettings>("TrainingSettings");
  register_component<TrainingCard>("TrainingCard");
  register_component<DogBook>("DogBook");
  register_component<TrainingLog>("TrainingLog");
}

std::vector<RequiredService> required_services() {
  return {required_service<Input>("Input"),
          required_service<UiSystem>("UiSystem"),
          required_service<Prefs>("Prefs"),
          required_service<AudioSystem>("AudioSystem"),
          required_service<PhysicsWorld>("PhysicsWorld"),
          required_service<Platform>("Platform"),
          required_service<WebService>("WebService"),
          required_service<MailService>("MailService"),
          required_service<Telemetry>("Telemetry"),
          required_service<PictureDecoder>("PictureDecoder"),
          required_service<Workers>("Workers"),
          required_service<SceneManager>("SceneManager")};
}

} // namespace zc::app
