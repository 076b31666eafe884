// The interface toolkit's names: its component types and the font loader.
#include "engine/ui/share_sheet_view.hpp"
#include "engine/ui/ui_system.hpp"

#include "engine/core/component_registry.hpp"

namespace zc {

void register_ui_components() {
  register_component<RectTransform>("RectTransform");
  register_component<Canvas>("Canvas");
  register_component<RectMask>("RectMask");
  register_component<OpacityGroup>("OpacityGroup");
  register_component<Image>("Image");
  register_component<Text>("Text");
  register_component<Button>("Button");
  register_component<ScrollRect>("ScrollRect");
  register_component<Slider>("Slider");
  register_component<InputField>("InputField");
  register_component<VerticalLayoutGroup>("VerticalLayoutGroup");
  register_component<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  register_component<GridLayoutGroup>("GridLayoutGroup");
  register_component<ContentSizeFitter>("ContentSizeFitter");
  register_component<ShareCardTemplate>("ShareCardTemplate");
}

void register_ui_assets(AssetDatabase& db) { register_font_loader(db); }

} // namespace zc
