#include "app/clicker/app_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/audio/audio_manager.hpp"
#include "app/cross_promotion/cross_promo_populate.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/ui_system.hpp"

#include <cstddef>

namespace zc::app {

Handle<APPManager> APPManager::Instance;

namespace {

constexpr float kTiltForce = 10;
constexpr Vec3 kSquashed{1.02f, 0.5f, 1.02f};
constexpr Vec3 kReleased{1.03f, 1, 1.03f};
constexpr double kSquashSeconds = 0.1;

GalleryManager* galleries() {
  GalleryManager* found = manager<GalleryManager>();
  if (!found) log::warning("no gallery manager");
  return found;
}

// Inventory entry `id` (counting from 1) of gallery `g`; null, logged, when there is none, so
// that a stale stored choice or a bad button leaves the gallery's current look alone.
const ItemSO* inventory_entry(int g, int id) {
  const ZorbelConfig* config = app_config();
  if (!config) {
    log::error("no app configuration: item {} of gallery {} is not applied", id, g);
    return nullptr;
  }
  const auto& shops = config->Shops_SO;
  const auto gallery = static_cast<std::size_t>(g);
  if (gallery >= shops.size() || !shops[gallery]) {
    log::error("no inventory for gallery {}", g);
    return nullptr;
  }
  const auto& inventory = shops[gallery]->shopInventory;
  if (id < 1 || static_cast<std::size_t>(id) > inventory.size() ||
      !inventory[static_cast<std::size_t>(id) - 1]) {
    log::error("gallery {} has no item {}: nothing applied", g, id);
    return nullptr;
  }
  return inventory[static_cast<std::size_t>(id) - 1].get();
}

// Moves gallery g's Selected mark to the choice just applied.
void mark_choice(int g, int id) {
  if (GalleryManager* found = manager<GalleryManager>()) found->mark_choice(g, id);
}

} // namespace

void APPManager::describe(Describer<APPManager>& d) {
  d.field("rend", &APPManager::rend)
      .state("button", &APPManager::button)
      .field("button_clicker", &APPManager::button_clicker)
      .field("background", &APPManager::background)
      .field("rb", &APPManager::rb)
      .state("vTouchPos", &APPManager::vTouchPos)
      .field("click_audio", &APPManager::click_audio);
  d.operation("SetButton", &APPManager::SetButton)
      .operation("OpenGallery", &APPManager::OpenGallery)
      .operation("GoMenu", &APPManager::GoMenu)
      .operation("PlayClicker", &APPManager::PlayClicker);
  d.instance(&APPManager::Instance);
}

void APPManager::awake() {
  if (!claim_instance(Instance, *this)) return;
}

void APPManager::start() {
  require<Platform>().keep_screen_awake(true);
  click_audio = "1";
  GalleryManager* shown = manager<GalleryManager>();
  if (shown) {
    shown->set_choice_handler([self = Handle<APPManager>(this)](int gallery, int id) {
      if (!self) return false;
      self->choose(gallery, id);
      return true;
    });
  }
  Prefs& prefs = require<Prefs>();
  // Any one stored choice brings all three back (an unchosen one as item 1); only a first start
  // keeps the scene as set up.
  const bool chosen_before = prefs.has_key(pref::last_choice(kSkins)) ||
                             prefs.has_key(pref::last_choice(kSounds)) ||
                             prefs.has_key(pref::last_choice(kBackgrounds));
  if (!chosen_before) return;
  // The loading screen may still be up: the galleries close, the screen state stays its own.
  if (shown) {
    shown->close_galleries();
  } else {
    log::warning("no gallery manager");
  }
  for (int gallery : {kBackgrounds, kSounds, kSkins}) {
    prefs.set_int(pref::kCurrentShop, gallery);
    const int id = prefs.get_int(pref::last_choice(gallery), 1);
    button = id;
    apply_choice(gallery, id);
  }
}

void APPManager::update() {
  const Input& input = require<Input>();

  // A paused world does not step, so forces added meanwhile would all land in its first step.
  if (rb && require<PhysicsWorld>().auto_simulation()) {
    rb->add_force(Vec3(kTiltForce * input.acceleration().x, 0, 0));
  }

  if (input.touch_count() == 0) return;
  const Touch& touch = input.touch(0);
  if (touch.phase != TouchPhase::began) return;
  if (require<UiSystem>().is_pointer_over_ui(touch.finger_id)) return;
  vTouchPos = touch.position;
  PlayClicker();
}

void APPManager::SetButton(int id) { choose(require<Prefs>().get_int(pref::kCurrentShop), id); }

void APPManager::choose(int gallery, int id) {
  button = id;
  if (GalleryManager* found = galleries()) found->DisableGallery();
  apply_choice(gallery, id);
}

void APPManager::apply_choice(int gallery, int id) {
  switch (gallery) {
  case kSkins:
    apply_skin(id);
    break;
  case kSounds:
    click_audio = std::to_string(id);
    require<Prefs>().set_int(pref::last_choice(kSounds), id);
    mark_choice(kSounds, id);
    break;
  case kBackgrounds:
    apply_background(id);
    break;
  default:
    break;
  }
}

void APPManager::apply_skin(int id) {
  const ItemSO* entry = inventory_entry(kSkins, id);
  if (!entry) return;
  if (!rend || rend->materials().size() < 2) {
    log::error("the clicker model has no second material for skin {}", id);
    return;
  }
  rend->materials()[1].main_texture = entry->texture;
  require<Prefs>().set_int(pref::last_choice(kSkins), id);
  mark_choice(kSkins, id);
}

void APPManager::apply_background(int id) {
  const ItemSO* entry = inventory_entry(kBackgrounds, id);
  if (!entry) return;
  MeshRenderer* renderer = background ? background->get_component<MeshRenderer>() : nullptr;
  Material* material = renderer ? renderer->material() : nullptr;
  if (!material) {
    log::error("the background has no material for background {}", id);
    return;
  }
  const DarkMode* theme = manager<DarkMode>();
  material->main_texture = theme ? theme->themed_backdrop(entry->texture) : entry->texture;
  // The first background is one picture across the mesh; the others are tiles.
  material->main_texture_scale = id == 1 ? Vec2(1, 1) : Vec2(3, 4);
  require<Prefs>().set_int(pref::last_choice(kBackgrounds), id);
  mark_choice(kBackgrounds, id);
}

void APPManager::OpenGallery(int g) {
  require<PhysicsWorld>().set_auto_simulation(false);
  if (g >= kSkins && g <= kBackgrounds) {
    if (GalleryManager* found = galleries()) found->EnableGallery(g);
  }
  // The open gallery's more-games panel is filled by the cycle this starts.
  if (CrossPromoPopulate* panel = manager<CrossPromoPopulate>()) panel->Start();
}

void APPManager::GoMenu() {
  if (GalleryManager* found = galleries()) found->EnableGallery(kSkins);
}

void APPManager::PlayClicker() {
  if (!tap_anywhere_) {
    const Camera* camera = Camera::main(runtime());
    if (!camera) return;
    const auto hit = require<PhysicsWorld>().raycast(camera->screen_point_to_ray(vTouchPos));
    if (!hit || !hit->object || hit->object->tag() != "clicker") return;
  }
  click();
}

void APPManager::click() {
  if (AudioManager* audio = manager<AudioManager>()) {
    audio->Play(click_audio.empty() ? "1" : click_audio);
  } else {
    log::warning("no audio manager: the click is silent");
  }
  clicked.invoke();
  start_routine(Squash());
}

Routine APPManager::Squash() {
  if (button_clicker) button_clicker->transform().set_local_scale(kSquashed);
  co_await wait_seconds(kSquashSeconds);
  if (button_clicker) button_clicker->transform().set_local_scale(kReleased);
}

} // namespace zc::app
