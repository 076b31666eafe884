#include "engine/app/app.hpp"

#include "engine/app/frame_pacer.hpp"
#include "engine/app/scene_dump.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/input/script.hpp"
#include "engine/net/web_service.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/components.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/tween/tween_animation.hpp"
#include "engine/ui/sdl_text_input.hpp"
#include "engine/ui/share_sheet_view.hpp"
#include "engine/ui/ui_system.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zc {
namespace {

constexpr const char* kOrg = "Zorbel";
constexpr const char* kApp = "Clicker";

std::filesystem::path default_data_dir() {
  char* path = SDL_GetPrefPath(kOrg, kApp);
  if (!path) return std::filesystem::current_path() / "zorbel-data";
  std::filesystem::path dir(path);
  SDL_free(path);
  return dir;
}

std::string read_text(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_dump(const std::string& path, const Runtime& runtime) {
  std::ofstream out(path, std::ios::binary);
  out << dump_scene(runtime, runtime.service<Prefs>()).dump(2) << "\n";
  return static_cast<bool>(out);
}

class Clock {
public:
  double seconds_since_last() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return elapsed;
  }

private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace

int run_app(int argc, const char* const* argv, const AppSetup& setup) {
  log::init();
  const OptionsParse parsed = parse_options(argc, argv);
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("zorbel-clicker");
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(),
                 usage_text(program).c_str());
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::printf("%s", usage_text(program).c_str());
    return 0;
  }
  if (!options.log_file.empty() && !log::add_file(options.log_file)) return 2;

  std::vector<ScriptEvent> script_events;
  if (!options.script.empty()) {
    bool ok = false;
    const std::string text = read_text(options.script, ok);
    if (!ok) {
      log::error("cannot read the input script {}", options.script);
      return 1;
    }
    ScriptParse script = parse_input_script(text);
    if (!script.error.empty()) {
      log::error("input script {}: {}", options.script, script.error);
      return 1;
    }
    script_events = std::move(script.events);
  }

  register_audio_components();
  register_tween_components();
  register_physics_components();
  register_render_components();
  register_ui_components();
  if (setup.register_components) setup.register_components();
  int status = 0;
  {
    // Outlive the runtime, whose services point at them.
    ScriptedInput scripted(std::move(script_events));
    SdlTextInput text_input;
    Runtime runtime;
    runtime.time().set_fixed_delta(options.fixed_dt);
    auto& input = runtime.add_service(std::make_unique<Input>());
    input.add_source(scripted);
    SdlWindow* window = nullptr;
    GlRenderer* gl_renderer = nullptr;
    if (!options.headless) {
      window = &runtime.add_service(std::make_unique<SdlWindow>());
      if (auto problem = window->open("Zorbel Clicker", options.width, options.height);
          !problem.empty()) {
        log::error("cannot open the window: {} (use --headless to run without one)", problem);
        return 1;
      }
      input.add_source(*window);
      auto made = GlRenderer::create(*window);
      if (!made) {
        log::error("cannot set up the renderer: {}", made.error());
        return 1;
      }
      auto renderer = std::move(made).value();
      for (const auto& shot : options.screenshots) renderer->capture_at(shot.file, shot.at);
      gl_renderer = renderer.get();
      runtime.add_service<Renderer>(std::move(renderer));
    } else {
      runtime.add_service<Renderer>(std::make_unique<NullRenderer>(
          Vec2(static_cast<float>(options.width), static_cast<float>(options.height))));
    }
    auto& ui =
        runtime.add_service(std::make_unique<UiSystem>(runtime, runtime.service<Renderer>()));
    if (window) {
      ui.set_text_input_host(&text_input);
      window->set_text_sink(&ui);
    }
    const std::filesystem::path data_dir =
        options.data_dir.empty() ? default_data_dir() : std::filesystem::path(options.data_dir);
    runtime.add_service(std::make_unique<Prefs>(data_dir / "prefs.db"));

    const std::filesystem::path content = options.content_dir.empty()
                                              ? std::filesystem::path(ZC_DEFAULT_CONTENT_DIR)
                                              : std::filesystem::path(options.content_dir);
    SettingsLoad settings = load_settings(content / "settings.json", options.settings_file);
    if (!settings.error.empty()) {
      log::error("settings: {}", settings.error);
      return 1;
    }
    net::WebSettings web;
    web.connect_timeout = std::chrono::milliseconds(settings.settings.web.connect_timeout_ms);
    web.total_timeout = std::chrono::milliseconds(settings.settings.web.total_timeout_ms);
    web.max_response_bytes = static_cast<std::size_t>(settings.settings.web.max_response_bytes);
    web.ca_file = settings.settings.ca_file;
    AssetDatabase assets(content, runtime);
    assets.mount("gen", ZC_GENERATED_CONTENT_DIR);
    register_template_loader(assets);
    register_render_assets(assets);
    register_ui_assets(assets);

    // A capture needs the mix in our hands, so it goes through the loopback device; the window
    // is then silent.
    audio::DeviceOptions audio_options;
    audio_options.headless = options.headless || !options.audio_capture.empty();
    auto device = audio::AudioDevice::open(audio_options);
    if (!device) {
      log::error("cannot open any audio device");
      return 1;
    }
    if (!options.audio_capture.empty() && !device->start_capture(options.audio_capture)) return 1;
    auto& audio = runtime.add_service(std::make_unique<AudioSystem>(std::move(device)));
    register_audio_assets(assets, audio);
    runtime.add_service(std::make_unique<WebService>(std::move(web)));
    runtime.add_service(std::make_unique<PhysicsWorld>());
    try {
      // After the window: the clipboard needs SDL's video, and services go down in reverse.
      runtime.add_service(std::make_unique<Platform>(
          runtime, make_platform_backend(options.headless),
          PlatformSetup{content, std::move(settings.settings), options.language}));
      runtime.add_service(std::make_unique<ShareSheetView>());
      if (setup.add_services) setup.add_services(runtime, assets, options);
      auto& scenes = runtime.add_service(std::make_unique<SceneManager>(assets));
      scenes.set_complete_loads_next_frame(options.fixed_dt.has_value());
      scenes.load_now(0);
    } catch (const ContentError& e) {
      log::error("{}", e.describe());
      return 1;
    }

    Clock clock;
    FramePacer pacer;
    double first_delta = options.fixed_dt.value_or(1.0 / 60.0);
    long frames = 0;
    while (!runtime.quit_requested() && (!options.frames || frames < *options.frames)) {
      double measured = clock.seconds_since_last();
      if (frames == 0) measured = first_delta;
      runtime.run_frame(measured);
      ++frames;
      if (window && window->close_requested()) runtime.request_quit(0);
      const Time& t = runtime.time();
      if (options.seconds && t.time() + t.delta() >= *options.seconds - 1e-9) break;
      if (!options.headless) pacer.wait(runtime.time().target_frame_rate());
    }
    status = runtime.exit_code();
    if (gl_renderer) {
      for (const auto& file : gl_renderer->pending_captures()) {
        log::warning("screenshot {} not taken: the run ended at {:.3f} s", file,
                     runtime.time().time());
      }
    }
    if (!options.dump_scene.empty() && !write_dump(options.dump_scene, runtime)) {
      log::error("cannot write the scene dump {}", options.dump_scene);
      status = status ? status : 1;
    }
  }
  return status;
}

} // namespace zc
