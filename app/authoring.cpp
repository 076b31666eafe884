#include "app/authoring.hpp"

#include "app/appearance/small_ui.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/runtime.hpp"

namespace zc::app {

void add_authoring_aids(Runtime& runtime, AssetDatabase& assets, const Options& options) {
  if (options.fps) {
    SceneObject& overlay = runtime.create_object("Fps");
    overlay.add_component<Fps>();
    runtime.mark_persistent(overlay);
  }
  if (options.compose) {
    const auto prefab = assets.load<Template>("templates/composition_prefab.json");
    SceneObject& layout = instantiate(runtime, prefab, nullptr);
    runtime.mark_persistent(layout);
    if (auto* values = layout.get_component_in_children<CompositionValues>(true)) {
      values->shot = *options.compose;
      values->OnValuesChanged();
    }
  }
}

} // namespace zc::app
