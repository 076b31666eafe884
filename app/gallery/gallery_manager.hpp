#pragma once
// Creates one gallery per inventory of the configuration under the interface canvas and shows
// one at a time: showing pauses the clicker's physics, enters "GALLERY" and hides the settings
// button; closing undoes that and returns to "MENU".
#include "app/gallery/gallery.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/rect_transform.hpp"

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
  void InstaLike(int id);
  void FBLike(int id);

protected:
  void awake() override;
  void start() override;

private:
  void follow_link(int id, const std::string& address, const char* what);
};

} // namespace zc::app
