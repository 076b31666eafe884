#include "app/gallery/clicker_hooks.hpp"

namespace zc::app {

ClickerHooks& clicker_hooks() {
  static ClickerHooks hooks;
  return hooks;
}

} // namespace zc::app
