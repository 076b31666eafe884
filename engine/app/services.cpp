#include "engine/app/services.hpp"

#include "engine/app/sdl_window.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/workers.hpp"
#include "engine/net/mail_service.hpp"
#include "engine/net/web_service.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/components.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/render/picture_decoder.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "engine/tween/tween_animation.hpp"
#include "engine/ui/share_sheet_view.hpp"
#include "engine/ui/ui_system.hpp"

namespace zc {
namespace {

TelemetryConfig telemetry_config(const Settings& settings, const std::filesystem::path& data_dir,
                                 const std::string& platform) {
  TelemetryConfig config;
  config.enabled = settings.telemetry_enabled;
  config.data_dir = data_dir;
  config.analytics_url = settings.analytics_url;
  config.analytics_key = settings.analytics_key;
  config.crash_report_dsn = settings.crash_report_dsn;
  // The web's limits, but for the answer's size: the collector's acknowledgement is small.
  config.connect_timeout = settings.web.connect_timeout;
  config.total_timeout = settings.web.total_timeout;
  config.ca_file = settings.web.ca_file;
  config.release = "zorbel-clicker@" + Platform::version();
  config.platform = platform;
  return config;
}

} // namespace

void register_engine_components() {
  register_audio_components();
  register_tween_components();
  register_physics_components();
  register_render_components();
  register_ui_components();
}

Result<AppServices> build_services(Runtime& runtime, ServiceOptions options) {
  auto& input = runtime.add_service(std::make_unique<Input>());
  input.add_source(std::make_unique<ScriptedInput>(std::move(options.script)));

  SdlWindow* window = nullptr;
  Renderer* renderer = nullptr;
  if (options.headless) {
    renderer = &runtime.add_service<Renderer>(std::make_unique<NullRenderer>(
        Vec2(static_cast<float>(options.width), static_cast<float>(options.height))));
  } else {
    window = &runtime.add_service(std::make_unique<SdlWindow>());
    if (Status opened = window->open(Platform::product_name(), options.width, options.height);
        !opened) {
      return Error{"cannot open the window: " + opened.error() +
                   " (use --headless to run without one)"};
    }
    input.add_source(*window);
    if (!options.make_renderer) return Error{"no renderer for the window"};
    auto made = options.make_renderer(*window);
    if (!made) return Error{made.error()};
    renderer = &runtime.add_service<Renderer>(std::move(made).value());
  }
  // Scripted touches come in window pixels, as the window's pointers do, and land in the same
  // place of the portrait area.
  input.set_window_mapping([renderer](Vec2 window_pixels) {
    return to_portrait_area(window_pixels, renderer->drawable_size());
  });
  auto& ui = runtime.add_service(std::make_unique<UiSystem>(runtime, renderer));
  if (window) {
    ui.set_text_input_host(&window->text_input());
    window->set_text_sink(&ui);
  }
  auto& prefs = runtime.add_service(std::make_unique<Prefs>(options.data_dir / "prefs.db"));

  auto settings =
      load_settings(options.content_dir / "settings.json", options.settings_file, options.env);
  if (!settings) return Error{"settings: " + settings.error()};

  auto assets = std::make_unique<AssetDatabase>(options.content_dir, runtime);
  if (!options.generated_dir.empty()) assets->mount("gen", options.generated_dir);
  register_template_loader(*assets);
  register_render_assets(*assets);
  register_ui_assets(*assets);

  // A capture needs the mix in our hands, so it goes through the loopback device; the window
  // is then silent.
  audio::DeviceOptions audio_options;
  audio_options.headless = options.headless || !options.audio_capture.empty();
  auto device = audio::AudioDevice::open(audio_options);
  if (!device) {
    log::error("audio: {}; no audio", device.error());
    return Error{"cannot open any audio device"};
  }
  if (!options.audio_capture.empty()) {
    if (Status started = (*device)->start_capture(options.audio_capture); !started) {
      return Error{"audio: " + started.error()};
    }
  }
  auto& audio = runtime.add_service(std::make_unique<AudioSystem>(std::move(device).value()));
  register_audio_assets(*assets, audio);
  auto& web = runtime.add_service(std::make_unique<WebService>(net::WebSettings(settings->web)));
  auto& pictures = runtime.add_service(std::make_unique<PictureDecoder>(picture_decoder_threads()));
  auto& workers = runtime.add_service(std::make_unique<Workers>());
  auto& mail = runtime.add_service(std::make_unique<MailService>());
  auto& physics = runtime.add_service(std::make_unique<PhysicsWorld>());

  // After the window: the clipboard needs SDL's video, and services go down in reverse.
  auto backend = options.platform_backend ? std::move(options.platform_backend)
                                          : make_platform_backend(options.headless);
  auto& platform = runtime.add_service(std::make_unique<Platform>(
      runtime, std::move(backend),
      PlatformSetup{options.content_dir, std::move(settings).value(), options.language}));
  runtime.add_service(std::make_unique<ShareSheetView>());
  auto& telemetry = runtime.add_service(std::make_unique<Telemetry>(
      telemetry_config(platform.settings(), options.data_dir, platform.platform_name())));
  auto& scenes = runtime.add_service(std::make_unique<SceneManager>(*assets));
  scenes.set_complete_loads_next_frame(options.complete_loads_next_frame);

  return AppServices{.assets = std::move(assets),
                     .input = input,
                     .window = window,
                     .renderer = *renderer,
                     .ui = ui,
                     .prefs = prefs,
                     .audio = audio,
                     .web = web,
                     .pictures = pictures,
                     .workers = workers,
                     .mail = mail,
                     .physics = physics,
                     .platform = platform,
                     .telemetry = telemetry,
                     .scenes = scenes};
}

Status check_services(const Runtime& runtime, const std::vector<RequiredService>& required) {
  for (const RequiredService& service : required) {
    if (!service.present(runtime)) {
      return Error{"the engine service " + service.name +
                   " is required by the app but was not set up"};
    }
  }
  return {};
}

} // namespace zc
