#pragma once
// Moves a scroll view's content so that one of its elements comes to the centre of the visible
// area, at once or with a short eased move.
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"

namespace zc::app {

class ScrollToSelected : public Component {
public:
  float _AnimTime = 0.15f;              // NOLINT(bugprone-reserved-identifier): content field name
  bool _Snap = false;                   // NOLINT(bugprone-reserved-identifier): content field name
  bool _LockX = false;                  // NOLINT(bugprone-reserved-identifier): content field name
  bool _LockY = true;                   // NOLINT(bugprone-reserved-identifier): content field name
  Handle<RectTransform> _MaskTransform; // NOLINT(bugprone-reserved-identifier): content field name

  static void describe(Describer<ScrollToSelected>& d);

  void CenterOnItem(RectTransform& target);

  // Interface rects have no placement of their own beyond the canvas, so their "world position"
  // is the pivot's position in canvas units.
  static Vec3 world_position(const RectTransform& rect);
  static void set_world_position(RectTransform& rect, Vec3 position);

protected:
  void awake() override;

private:
  Handle<ScrollRect> mScrollRect; // NOLINT(readability-identifier-naming): the product's field name
  Handle<RectTransform> mContent; // NOLINT(readability-identifier-naming): the product's field name
};

} // namespace zc::app
