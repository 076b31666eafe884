#pragma once
// Placement of interface objects. Inside a canvas, positions are canvas units with the origin at
// the canvas's bottom-left corner and y up; on screen, pixels from the top-left with y down (as
// touches are). An object's rect follows from its parent's rect:
//   anchors   = parent.min + anchorMin/anchorMax * parent.size
//   size      = (anchor max - anchor min) + sizeDelta
//   pivot at  = anchor min + (anchor max - anchor min) * pivot + anchoredPosition
// Layout groups and size fitters may drive a rect instead. The Transform's placement is not used.
#include "engine/core/reflect.hpp"
#include "engine/render/draw2d.hpp"

#include <cstdint>

namespace zc {

class Canvas;
class ScreenLayout;
class UiSystem;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0; // x, y: the minimum corner
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

namespace ui_detail {
// Bumped by every change that can move or resize something; layout reruns when it moved on.
std::uint64_t& layout_epoch();
inline void mark_layout_dirty() { ++layout_epoch(); }
} // namespace ui_detail

class RectTransform : public Component {
public:
  static void describe(Describer<RectTransform>& d);

  Vec2 anchor_min() const { return anchor_min_; }
  Vec2 anchor_max() const { return anchor_max_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 size_delta() const { return size_delta_; }
  Vec2 anchored_position() const { return anchored_position_; }
  void set_anchor_min(Vec2 v) { change(anchor_min_, v); }
  void set_anchor_max(Vec2 v) { change(anchor_max_, v); }
  void set_anchors(Vec2 min, Vec2 max) {
    set_anchor_min(min);
    set_anchor_max(max);
  }
  void set_pivot(Vec2 v) { change(pivot_, v); }
  void set_size_delta(Vec2 v) { change(size_delta_, v); }
  void set_anchored_position(Vec2 v) { change(anchored_position_, v); }

  // Computed placement, brought up to date first when something changed. Zero outside a canvas.
  Rect rect() const;
  ScreenRect screen_rect() const;
  // Canvas units to screen pixels.
  float scale() const;
  Canvas* canvas() const;

  // The placement the last layout computed, without updating it (for the layout code itself).
  const Rect& cached_rect() const { return rect_; }

protected:
  void on_enable() override { ui_detail::mark_layout_dirty(); }
  void on_disable() override { ui_detail::mark_layout_dirty(); }

private:
  friend class ScreenLayout;
  void change(Vec2& field, Vec2 v) {
    if (field == v) return;
    field = v;
    ui_detail::mark_layout_dirty();
  }
  UiSystem* system() const;

  Vec2 anchor_min_{0.5f, 0.5f};
  Vec2 anchor_max_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 size_delta_{100, 100};
  Vec2 anchored_position_{0, 0};

  // Written by layout.
  Rect rect_;
  float scale_ = 1;
  float screen_height_ = 0;
  Canvas* canvas_ = nullptr;
};

// A root of interface objects, scaled so that the reference resolution fits the screen: the scale
// is screen/reference by width (match_width_or_height 0), by height (1), or a logarithmic blend.
class Canvas : public Component {
public:
  Vec2 reference_resolution{1080, 1920};
  float match_width_or_height = 0;
  // Higher orders draw over and receive touches before lower ones.
  int sort_order = 0;

  static void describe(Describer<Canvas>& d);
  float scale_for(Vec2 screen) const;

protected:
  void on_enable() override { ui_detail::mark_layout_dirty(); }
  void on_disable() override { ui_detail::mark_layout_dirty(); }
};

// Clips drawing and touches of its children to its rect (scroll views' viewports clip anyway).
class RectMask : public Component {
public:
  static void describe(Describer<RectMask>&) {}
};

// Fades a subtree: alpha multiplies into everything drawn below it; at alpha 0 nothing shows and
// nothing receives touches. interactable false disables the controls below; blocks_raycasts false
// lets touches through.
class OpacityGroup : public Component {
public:
  float alpha = 1;
  bool interactable = true;
  bool blocks_raycasts = true;

  static void describe(Describer<OpacityGroup>& d);
};

// Whether every opacity group at or above `object` lets its controls be used.
bool groups_allow_interaction(const SceneObject& object);

} // namespace zc
