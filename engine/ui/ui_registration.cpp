// The interface toolkit's names: its component types, the tween properties of interface objects
// and the font loader.
#include "engine/ui/ui_system.hpp"

#include "engine/tween/tween_animation.hpp"

namespace zc {

void register_ui_components() {
  // Scene animations of interface objects: slide a panel, fade a group.
  TweenProperties::add(
      "anchoredPosition",
      [](SceneObject& o) {
        auto* rect = o.get_component<RectTransform>();
        return rect ? rect->anchored_position() : Vec2(0, 0);
      },
      [](SceneObject& o, Vec2 at) {
        if (auto* rect = o.get_component<RectTransform>()) rect->set_anchored_position(at);
      });
  TweenProperties::add(
      "alpha",
      [](SceneObject& o) {
        auto* group = o.get_component<OpacityGroup>();
        return group ? group->alpha : 1.0f;
      },
      [](SceneObject& o, float alpha) {
        if (auto* group = o.get_component<OpacityGroup>()) group->alpha = alpha;
      });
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
}

void register_ui_assets(AssetDatabase& db) { register_font_loader(db); }

} // namespace zc
