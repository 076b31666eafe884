#pragma once
// One gallery: a full screen of item buttons built from one inventory, grouped into sections
// under titled dividers and closed by the cross-promotion panel. It builds itself once when it
// starts and then hides; the gallery manager shows it.
#include "app/shell/config.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zc::app {

class Gallery : public Component {
public:
  Asset<Template> button_prefab;
  Asset<Template> section_prefab;
  Asset<Template> divider_prefab;
  Handle<SceneObject> contentPanel;
  Asset<Template> crossPromoPanel_prefab;
  Asset<GalleryShop> shop;
  Handle<SceneObject> newSection;
  Handle<SceneObject> newDivider;
  Handle<SceneObject> newCrossPromoSpace;
  std::int32_t current_level = 1;
  std::int32_t shopID = 0;
  Handle<ScrollRect> scrollview;
  // Ordinary item buttons in creation order; pack members are not listed.
  std::vector<Handle<SceneObject>> bts;
  // The title bar's caption: `title`, else the inventory's name.
  Handle<Text> titleLabel;
  std::string title;

  static void describe(Describer<Gallery>& d);

  void PopulateGallery();
  Routine ClearGallery();
  // Rebuilds the content; the gallery has to be active, as an inactive object runs no routine.
  void Clear();
  void CheckButtonState(SceneObject& bt);
  void HandleClick(SceneObject& bt);
  // The first ordinary button carrying `id`, or null.
  SceneObject* GetButtonByID(int id) const;
  int GetLevelsCount() const;
  int GetButtonsCount(int level) const;
  void CloseGallery();
  void VibrationHelper();
  // Shows the Selected mark on the buttons carrying `id` (pack members too) and on no other.
  void MarkSelected(int id);

protected:
  void start() override;
  void update() override;

private:
  SceneObject& make_divider(const std::string& text);
  SceneObject& make_section();
  SceneObject& make_button(const ItemSO& entry, const std::string& name, SceneObject& section);
  const std::string& run_title() const;
};

} // namespace zc::app
