#pragma once
// Stand-ins for the gallery manager's EnableGallery and DisableGallery, which tests install to
// watch the clicker controller; unset, the controller calls GalleryManager::Instance.
#include <functional>

namespace zc::app {

struct GalleryHooks {
  std::function<void(int)> enable;
  std::function<void()> disable;
};

GalleryHooks& gallery_hooks();

} // namespace zc::app
