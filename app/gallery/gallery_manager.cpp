#include "app/gallery/gallery_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"

#include <string>

namespace zc::app {

Handle<GalleryManager> GalleryManager::Instance;

namespace {
std::string gallery_template_problem(const Asset<Template>& t) {
  if (t->root().get_component<Gallery>()) return {};
  return "'" + t.path + "' has no Gallery on its root object";
}

void set_gallery_shown(Gallery& gallery, bool shown) {
  gallery.object().set_active(shown);
  if (auto* group = gallery.get_component<OpacityGroup>()) group->alpha = shown ? 1.0f : 0.0f;
}
} // namespace

void GalleryManager::describe(Describer<GalleryManager>& d) {
  d.state("openShops", &GalleryManager::openShops)
      .required("gallery_prefab", &GalleryManager::gallery_prefab, gallery_template_problem)
      .field("canvas", &GalleryManager::canvas)
      .field("settingsButton", &GalleryManager::settingsButton)
      .field("galleryTitles", &GalleryManager::galleryTitles);
  d.operation("CreateGalleries", &GalleryManager::CreateGalleries)
      .operation("EnableGallery", &GalleryManager::EnableGallery)
      .operation("DisableGallery", &GalleryManager::DisableGallery)
      .operation("InstaLike", &GalleryManager::InstaLike)
      .operation("FBLike", &GalleryManager::FBLike);
  d.instance(&GalleryManager::Instance);
}

void GalleryManager::awake() {
  if (!claim_instance(Instance, *this)) return;
  if (ZorbelManager* shell = manager<ZorbelManager>()) {
    shell->set_closer(screen::kGallery, [self = Handle<GalleryManager>(this)] {
      if (!self) return false;
      self->DisableGallery();
      return true;
    });
  }
}

// The galleries created here start (build their content and hide) as soon as this start
// returns, before any other start of the frame, so no DisableGallery can reach an unbuilt one.
void GalleryManager::start() { CreateGalleries(); }

void GalleryManager::CreateGalleries() {
  const ZorbelConfig* config = app_config();
  if (!config) {
    log::error("GalleryManager: no configuration to build the galleries from");
    return;
  }
  if (!canvas) {
    log::error("GalleryManager: no canvas to place the galleries under");
    return;
  }
  const auto& shops = config->Shops_SO;
  for (std::size_t i = 0; i < shops.size(); ++i) {
    SceneObject& copy = instantiate(runtime(), gallery_prefab, &canvas->object());
    auto* gallery = copy.get_component<Gallery>();
    gallery->shop = shops[i];
    gallery->shopID = static_cast<std::int32_t>(i);
    if (i < galleryTitles.size()) gallery->title = galleryTitles[i];
    copy.set_name("shop" + std::to_string(i));
    openShops.emplace_back(gallery);
  }
  if (DarkMode* theme = manager<DarkMode>()) theme->SetLastMode();
}

void GalleryManager::EnableGallery(int g) {
  require<PhysicsWorld>().set_auto_simulation(false);
  if (ZorbelManager* shell = manager<ZorbelManager>()) shell->SetAppStates(screen::kGallery);
  if (settingsButton) settingsButton->set_active(false);
  Prefs& prefs = require<Prefs>();
  prefs.set_int(pref::kCurrentShop, g);
  prefs.set_int(pref::kGalleryActive, 1);
  for (const auto& gallery : openShops) {
    if (gallery) set_gallery_shown(*gallery, gallery->shopID == g);
  }
}

void GalleryManager::DisableGallery() {
  close_galleries();
  // Directly, not through SetAppStates: closing a gallery leaves the ribbon alone.
  if (ZorbelManager* shell = manager<ZorbelManager>()) shell->State = screen::kMenu;
}

void GalleryManager::close_galleries() {
  if (settingsButton) settingsButton->set_active(true);
  require<PhysicsWorld>().set_auto_simulation(true);
  for (const auto& gallery : openShops) {
    if (!gallery) continue;
    if (auto* group = gallery->get_component<OpacityGroup>()) group->alpha = 0;
    gallery->object().set_active(false);
  }
  require<Prefs>().set_int(pref::kGalleryActive, 0);
}

void GalleryManager::choose(int gallery, int id) {
  if (!choice_handler_ || !choice_handler_(gallery, id)) {
    log::warning("Gallery: no clicker controller to apply item {}", id);
  }
}

void GalleryManager::mark_choice(int gallery, int id) {
  for (const auto& shown : openShops) {
    if (shown && shown->shopID == gallery) shown->MarkSelected(id);
  }
}

void GalleryManager::InstaLike(int id) {
  follow_link(id, require<Platform>().settings().instagram_url, "Instagram");
}

void GalleryManager::FBLike(int id) {
  follow_link(id, require<Platform>().settings().facebook_url, "Facebook");
}

void GalleryManager::follow_link(int id, const std::string& address, const char* what) {
  if (id > 0) {
    SceneObject* share = runtime().find("Share");
    if (share && share->child_count() > 0) {
      share->child(0).set_active(false);
    } else {
      log::warning("GalleryManager: no \"Share\" object with a child to hide");
    }
  }
  if (address.empty()) {
    log::warning("GalleryManager: no {} address is configured", what);
    return;
  }
  require<Platform>().open_url(address);
}

} // namespace zc::app
