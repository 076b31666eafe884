// The content configuration (config/zorbel.json), with the item files and clips of content/ to
// refer to: any input loads and passes the content rules or fails with a content error.
#include "app/shell/config.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/audio/audio_device.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/text_file.hpp"
#include "engine/render/assets.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

struct Loader {
  zc::Runtime runtime;
  zc::AssetDatabase db{ZC_CONTENT_DIR, runtime};
  Loader() {
    db.mount("gen", ZC_GENERATED_CONTENT_DIR);
    zc::register_render_assets(db);
    zc::audio::DeviceOptions options;
    options.headless = true;
    auto device = zc::audio::AudioDevice::open(options);
    if (device) {
      auto& audio =
          runtime.add_service(std::make_unique<zc::AudioSystem>(std::move(device).value()));
      zc::register_audio_assets(db, audio);
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Loader loader;
  nlohmann::json json;
  if (!zc::parse_json_text(zc::fuzz::text_of(data, size), json)) return 0;
  zc::FileLoadContext ctx(loader.db, "config/zorbel.json");
  zc::app::ZorbelConfig config;
  try {
    zc::load_value(config, json, ctx);
  } catch (const zc::ContentError&) {
  }
  return 0;
}
