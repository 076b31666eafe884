#pragma once
// A headless app runtime for component tests: input, preferences in a temporary folder, the
// interface toolkit, a loopback audio device, a recording platform, and scenes from inline JSON
// over a temporary content folder (with the generated pack mounted under gen/).
#include "app/register.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/components.hpp"
#include "engine/render/null_renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/tween/tween_animation.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <memory>
#include <string>

namespace zc::test {

struct AppRig {
  AppRig() {
    register_audio_components();
    register_tween_components();
    register_physics_components();
    register_render_components();
    register_ui_components();
    app::register_components();
    input = &world.runtime.add_service(std::make_unique<Input>());
    world.runtime.add_service<Renderer>(std::make_unique<NullRenderer>(Vec2(540, 960)));
    ui = &world.runtime.add_service(
        std::make_unique<UiSystem>(world.runtime, world.runtime.service<Renderer>()));
    prefs = &world.runtime.add_service(std::make_unique<Prefs>(dir / "data/prefs.db"));
    audio::DeviceOptions options;
    options.headless = true;
    audio = &world.runtime.add_service(
        std::make_unique<AudioSystem>(audio::AudioDevice::open(options).value()));
    auto recording =
        std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
    backend = recording.get();
    write_file(dir / "content/localisation/English.json",
               R"({"Sound ON": "Sound on", "Sound OFF": "Sound off",
                   "Vibration ON": "Vibration on", "Vibration OFF": "Vibration off"})");
    platform = &world.runtime.add_service(std::make_unique<Platform>(
        world.runtime, std::move(recording), PlatformSetup{dir / "content", {}, ""}));
    db.mount("gen", ZC_GENERATED_CONTENT_DIR);
    register_template_loader(db);
    register_render_assets(db);
    register_ui_assets(db);
    register_audio_assets(db, *audio);
  }

  // A small configuration that meets every content rule: one item a gallery, clicks "1" and
  // "2" (a looping music track "music"), and "pop".
  void write_config() {
    file("config/zorbel.json", R"({
      "app_icon": "gen/ui/app_icon.png",
      "share_text_link": "Try it",
      "Shops_SO": [
        {"$name": "Skins", "shopInventory": [{"$name": "Orange", "texture": "gen/skins/skin_1.png"}]},
        {"$name": "Sounds", "shopInventory": [{"$name": "Metal"}, {"$name": "Soft"}]},
        {"$name": "Backgrounds", "shopInventory": [{"$name": "Studio", "texture": "gen/backgrounds/bg_1.png"}]}],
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

  TempDir dir;
  World world{0.02};
  AssetDatabase db{dir / "content", world.runtime};
  Input* input = nullptr;
  UiSystem* ui = nullptr;
  Prefs* prefs = nullptr;
  AudioSystem* audio = nullptr;
  RecordingPlatformBackend* backend = nullptr;
  Platform* platform = nullptr;
};

} // namespace zc::test
