// Scene and template files: any input either builds or fails with a content error.
#include "engine/app/services.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/text_file.hpp"
#include "engine/render/assets.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include "app/register.hpp"

namespace {

struct Loader {
  zc::Runtime runtime;
  zc::AssetDatabase db{ZC_CONTENT_DIR, runtime};
  Loader() {
    zc::register_engine_components();
    zc::app::register_components();
    db.mount("gen", ZC_GENERATED_CONTENT_DIR);
    zc::register_template_loader(db);
    zc::register_render_assets(db);
    zc::register_ui_assets(db);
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
  // A scene is {"objects": [...]}; a template is one object or {"objects": [...]} too.
  const bool listed = json.is_object() && json.contains("objects");
  try {
    auto roots = zc::build_objects(listed ? json["objects"] : nlohmann::json::array({json}),
                                   loader.db, "fuzz.json");
  } catch (const zc::ContentError&) {
  }
  return 0;
}
