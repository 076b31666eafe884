#pragma once
// Creates one gallery per inventory of the configuration under the interface canvas and shows
// one at a time: showing pauses the clicker's physics, enters "GALLERY" and hides the settings
// button; closing undoes that and returns to "MENU". A tapped item goes to the choice handler
// (the clicker registers one) with the number of the gallery it belongs to.
#include "app/gallery/gallery.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/rect_transform.hpp"

#include <functional>
#include <vector>

namespace zc::app {

class GalleryManager : public Component {
public:
  static Handle<GalleryManager> Instance;

  // In gallery-number order: the gallery at position i has shopID i.
  std::vector<Handle<Gallery>> openShops;
  Asset<Template> gallery_prefab;
  Handle<Canvas> canvas;
  Handle<SceneObject> settingsButton;
  // The title bar of each gallery, by gallery number.
  std::vector<std::string> galleryTitles;

  static void describe(Describer<GalleryManager>& d);

  void CreateGalleries();
  void EnableGallery(int g);
  void DisableGallery();
  // DisableGallery without the state change: the galleries hidden, the settings button shown, the
  // physics running, "gallery_active" 0. Applying stored choices at start-up uses it, so that the
  // loading screen's state stays.
  void close_galleries();
  void InstaLike(int id);
  void FBLike(int id);

  // Returns false once whoever registered it is gone.
  using ChoiceHandler = std::function<bool(int gallery, int id)>;
  void set_choice_handler(ChoiceHandler handler) { choice_handler_ = std::move(handler); }
  // Item `id` of gallery `gallery` was tapped.
  void choose(int gallery, int id);
  // Shows the Selected mark on item `id` of gallery `gallery`.
  void mark_choice(int gallery, int id);

protected:
  void awake() override;
  void start() override;

private:
  void follow_link(int id, const std::string& address, const char* what);

  ChoiceHandler choice_handler_;
};

} // namespace zc::app
