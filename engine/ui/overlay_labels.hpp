#pragma once
// Immediate-mode text over everything else: a label asked for during a frame shows in the next
// frame's drawing (the renderer draws before on_gui runs), for that one frame. Lower depth draws
// on top.
#include "engine/render/draw2d.hpp"

#include <string>
#include <vector>

namespace zc {

class OverlayLabels {
public:
  // font_size is in screen pixels; text wraps in the rect, over `backing` (clear: none).
  void add(const ScreenRect& rect, std::string text, float font_size, Color color, int depth,
           Color backing = {0, 0, 0, 0});
  void draw(Draw2D& draw);
  // The labels asked for this frame become the ones drawn.
  void next_frame();

private:
  struct Label {
    ScreenRect rect;
    std::string text;
    float size;
    Color color;
    int depth;
    Color backing;
  };
  std::vector<Label> next_;
  std::vector<Label> shown_;
};

} // namespace zc
