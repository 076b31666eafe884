#include "app/appearance/dark_mode.hpp"

#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/appearance/themed.hpp"

#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/components.hpp"
#include "engine/render/renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/controls.hpp"

namespace zc::app {

Handle<DarkMode> DarkMode::Instance;

namespace {
constexpr const char* kTag = "dark";
} // namespace

void DarkMode::describe(Describer<DarkMode>& d) {
  d.state("objects", &DarkMode::objects)
      .field("darkGrey", &DarkMode::darkGrey)
      .field("zorbelBG", &DarkMode::zorbelBG)
      .field("BG2", &DarkMode::BG2)
      .state("dark", &DarkMode::dark)
      .field("gameSettings", &DarkMode::gameSettings)
      .field("rateUs", &DarkMode::rateUs)
      .field("buttonCircle", &DarkMode::buttonCircle)
      .field("buttonIcon", &DarkMode::buttonIcon)
      .field("lightIcon", &DarkMode::lightIcon)
      .field("darkIcon", &DarkMode::darkIcon)
      .field("darkColor", &DarkMode::darkColor)
      .field("lightColor", &DarkMode::lightColor)
      .field("ButtonText", &DarkMode::ButtonText)
      .field("themeSwitch", &DarkMode::themeSwitch)
      .field("backdrop", &DarkMode::backdrop)
      .field("lightBackground", &DarkMode::lightBackground)
      .field("darkBackground", &DarkMode::darkBackground);
  d.operation("DarkModeButton", &DarkMode::DarkModeButton)
      .operation("SetLastMode", &DarkMode::SetLastMode)
      .operation("ChangeToLight", &DarkMode::ChangeToLight)
      .operation("ChangeToDark", &DarkMode::ChangeToDark)
      .operation("ChangeIcon", &DarkMode::ChangeIcon)
      .operation("ActivatePages", &DarkMode::ActivatePages)
      .operation("DeactivatePages", &DarkMode::DeactivatePages);
  d.instance(&DarkMode::Instance);
}

void DarkMode::awake() {
  if (!claim_instance(Instance, *this)) return;
  dark = pref::stored_dark(require<Prefs>());
  ActivatePages();
  if (gameSettings) gameSettings->set_active(true);
  SetLastMode();
  DeactivatePages();
  if (gameSettings) gameSettings->set_active(false);
}

void DarkMode::DarkModeButton() {
  const bool was_dark = dark;
  dark = !dark;
  if (was_dark) {
    ChangeToLight();
  } else {
    ChangeToDark();
  }
}

void DarkMode::SetLastMode() {
  if (dark) {
    ChangeToDark();
  } else {
    ChangeToLight();
  }
}

void DarkMode::find_themed() {
  objects.clear();
  // Hidden panels too: a gallery or pop-up opened later must already wear the theme.
  for (SceneObject* o : runtime().find_all_with_tag(kTag, true)) objects.emplace_back(o);
}

Asset<Texture> DarkMode::themed_backdrop(const Asset<Texture>& shown) const {
  const ZorbelConfig* config = app_config();
  if (!config || config->Shops_SO.size() <= kBackgrounds || !config->Shops_SO[kBackgrounds]) {
    return shown;
  }
  for (const auto& entry : config->Shops_SO[kBackgrounds]->shopInventory) {
    if (!entry || !entry->darkTexture) continue;
    if (shown == entry->texture || shown == entry->darkTexture) {
      return dark ? entry->darkTexture : entry->texture;
    }
  }
  return shown;
}

void DarkMode::theme_backdrop() {
  MeshRenderer* renderer = backdrop ? backdrop->get_component<MeshRenderer>() : nullptr;
  Material* material = renderer ? renderer->material() : nullptr;
  if (material) material->main_texture = themed_backdrop(material->main_texture);
}

void DarkMode::store(int value) { require<Prefs>().set_int(pref::kDark, value); }

void DarkMode::apply(bool to_dark) {
  ActivatePages();
  ChangeIcon();
  find_themed();
  for (const auto& o : objects) {
    Image* image = o ? o->get_component<Image>() : nullptr;
    if (!image) {
      log::warning("DarkMode: '{}' is tagged \"dark\" but has no image", o ? o->path() : "?");
      continue;
    }
    if (to_dark) {
      // Names play no part in the dark theme.
      image->color = o->get_component<Button>() ? darkGrey : kBlack;
    } else {
      image->color = kWhite;
      if (o->name() == "TopBGzorbel") image->color = zorbelBG;
      if (o->name() == "BG2") image->color = BG2;
    }
  }
  std::vector<Themed*> themed;
  for (const Scene* scene : runtime().scenes()) {
    for (const auto& root : scene->roots()) root->get_components_in_children(themed, true);
  }
  for (Themed* t : themed) t->Apply(to_dark);
  theme_backdrop();
  if (auto* renderer = runtime().service<Renderer>()) {
    renderer->set_side_bar_color(to_dark ? darkBackground : lightBackground);
  }
  DeactivatePages();
  store(to_dark ? 1 : 0);
}

void DarkMode::ChangeToLight() { apply(false); }

void DarkMode::ChangeToDark() { apply(true); }

void DarkMode::ChangeIcon() {
  if (buttonCircle) buttonCircle->color = dark ? lightColor : darkColor;
  if (buttonIcon) buttonIcon->sprite = dark ? lightIcon : darkIcon;
  if (ButtonText) ButtonText->set_text(dark ? "Light" : "Dark");
  if (themeSwitch) themeSwitch->Show(dark);
}

void DarkMode::ActivatePages() {
  if (rateUs) rateUs->set_active(true);
}

void DarkMode::DeactivatePages() {
  if (rateUs) rateUs->set_active(false);
}

} // namespace zc::app
