#include "engine/ui/hit_test.hpp"

#include "engine/ui/graphics.hpp"

#include <algorithm>

namespace zc {
namespace {

bool inside(const ScreenRect& r, Vec2 p) {
  return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

} // namespace

bool receives_touches(const UiNode& n) {
  const Graphic* g = n.graphic;
  if (!g || !g->enabled() || !g->raycast_target) return false;
  for (const SceneObject* a = &n.rect->object(); a; a = a->parent()) {
    const auto* group = a->get_component<OpacityGroup>();
    if (group && group->enabled() && (!group->blocks_raycasts || group->alpha <= 0)) return false;
  }
  return true;
}

SceneObject* raycast_target_at(const std::vector<UiCanvas>& canvases, Vec2 p) {
  for (auto cn = canvases.rbegin(); cn != canvases.rend(); ++cn) {
    for (auto n = cn->nodes.rbegin(); n != cn->nodes.rend(); ++n) {
      if (inside(n->screen, p) && inside(n->clip, p) && receives_touches(*n)) {
        return &n->rect->object();
      }
    }
  }
  return nullptr;
}

RectTransform* find_laid_out(const std::vector<UiCanvas>& canvases, std::string_view key,
                             int index) {
  const bool by_path = key.find('/') != std::string_view::npos;
  if (!key.empty() && key.front() == '/') key.remove_prefix(1);
  // Canvases are laid out by sort_order; matches count in hierarchy order.
  std::vector<const UiCanvas*> ordered;
  ordered.reserve(canvases.size());
  for (const UiCanvas& cn : canvases) ordered.push_back(&cn);
  std::sort(ordered.begin(), ordered.end(), [](const UiCanvas* a, const UiCanvas* b) {
    return a->hierarchy_rank < b->hierarchy_rank;
  });
  for (const UiCanvas* cn : ordered) {
    for (const UiNode& n : cn->nodes) {
      const SceneObject& o = n.rect->object();
      if (!(by_path ? o.path() == key : o.name() == key)) continue;
      if (index-- == 0) return n.rect;
    }
  }
  return nullptr;
}

} // namespace zc
