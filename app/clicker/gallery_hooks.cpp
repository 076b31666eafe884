#include "app/clicker/gallery_hooks.hpp"

namespace zc::app {

GalleryHooks& gallery_hooks() {
  static GalleryHooks hooks;
  return hooks;
}

} // namespace zc::app
