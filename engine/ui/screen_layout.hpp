#pragma once
// Where every interface object is: the active canvases in sort_order, and below each, its objects
// in drawing order with their rects in canvas units (written to their RectTransforms) and in
// screen pixels, and the clip rectangle their touches stay inside.
#include "engine/core/runtime.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/ui/rect_transform.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zc {

class Graphic;
class OpacityGroup;

// One object below a canvas, in drawing order.
struct UiNode {
  RectTransform* rect = nullptr;
  Graphic* graphic = nullptr;    // the first Image or Text, if any
  OpacityGroup* group = nullptr; // on this object
  std::size_t end = 0;           // index after this object's subtree
  ScreenRect screen;             // the object's rect in screen pixels
  ScreenRect clip;               // touches stay inside
  bool clips_children = false;
};

struct UiCanvas {
  Canvas* canvas = nullptr;
  // Where the canvas stands in the hierarchy among the active canvases (canvases do not nest).
  std::size_t hierarchy_rank = 0;
  float scale = 0;
  std::vector<UiNode> nodes;
};

class ScreenLayout {
public:
  // Lays everything out again when something changed since the last time, the frame moved on or
  // the screen changed size.
  void ensure(const Runtime& runtime, Vec2 screen);
  // As of the last ensure().
  const std::vector<UiCanvas>& canvases() const { return canvases_; }

private:
  void lay_out_children(SceneObject& parent, const Rect& parent_rect, const ScreenRect& clip,
                        UiCanvas& out);
  void lay_out_node(SceneObject& object, RectTransform& rt, const Rect& r, const ScreenRect& clip,
                    UiCanvas& out);

  std::vector<UiCanvas> canvases_;
  std::vector<const RectTransform*> viewports_; // of the scroll views met while laying out
  float screen_height_ = 0;
  std::uint64_t laid_out_epoch_ = 0;
  std::uint64_t laid_out_frame_ = ~std::uint64_t{0};
  Vec2 laid_out_screen_{0, 0};
};

} // namespace zc
