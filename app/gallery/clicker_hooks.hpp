#pragma once
// How the galleries reach the clicker controller without depending on it: the controller
// installs its operations here when it is built.
#include <functional>

namespace zc::app {

struct ClickerHooks {
  // The clicker controller's SetButton: applies item `id` of the gallery stored as "current_shop".
  std::function<void(int)> set_button;
};

ClickerHooks& clicker_hooks();

} // namespace zc::app
