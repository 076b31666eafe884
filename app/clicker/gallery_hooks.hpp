#pragma once
// How the clicker controller reaches the gallery manager's EnableGallery and DisableGallery
// without depending on it: the gallery side fills these in, and an unset hook is logged.
#include <functional>

namespace zc::app {

struct GalleryHooks {
  std::function<void(int)> enable;
  std::function<void()> disable;
};

GalleryHooks& gallery_hooks();

} // namespace zc::app
