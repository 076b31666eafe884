#include "engine/ui/screen_layout.hpp"

#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"

#include <algorithm>

namespace zc {
namespace {

constexpr ScreenRect kNoClip{-1e9f, -1e9f, 2e9f, 2e9f};

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace

void ScreenLayout::ensure(const Runtime& runtime, Vec2 screen) {
  const std::uint64_t frame = runtime.time().frame_count();
  const std::uint64_t epoch = ui_detail::layout_epoch();
  if (epoch == laid_out_epoch_ && frame == laid_out_frame_ && screen == laid_out_screen_) return;
  laid_out_epoch_ = epoch;
  laid_out_frame_ = frame;
  laid_out_screen_ = screen;
  screen_height_ = screen.y;
  canvases_.clear();
  viewports_.clear();

  std::vector<std::pair<Canvas*, std::size_t>> found;
  const auto collect = [&](auto& self, SceneObject& o) -> void {
    if (!o.active_in_hierarchy()) return;
    if (auto* c = o.get_component<Canvas>(); c && c->enabled()) {
      found.emplace_back(c, found.size());
      return;
    }
    for (const auto& child : o.children()) self(self, *child);
  };
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) collect(collect, *root);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first->sort_order < b.first->sort_order;
  });

  for (const auto& [canvas, rank] : found) {
    UiCanvas& cn = canvases_.emplace_back();
    cn.canvas = canvas;
    cn.hierarchy_rank = rank;
    cn.scale = canvas->scale_for(screen);
    const Rect whole{0, 0, screen.x / cn.scale, screen.y / cn.scale};
    if (auto* rt = canvas->get_component<RectTransform>()) {
      lay_out_node(canvas->object(), *rt, whole, kNoClip, cn);
    } else {
      lay_out_children(canvas->object(), whole, kNoClip, cn);
    }
  }
  // Layout itself marks nothing dirty, but what it calls may; this result stands.
  laid_out_epoch_ = ui_detail::layout_epoch();
}

void ScreenLayout::lay_out_children(SceneObject& parent, const Rect& parent_rect,
                                    const ScreenRect& clip, UiCanvas& out) {
  std::vector<RectTransform*> driven;
  std::vector<Rect> driven_rects;
  if (auto* group = parent.get_component<LayoutGroup>(); group && group->enabled()) {
    driven = layout_children(parent);
    group->arrange(parent_rect, driven, driven_rects, out.scale);
  }
  for (const auto& child : parent.children()) {
    if (!child->active_in_hierarchy()) continue;
    auto* rt = child->get_component<RectTransform>();
    if (!rt) continue;
    Rect r;
    if (auto it = std::find(driven.begin(), driven.end(), rt); it != driven.end()) {
      r = driven_rects[static_cast<std::size_t>(it - driven.begin())];
    } else {
      const Vec2 pmin = parent_rect.min(), psize = parent_rect.size();
      const Vec2 amin = pmin + rt->anchor_min_ * psize;
      const Vec2 amax = pmin + rt->anchor_max_ * psize;
      Vec2 size = (amax - amin) + rt->size_delta_;
      if (auto* fit = child->get_component<ContentSizeFitter>(); fit && fit->enabled()) {
        if (fit->horizontal_fit == FitMode::preferred_size) {
          size.x = preferred_size(*child, 0, size.x, out.scale);
        }
        if (fit->vertical_fit == FitMode::preferred_size) {
          size.y = preferred_size(*child, 1, size.x, out.scale);
        }
        if (fit->limit_to_parent) {
          size = glm::min(size, glm::max(psize - fit->parent_margin, Vec2(0, 0)));
        }
      }
      const Vec2 at = amin + (amax - amin) * rt->pivot_ + rt->anchored_position_;
      const Vec2 min = at - size * rt->pivot_;
      r = {min.x, min.y, size.x, size.y};
    }
    lay_out_node(*child, *rt, r, clip, out);
  }
}

void ScreenLayout::lay_out_node(SceneObject& object, RectTransform& rt, const Rect& r,
                                const ScreenRect& clip, UiCanvas& out) {
  rt.rect_ = r;
  rt.scale_ = out.scale;
  rt.screen_height_ = screen_height_;
  rt.canvas_ = out.canvas;
  const std::size_t index = out.nodes.size();
  UiNode& node = out.nodes.emplace_back();
  node.rect = &rt;
  node.graphic = object.get_component<Graphic>();
  node.group = object.get_component<OpacityGroup>();
  node.screen = {r.x * out.scale, screen_height_ - (r.y + r.height) * out.scale,
                 r.width * out.scale, r.height * out.scale};
  node.clip = clip;
  bool clips = object.get_component<RectMask>() != nullptr;
  if (auto* scroll = object.get_component<ScrollRect>()) {
    if (const RectTransform* view = scroll->viewport_rect()) viewports_.push_back(view);
  }
  clips = clips || std::find(viewports_.begin(), viewports_.end(), &rt) != viewports_.end();
  node.clips_children = clips;
  const ScreenRect inner = clips ? intersect(clip, node.screen) : clip;
  lay_out_children(object, r, inner, out);
  out.nodes[index].end = out.nodes.size();
}

} // namespace zc
