#include "app/gallery/gallery.hpp"

#include "app/appearance/themed.hpp"
#include "app/audio/audio_manager.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"

#include <set>
#include <string>

namespace zc::app {

namespace {
// Above every level a button can carry, so that every button of the app is open.
constexpr std::int32_t kAllLevels = 999;
// Child 0 is the face; children 1 to 5 are the label and overlays that open buttons hide.
constexpr std::size_t kFace = 0;
constexpr std::size_t kLabel = 1;
constexpr std::size_t kLastOverlay = 5;
// After those: the current-choice mark and the item's name under the icon.
constexpr std::size_t kSelected = 6;
constexpr std::size_t kName = 7;

// What make_button and CheckButtonState reach: Item, Button and Image on the root, the icon image
// under the face, the ID label and the overlays by position.
std::string button_template_problem(const Asset<Template>& t) {
  const SceneObject& bt = t->root();
  const std::string shown = "'" + t.path + "' ";
  if (!bt.get_component<Item>() || !bt.get_component<Button>() || !bt.get_component<Image>()) {
    return shown + "needs Item, Button and Image on its root object";
  }
  if (bt.child_count() <= kLastOverlay) {
    return shown + "needs " + std::to_string(kLastOverlay + 1) +
           " children: the face, the ID label and four overlays";
  }
  if (bt.child(kFace).child_count() == 0 || !bt.child(kFace).child(0).get_component<Image>()) {
    return shown + "needs an Image as the first child of its face (child 0)";
  }
  if (!bt.child(kLabel).get_component<Text>()) {
    return shown + "needs a Text on its ID label (child 1)";
  }
  return {};
}

bool shown_open(ButtonStates state) {
  return state == ButtonStates::Open || state == ButtonStates::Free;
}
} // namespace

void Gallery::describe(Describer<Gallery>& d) {
  d.required("button_prefab", &Gallery::button_prefab, button_template_problem)
      .required("section_prefab", &Gallery::section_prefab)
      .required("divider_prefab", &Gallery::divider_prefab)
      .required("contentPanel", &Gallery::contentPanel)
      .required("crossPromoPanel_prefab", &Gallery::crossPromoPanel_prefab)
      .field("shop", &Gallery::shop)
      .state("newSection", &Gallery::newSection)
      .state("newDivider", &Gallery::newDivider)
      .state("newCrossPromoSpace", &Gallery::newCrossPromoSpace)
      .state("current_level", &Gallery::current_level)
      .field("shopID", &Gallery::shopID)
      .field("scrollview", &Gallery::scrollview)
      .field("titleLabel", &Gallery::titleLabel)
      .field("title", &Gallery::title)
      .state("bts", &Gallery::bts);
  d.operation("PopulateGallery", &Gallery::PopulateGallery)
      .operation("Clear", &Gallery::Clear)
      .operation("CloseGallery", &Gallery::CloseGallery)
      .operation("VibrationHelper", &Gallery::VibrationHelper)
      .operation("MarkSelected", &Gallery::MarkSelected);
}

void Gallery::start() {
  current_level = kAllLevels;
  // The first divider already names the gallery; the title bar says what to do.
  if (titleLabel) titleLabel->set_text(!title.empty() ? title : shop ? shop.name.str() : "");
  start_routine(ClearGallery());
}

void Gallery::update() {
  ZorbelManager* shell = manager<ZorbelManager>();
  if (!shell || shell->State != screen::kGallery) return;
  // The controller answers the same key in "GALLERY"; whoever takes the press first closes the
  // gallery, so one press is one step.
  if (shell->TakeBackPress()) CloseGallery();
}

Routine Gallery::ClearGallery() {
  while (contentPanel && contentPanel->child_count() > 0) {
    for (const auto& child : contentPanel->children()) child->destroy();
    co_await next_frame();
  }
  bts.clear();
  PopulateGallery();
}

void Gallery::Clear() { start_routine(ClearGallery()); }

const std::string& Gallery::run_title() const {
  // The run title comes from the configuration's inventory, which the manager also put in `shop`.
  if (const ZorbelConfig* config = app_config()) {
    const auto& shops = config->Shops_SO;
    if (shopID >= 0 && static_cast<std::size_t>(shopID) < shops.size()) return shops[shopID].name;
  }
  return shop.name;
}

SceneObject& Gallery::make_divider(const std::string& text) {
  SceneObject& divider = instantiate(runtime(), divider_prefab, contentPanel.get());
  if (auto* label = divider.get_component<Text>()) label->set_text(text);
  newDivider = divider;
  return divider;
}

SceneObject& Gallery::make_section() {
  SceneObject& section = instantiate(runtime(), section_prefab, contentPanel.get());
  newSection = section;
  return section;
}

SceneObject& Gallery::make_button(const ItemSO& entry, const std::string& name,
                                  SceneObject& section) {
  SceneObject& bt = instantiate(runtime(), button_prefab, &section);
  bt.set_name(name);
  Item& item = *bt.get_component<Item>();
  item.state = ButtonStates::Open;
  item.icon = entry.icon;
  item.buttonBG = entry.buttonBG;
  // A Themed icon shows the entry's dark variant in the dark theme, now and after every switch.
  if (auto* themed = bt.child(kFace).child(0).get_component<Themed>()) {
    themed->lightSprite = entry.icon;
    themed->darkSprite = entry.darkIcon ? entry.darkIcon : entry.icon;
  }
  if (bt.child_count() > kName) {
    if (auto* label = bt.child(kName).get_component<Text>()) label->set_text(name);
  }
  bt.get_component<Button>()->on_click.add_listener(
      [self = Handle<Gallery>(this), button = Handle<SceneObject>(bt)] {
        if (self && button) self->HandleClick(*button);
      });
  return bt;
}

void Gallery::PopulateGallery() {
  if (!shop) {
    log::error("Gallery: no inventory to build the gallery from");
    return;
  }
  std::int32_t next_id = 1;
  int level = 0;
  bool run_open = false;
  for (const auto& entry : shop->shopInventory) {
    const ItemSO& e = *entry;
    if (e.state == ButtonStates::Divider) {
      make_divider(entry.name);
      make_section().set_name("Section");
    }
    if (is_ordinary(e.state)) {
      if (!run_open) {
        make_divider(run_title()).set_name("Level " + std::to_string(level + 1));
        make_section().set_name("Section");
      }
      SceneObject& bt = make_button(e, entry.name, *newSection);
      Item& item = *bt.get_component<Item>();
      item.ID = next_id;
      item.level = 1;
      CheckButtonState(bt);
      ++next_id;
      bts.emplace_back(bt);
      run_open = true;
      continue;
    }
    if (e.state == ButtonStates::Pack) {
      make_divider(e.packTitle).set_name(e.packTitle);
      SceneObject& section = make_section();
      for (const auto& member : e.packItems) {
        // A member keeps the template's level and is not listed in bts.
        SceneObject& bt = make_button(*member, member.name, section);
        bt.get_component<Item>()->ID = member->id;
        CheckButtonState(bt);
      }
    } else {
      ++level;
    }
    run_open = false;
  }
  SceneObject& panel = instantiate(runtime(), crossPromoPanel_prefab, contentPanel.get());
  panel.set_name("CROSSPROMOPANEL");
  newCrossPromoSpace = panel;
  make_section().set_name("Section");
  if (const Prefs* prefs = runtime().service<Prefs>()) {
    MarkSelected(prefs->get_int(pref::last_choice(shopID), 1));
  }
  object().set_active(false);
}

void Gallery::MarkSelected(int id) {
  if (!contentPanel) return;
  for (const auto& section : contentPanel->children()) {
    for (const auto& bt : section->children()) {
      const Item* item = bt->get_component<Item>();
      if (!item || bt->child_count() <= kSelected || bt->destroy_pending()) continue;
      bt->child(kSelected).set_active(item->ID == id);
    }
  }
}

void Gallery::CheckButtonState(SceneObject& bt) {
  const Item& item = *bt.get_component<Item>();
  bt.get_component<Image>()->sprite = item.buttonBG;
  SceneObject& icon = bt.child(kFace).child(0);
  icon.get_component<Image>()->sprite = item.icon;
  if (auto* themed = icon.get_component<Themed>())
    themed->Apply(Themed::current_is_dark(runtime()));
  if (item.state != ButtonStates::Pack) {
    bt.child(kLabel).get_component<Text>()->set_text(std::to_string(item.ID));
  }
  if (shown_open(item.state)) {
    bt.child(kFace).set_active(true);
    for (std::size_t i = kLabel; i <= kLastOverlay; ++i) bt.child(i).set_active(false);
  }
}

void Gallery::HandleClick(SceneObject& bt) {
  const Item& item = *bt.get_component<Item>();
  AudioManager* audio = manager<AudioManager>();
  if (audio && audio->vibrate) require<Platform>().selection_pulse();
  if (!shown_open(item.state)) return;
  if (audio) {
    audio->Play("pop");
  } else {
    log::warning("Gallery: no audio manager to play \"pop\"");
  }
  if (GalleryManager* galleries = manager<GalleryManager>()) {
    galleries->choose(shopID, item.ID);
  } else {
    log::warning("Gallery: no clicker controller to apply item {}", item.ID);
  }
}

SceneObject* Gallery::GetButtonByID(int id) const {
  for (const auto& bt : bts) {
    if (!bt) continue; // destroyed by a Clear still under way
    if (const Item* item = bt->get_component<Item>(); item && item->ID == id) return bt.get();
  }
  return nullptr;
}

int Gallery::GetLevelsCount() const {
  std::set<std::int32_t> levels;
  for (const auto& bt : bts) {
    if (const Item* item = bt ? bt->get_component<Item>() : nullptr) levels.insert(item->level);
  }
  return static_cast<int>(levels.size());
}

int Gallery::GetButtonsCount(int level) const {
  int count = 0;
  for (const auto& bt : bts) {
    const Item* item = bt ? bt->get_component<Item>() : nullptr;
    if (!item || item->level != level) continue;
    if (counted_in_gallery(item->state)) ++count;
  }
  return count;
}

void Gallery::CloseGallery() {
  if (GalleryManager* galleries = manager<GalleryManager>()) {
    galleries->DisableGallery();
  } else {
    log::warning("Gallery: no gallery manager to close the gallery");
  }
}

void Gallery::VibrationHelper() { require<Platform>().vibrate(); }

} // namespace zc::app
