#include "engine/app/app.hpp"

#include "engine/app/frame_pacer.hpp"
#include "engine/app/main_loop.hpp"
#include "engine/app/scene_dump.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/text_file.hpp"
#include "engine/input/script.hpp"
#include "engine/platform/settings.hpp"
#include "engine/render/gl_renderer.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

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

Result<std::vector<ScriptEvent>> read_script(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return Error{"input script " + path + ": " + text.error()};
  auto events = parse_input_script(*text);
  if (!events) return Error{"input script " + path + ": " + events.error()};
  return events;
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

// The moment the first frame was shown, for whoever started the process: both read the same
// monotonic clock.
void write_stamp(const std::string& file) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out || std::fprintf(out, "%lld\n",
                           static_cast<long long>(std::chrono::nanoseconds(now).count())) < 0) {
    log::error("cannot write the first-frame stamp {}", file);
  }
  if (out) std::fclose(out);
}

// The frames of one run and its end. It owns everything the run made: the services go before
// the runtime, as they would on the stack.
class AppRun : public FrameLoop {
public:
  explicit AppRun(const Options& options) : options_(options) {
    runtime_.time().set_fixed_delta(options_.fixed_dt);
  }

  Runtime& runtime() { return runtime_; }
  void set_services(AppServices services, GlRenderer* gl_renderer) {
    services_.emplace(std::move(services));
    gl_renderer_ = gl_renderer;
  }

  bool frame() override {
    if (runtime_.quit_requested() || (options_.frames && frames_ >= *options_.frames)) {
      return false;
    }
    try {
      double measured = clock_.seconds_since_last();
      if (frames_ == 0) measured = options_.fixed_dt.value_or(1.0 / 60.0);
      runtime_.run_frame(measured);
    } catch (const ContentError& e) {
      log::error("{}", e.describe());
      content_failed_ = true;
      return false;
    }
    ++frames_;
    if (frames_ == 1 && !options_.first_frame_stamp.empty()) {
      write_stamp(options_.first_frame_stamp);
    }
    if (services_->window && services_->window->close_requested()) runtime_.request_quit(0);
    const Time& t = runtime_.time();
    if (options_.seconds && t.time() + t.delta() >= *options_.seconds - 1e-9) return false;
    if (options_.frames && frames_ >= *options_.frames) return false; // no wait after the last
    return !runtime_.quit_requested();
  }

  void wait_for_next_frame() override {
    // Only a headless run on a fixed frame length has no clock to keep: it goes as fast as it can.
    if (!(options_.headless && options_.fixed_dt)) pacer_.wait(runtime_.time().target_frame_rate());
  }

  int finish() override {
    if (content_failed_) return 1;
    int status = runtime_.exit_code();
    if (gl_renderer_) {
      for (const auto& file : gl_renderer_->pending_captures()) {
        log::warning("screenshot {} not taken: the run ended at {:.3f} s", file,
                     runtime_.time().time());
      }
    }
    if (!options_.dump_scene.empty()) {
      if (Status written = write_scene_dump(options_.dump_scene, runtime_, &services_->prefs);
          !written) {
        log::error("{}", written.error());
        status = status ? status : 1;
      }
    }
    return status;
  }

  bool tear_down_step() override {
    // The asset database first, as the members go.
    if (services_) services_.reset();
    return runtime_.tear_down_step();
  }

  Json dump() const override { return dump_scene(runtime_, &services_->prefs); }

private:
  Options options_;
  Runtime runtime_;
  std::optional<AppServices> services_;
  GlRenderer* gl_renderer_ = nullptr;
  Clock clock_;
  FramePacer pacer_;
  long frames_ = 0;
  bool content_failed_ = false;
};

} // namespace

int run_app(int argc, const char* const* argv, const AppSetup& setup) {
  // Before anything can start a thread or another program.
  EnvLookup secrets = take_secret_env();
  log::init();
  const auto parsed = parse_options(argc, argv);
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("zorbel-clicker");
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error().c_str(),
                 usage_text(program).c_str());
    return 2;
  }
  const Options& options = *parsed;
  if (options.help) {
    std::printf("%s", usage_text(program).c_str());
    return 0;
  }
  if (!options.log_file.empty() && !log::add_file(options.log_file)) return 2;

  ServiceOptions service_options;
  service_options.headless = options.headless;
  service_options.width = options.width;
  service_options.height = options.height;
  service_options.content_dir = options.content_dir.empty()
                                    ? std::filesystem::path(ZC_DEFAULT_CONTENT_DIR)
                                    : std::filesystem::path(options.content_dir);
  service_options.generated_dir = ZC_GENERATED_CONTENT_DIR;
  service_options.data_dir =
      options.data_dir.empty() ? default_data_dir() : std::filesystem::path(options.data_dir);
  service_options.settings_file = options.settings_file;
  service_options.env = std::move(secrets);
  service_options.language = options.language;
  service_options.audio_capture = options.audio_capture;
  service_options.complete_loads_next_frame = options.fixed_dt.has_value();
  if (!options.script.empty()) {
    auto script = read_script(options.script);
    if (!script) {
      log::error("{}", script.error());
      return 1;
    }
    service_options.script = std::move(script).value();
  }
  GlRenderer* gl_renderer = nullptr;
  service_options.make_renderer = [&](SdlWindow& window) -> Result<std::unique_ptr<Renderer>> {
    auto made = GlRenderer::create(window);
    if (!made) return Error{"cannot set up the renderer: " + made.error()};
    auto renderer = std::move(made).value();
    for (const auto& shot : options.screenshots) renderer->capture_at(shot.file, shot.at);
    gl_renderer = renderer.get();
    return std::unique_ptr<Renderer>(std::move(renderer));
  };

  register_engine_components();
  if (setup.register_components) setup.register_components();
  auto run = std::make_unique<AppRun>(options);
  try {
    auto services = build_services(run->runtime(), std::move(service_options));
    if (!services) {
      log::error("{}", services.error());
      return 1;
    }
    if (setup.add_services) setup.add_services(run->runtime(), *services->assets, options);
    if (Status checked = check_services(run->runtime(), setup.required_services); !checked) {
      log::error("{}", checked.error());
      return 1;
    }
    services->scenes.load_now(0);
    run->set_services(std::move(services).value(), gl_renderer);
  } catch (const ContentError& e) {
    log::error("{}", e.describe());
    return 1;
  }
  return run_main_loop(std::move(run));
}

} // namespace zc
