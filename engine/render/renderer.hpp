#pragma once
// The renderer service. Each frame: on_render clears and draws the 3-D scene through the main
// camera, then the 2-D passes run in the order they were added (the interface toolkit adds the
// canvases, then the overlay labels), then the frame is presented. The null renderer of headless
// runs draws nothing but keeps the screen size, so layout and hit tests still work.
#include "engine/core/runtime.hpp"
#include "engine/render/draw2d.hpp"

#include <cmath>
#include <functional>
#include <string>

namespace zc {

// Where the app is laid out in a drawable of `size` pixels: all of it when the drawable is at
// least as tall as 9:16, else the largest 9:16 rectangle that fits, centred between side bars.
inline ScreenRect portrait_area(Vec2 size) {
  constexpr float kPortrait = 9.0f / 16.0f;
  if (size.y <= 0 || size.x <= size.y * kPortrait) return {0, 0, size.x, size.y};
  const float width = std::round(size.y * kPortrait);
  return {std::round((size.x - width) / 2), 0, width, size.y};
}

// A point of the drawable (pixels from its top-left) in the pixels of its portrait area; points on
// the side bars land outside the area.
inline Vec2 to_portrait_area(Vec2 point, Vec2 drawable) {
  const ScreenRect area = portrait_area(drawable);
  return point - Vec2(area.x, area.y);
}

class Renderer : public RuntimeService {
public:
  // Size in pixels of the area the app is laid out in (portrait_area of the drawable).
  virtual Vec2 screen_size() const = 0;
  // Size in pixels of the whole drawable: the window's, or the headless screen's.
  virtual Vec2 drawable_size() const = 0;
  // The colour of the side bars beside a portrait area.
  virtual void set_side_bar_color(Color) {}
  // A pass drawn after the 3-D scene, every frame, in the order added.
  virtual void add_2d_pass(std::function<void(Draw2D&)> pass) = 0;
  // Draws nothing: headless runs.
  virtual bool is_null() const = 0;
};

} // namespace zc
