#pragma once
// A stand-in for the clicker controller's SetButton, which tests install to watch the galleries;
// unset, a gallery calls APPManager::Instance.
#include <functional>

namespace zc::app {

struct ClickerHooks {
  // The clicker controller's SetButton: applies item `id` of the gallery stored as "current_shop".
  std::function<void(int)> set_button;
};

ClickerHooks& clicker_hooks();

} // namespace zc::app
