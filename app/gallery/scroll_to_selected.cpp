#include "app/gallery/scroll_to_selected.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/tween/value_tween.hpp"

namespace zc::app {

void ScrollToSelected::describe(Describer<ScrollToSelected>& d) {
  d.field("_AnimTime", &ScrollToSelected::_AnimTime)
      .field("_Snap", &ScrollToSelected::_Snap)
      .field("_LockX", &ScrollToSelected::_LockX)
      .field("_LockY", &ScrollToSelected::_LockY)
      .field("_MaskTransform", &ScrollToSelected::_MaskTransform);
}

void ScrollToSelected::awake() {
  mScrollRect = get_component<ScrollRect>();
  if (mScrollRect) mContent = mScrollRect->content;
}

Vec3 ScrollToSelected::world_position(const RectTransform& rect) {
  const Rect r = rect.rect();
  const Vec2 pivot = rect.pivot();
  return {r.x + pivot.x * r.width, r.y + pivot.y * r.height, 0};
}

void ScrollToSelected::set_world_position(RectTransform& rect, Vec3 position) {
  const Vec3 now = world_position(rect);
  rect.set_anchored_position(rect.anchored_position() +
                             Vec2(position.x - now.x, position.y - now.y));
}

void ScrollToSelected::CenterOnItem(RectTransform& target) {
  if (!_MaskTransform || !mContent) {
    log::warning("ScrollToSelected: no viewport or content to centre in");
    return;
  }
  const Vec3 m = world_position(*_MaskTransform);
  const Rect mask = _MaskTransform->rect();
  const Vec2 pivot = _MaskTransform->pivot();
  // The rect's centre relative to its pivot.
  const Vec3 c{(0.5f - pivot.x) * mask.width, (0.5f - pivot.y) * mask.height, 0};
  const Vec3 d = m + c - world_position(target);
  const Vec3 current = world_position(*mContent);
  Vec3 n = current + Vec3(d.x, d.y, 0);
  if (_LockX) n.x = current.x;
  if (_LockY) n.y = current.y;
  if (_Snap) {
    set_world_position(*mContent, n);
    return;
  }
  Handle<RectTransform> content = mContent;
  tween_to(
      *this,
      [content] {
        const Vec3 p = content ? world_position(*content) : Vec3(0);
        return Vec2(p.x, p.y);
      },
      [content](Vec2 p) {
        if (content) set_world_position(*content, Vec3(p, 0));
      },
      Vec2(n.x, n.y), _AnimTime);
}

} // namespace zc::app
