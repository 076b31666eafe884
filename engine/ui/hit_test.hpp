#pragma once
// Questions about a laid-out screen: which object a touch at a point lands on, and which object
// a scripted tap names.
#include "engine/ui/screen_layout.hpp"

#include <string_view>
#include <vector>

namespace zc {

// The topmost raycast target under a screen point: canvases by sort_order, later nodes over
// earlier ones; visible, inside its clip, no opacity group above it at alpha 0 or with
// blocks_raycasts off. Null when there is none.
// The node takes touches that land in it (inside its clip): an enabled raycast target with no
// opacity group above it at alpha 0 or with blocks_raycasts off.
bool receives_touches(const UiNode& node);

SceneObject* raycast_target_at(const std::vector<UiCanvas>& canvases, Vec2 screen_point);

// Laid-out object number `index` (from 0) of those named `name_or_path` (an object path when it
// contains '/'), in hierarchy order; null when there are not that many.
RectTransform* find_laid_out(const std::vector<UiCanvas>& canvases, std::string_view name_or_path,
                             int index = 0);

} // namespace zc
