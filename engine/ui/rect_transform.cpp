#include "engine/ui/rect_transform.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/ui/ui_system.hpp"

#include <cmath>

namespace zc {

std::uint64_t& ui_detail::layout_epoch() {
  static std::uint64_t epoch = 1;
  return epoch;
}

void RectTransform::describe(Describer<RectTransform>& d) {
  d.field("anchorMin", &RectTransform::anchor_min_)
      .field("anchorMax", &RectTransform::anchor_max_)
      .field("pivot", &RectTransform::pivot_)
      .field("sizeDelta", &RectTransform::size_delta_)
      .animated("anchoredPosition", &RectTransform::anchored_position_,
                &RectTransform::set_anchored_position);
}

UiSystem* RectTransform::system() const {
  Runtime* r = object().runtime();
  return r ? r->service<UiSystem>() : nullptr;
}

Rect RectTransform::rect() const {
  if (UiSystem* ui = system()) ui->ensure_layout();
  return rect_;
}

float RectTransform::scale() const {
  if (UiSystem* ui = system()) ui->ensure_layout();
  return scale_;
}

Canvas* RectTransform::canvas() const {
  if (UiSystem* ui = system()) ui->ensure_layout();
  return canvas_;
}

ScreenRect RectTransform::screen_rect() const {
  const Rect r = rect();
  return {r.x * scale_, screen_height_ - (r.y + r.height) * scale_, r.width * scale_,
          r.height * scale_};
}

void Canvas::describe(Describer<Canvas>& d) {
  d.field("referenceResolution", &Canvas::reference_resolution)
      .field("matchWidthOrHeight", &Canvas::match_width_or_height)
      .field("sortOrder", &Canvas::sort_order);
}

float Canvas::scale_for(Vec2 screen) const {
  if (reference_resolution.x <= 0 || reference_resolution.y <= 0) return 1;
  const float log_w = std::log2(screen.x / reference_resolution.x);
  const float log_h = std::log2(screen.y / reference_resolution.y);
  const float match = std::clamp(match_width_or_height, 0.0f, 1.0f);
  return std::exp2(log_w + (log_h - log_w) * match);
}

void OpacityGroup::describe(Describer<OpacityGroup>& d) {
  d.animated("alpha", &OpacityGroup::alpha)
      .field("interactable", &OpacityGroup::interactable)
      .field("blocksRaycasts", &OpacityGroup::blocks_raycasts);
}

bool groups_allow_interaction(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent()) {
    if (const auto* g = o->get_component<OpacityGroup>(); g && g->enabled() && !g->interactable) {
      return false;
    }
  }
  return true;
}

} // namespace zc
