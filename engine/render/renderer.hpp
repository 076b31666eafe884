#pragma once
// The renderer service. Each frame: on_render clears and draws the 3-D scene through the main
// camera, then the 2-D passes run in the order they were added (the interface toolkit adds the
// canvases, then the overlay labels), then the frame is presented. The null renderer of headless
// runs draws nothing but keeps the screen size, so layout and hit tests still work.
#include "engine/core/runtime.hpp"
#include "engine/render/draw2d.hpp"

#include <functional>
#include <string>

namespace zc {

class Renderer : public RuntimeService {
public:
  // Size of the drawable area in pixels.
  virtual Vec2 screen_size() const = 0;
  // A pass drawn after the 3-D scene, every frame, in the order added.
  virtual void add_2d_pass(std::function<void(Draw2D&)> pass) = 0;
  // Draws nothing: headless runs.
  virtual bool is_null() const = 0;
};

} // namespace zc
