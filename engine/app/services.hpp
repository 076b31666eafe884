#pragma once
// The engine services of one run, built in one place for the binary and for the app's tests, so
// that the two cannot drift apart: input, the window or a headless screen, the renderer, the
// interface toolkit, preferences, settings, assets, audio, web, mail, picture decoding, work off
// the main thread, physics, the platform, telemetry and scenes.
//
//   register_engine_components();
//   ServiceOptions options;
//   options.content_dir = "content";
//   auto services = build_services(runtime, std::move(options));
//   if (!services) log::error("{}", services.error());
//   // ... app services and objects, then before scene 0:
//   if (auto checked = check_services(runtime, required); !checked) ...
//
// A bad string table or scene list is bad content and throws ContentError, as content loading
// does everywhere; every other failure comes back as the error, ready for the log.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/script.hpp"
#include "engine/platform/backend.hpp"
#include "engine/platform/settings.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zc {

class AssetDatabase;
class AudioSystem;
class Input;
class MailService;
class PhysicsWorld;
class PictureDecoder;
class Platform;
class Prefs;
class Renderer;
class SceneManager;
class SdlWindow;
class Telemetry;
class UiSystem;
class WebService;
class Workers;

// The engine's component types, by the names content files use; once, before content loads.
void register_engine_components();

struct ServiceOptions {
  // No window, GPU or audio device: a null renderer and a loopback mixer.
  bool headless = true;
  // The window's size, or the headless screen's, in pixels.
  int width = 540;
  int height = 960;
  // Holds scenes.json, settings.json and localisation/.
  std::filesystem::path content_dir;
  // Mounted under gen/; empty for none.
  std::filesystem::path generated_dir;
  // Holds prefs.db.
  std::filesystem::path data_dir;
  // Deployment settings over content/settings.json; empty for none.
  std::filesystem::path settings_file;
  // Where the mail account's secrets come from.
  EnvLookup env = process_env;
  // An English language name used instead of the system's; empty for the system's.
  std::string language;
  // The mix goes to this WAV file instead of the speakers; empty for none.
  std::filesystem::path audio_capture;
  // Scripted input, applied at the start of each frame.
  std::vector<ScriptEvent> script;
  // Null for the system's (SDL's when windowed, a recording one when headless).
  std::unique_ptr<PlatformBackend> platform_backend;
  // See SceneManager::set_complete_loads_next_frame.
  bool complete_loads_next_frame = false;
  // Windowed runs: the renderer over the freshly opened window.
  std::function<Result<std::unique_ptr<Renderer>>(SdlWindow&)> make_renderer;
};

// The services belong to the runtime. The asset database belongs here, and goes before the
// runtime does, together with the assets it still holds.
struct AppServices {
  std::unique_ptr<AssetDatabase> assets;
  Input& input;
  SdlWindow* window; // null when headless
  Renderer& renderer;
  UiSystem& ui;
  Prefs& prefs;
  AudioSystem& audio;
  WebService& web;
  PictureDecoder& pictures;
  Workers& workers;
  MailService& mail;
  PhysicsWorld& physics;
  Platform& platform;
  Telemetry& telemetry;
  SceneManager& scenes;
};

Result<AppServices> build_services(Runtime& runtime, ServiceOptions options);

// A service the components of an app reach with require<T>().
struct RequiredService {
  std::string name;
  bool (*present)(const Runtime&);
};

template <class T> RequiredService required_service(std::string name) {
  return {std::move(name), [](const Runtime& runtime) { return runtime.service<T>() != nullptr; }};
}

// Fails naming the first required service the runtime lacks.
Status check_services(const Runtime& runtime, const std::vector<RequiredService>& required);

} // namespace zc
