#pragma once
// A headless app runtime for component tests, with the binary's own services
// (engine/app/services.hpp): preferences in a temporary folder, a loopback audio device, a
// recording platform, and scenes from inline JSON over a temporary content folder (with the
// generated pack mounted under gen/).
#include "app/register.hpp"
#include "engine/app/services.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zc::test {

struct AppRig {
  AppRig() = default;
  // `settings`: the content folder's deployment settings (JSON), read when the services start.
  explicit AppRig(std::string settings) : settings_(std::move(settings)) {}

  // A small configuration that meets every content rule: one item a gallery, clicks "1" and
  // "2" (a looping music track "music"), and "pop". `extra` adds members, e.g. R"("ios_stat": "")".
  void write_config(const std::string& extra = "") {
    file("config/zorbel.json", R"({)" + (extra.empty() ? "" : extra + ",") + R"(
      "app_icon": "gen/ui/app_icon.png",
      "share_text_link": "Try it",
      "Shops_SO": [
        {"$name": "Skins", "shopInventory": [{"$name": "Orange", "texture": "gen/skins/skin_1.webp"}]},
        {"$name": "Sounds", "shopInventory": [{"$name": "Metal"}, {"$name": "Soft"}]},
        {"$name": "Backgrounds", "shopInventory": [{"$name": "Studio", "texture": "gen/backgrounds/bg_1.webp"}]}],
      "audioFiles": [{"audioName": "ignored", "audioClip": "gen/sounds/1.wav", "volume": 0.8},
                     {"audioClip": "gen/sounds/2.wav"},
                     {"audioClip": "gen/sounds/pop.wav", "volume": 0.5}],
      "musicFiles": [{"audioClip": "gen/sounds/music.wav", "volume": 0.3, "isLooping": true}]})");
  }

  void file(const std::string& path, const std::string& text) {
    write_file(dir / "content" / path, text);
  }

  // Builds `objects` (a JSON list) as the active scene; its objects wake up at once.
  void load(const std::string& objects) {
    auto roots = build_objects(Json::parse(objects), db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    for (auto& root : roots) scene->add_root(std::move(root));
    world.runtime.replace_active_scene(std::move(scene));
  }
  // The app's start: `boot` holds the controller, whose start loads scene 1, `main`, as it does
  // in the binary. Two frames: after them the main scene's objects have started.
  void boot(const std::string& boot_objects, const std::string& main_objects = "[]") {
    file("main.json", R"({"objects": )" + main_objects + "}");
    load(boot_objects);
    world.frames(2);
  }
  SceneObject& object(const std::string& path) {
    SceneObject* o = world.runtime.find_path(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  template <class T> T& get(const std::string& path) {
    T* t = object(path).get_component<T>();
    if (!t) throw std::runtime_error("no such component on " + path);
    return *t;
  }
  void back() {
    input->press_back();
    world.frames(1);
  }

  // Runs frames until `done` holds, for at most `seconds` of wall-clock time (a real peer answers
  // in its own time); true when it held. `slowest`, when given, takes the longest frame.
  bool frames_until(const std::function<bool()>& done, double seconds = 5,
                    std::chrono::steady_clock::duration* slowest = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      const auto began = std::chrono::steady_clock::now();
      world.frames(1);
      if (slowest) *slowest = std::max(*slowest, std::chrono::steady_clock::now() - began);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  TempDir dir;
  World world{0.02};
  RecordingPlatformBackend* backend = nullptr;

private:
  std::string settings_;

public:
  AppServices services = start(dir, world.runtime, backend, settings_);
  AssetDatabase& db = *services.assets;
  Input* input = &services.input;
  UiSystem* ui = &services.ui;
  Prefs* prefs = &services.prefs;
  AudioSystem* audio = &services.audio;
  PhysicsWorld* physics = &services.physics;
  Platform* platform = &services.platform;

private:
  static AppServices start(const TempDir& dir, Runtime& runtime, RecordingPlatformBackend*& backend,
                           const std::string& settings) {
    register_engine_components();
    if (!settings.empty()) write_file(dir / "content/settings.json", settings);
    app::register_components();
    write_file(dir / "content/localisation/English.json",
               R"({"Sound ON": "Sound on", "Sound OFF": "Sound off",
                   "Vibration ON": "Vibration on", "Vibration OFF": "Vibration off"})");
    // Scene 0 is whatever a test loads; scene 1 is what the controller's start loads.
    write_file(dir / "content/scenes.json", R"({"scenes": ["boot.json", "main.json"]})");
    write_file(dir / "content/main.json", R"({"objects": []})");

    ServiceOptions options;
    options.content_dir = dir / "content";
    options.generated_dir = ZC_GENERATED_CONTENT_DIR;
    options.data_dir = dir / "data";
    options.env = [](const char*) { return std::optional<std::string>(); };
    options.complete_loads_next_frame = true;
    auto recording =
        std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
    backend = recording.get();
    options.platform_backend = std::move(recording);
    auto services = build_services(runtime, std::move(options));
    if (!services) throw std::runtime_error(services.error());
    if (Status checked = check_services(runtime, app::required_services()); !checked) {
      throw std::runtime_error(checked.error());
    }
    return std::move(services).value();
  }
};

} // namespace zc::test
