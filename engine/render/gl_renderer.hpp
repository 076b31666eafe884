#pragma once
// The OpenGL ES 3.0 renderer of windowed runs. Each frame: clear with the main camera's clear
// colour, draw every active MeshRenderer (opaque first, then those with translucent colour), then
// the 2-D passes through one batched vertex buffer, and present in on_frame_end so that
// end-of-frame routines still belong to the frame.
//
// A frame is drawn only when it would differ from the one on the screen: what every pass would
// draw is gathered first and compared with the last frame's, so that any visible change (a
// moved, recoloured or animated object, new pixels, a text edit, the window's size or damage)
// draws, and an unchanged screen costs no drawing and no present. A due screenshot draws too.
// Changes are drawn at most at the display's refresh rate (by the frames' game time): the loop
// may run faster for input and audio, but a picture the display never shows costs energy for
// nothing. A change held back is drawn with the next frame that may draw.
//
// 2-D blending is straight (not premultiplied) alpha, as pictures decode: colour = src * a +
// dst * (1 - a). Colours are sRGB values throughout; only the lit shader converts to linear light
// for its maths and back.
//
// The renderer keeps GPU copies of the textures and meshes it draws, holding them weakly: a copy
// is made on first draw, made again when a texture's pixels changed, and freed at the start of
// the frame after its texture or mesh went away.
#include "engine/core/result.hpp"
#include "engine/render/renderer.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zc {

// Where the renderer draws: a window with a current GL ES 3.0 context.
class GlSurface {
public:
  virtual ~GlSurface() = default;
  virtual Vec2 drawable_size() const = 0;
  virtual void present() = 0;
  // Whether the window lost what was presented (uncovered, restored) since the last call.
  virtual bool take_damage() { return false; }
  // How often the display shows a new picture, in Hz; 0 when there is no such limit.
  virtual double refresh_rate() const { return 0; }
};

class GlRenderer : public Renderer {
public:
  // Builds the shaders and buffers; needs the surface's context current, and the renderer must go
  // before the surface does.
  static Result<std::unique_ptr<GlRenderer>> create(GlSurface& surface);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  Vec2 screen_size() const override;
  Vec2 drawable_size() const override;
  void add_2d_pass(std::function<void(Draw2D&)> pass) override;
  void set_side_bar_color(Color color) override;
  bool is_null() const override { return false; }

  void on_render(Runtime& runtime) override;
  void on_frame_end(Runtime& runtime) override;

  // Saves the first frame drawn at or after `game_time` as a PNG.
  void capture_at(std::string file, double game_time);
  std::vector<std::string> pending_captures() const;

  struct FrameStats {
    int mesh_draws = 0;
    int batches_2d = 0;
    int vertices_2d = 0;
    int texture_uploads = 0;
    std::size_t gpu_textures = 0; // held after the frame
  };
  // Of the last frame drawn.
  const FrameStats& last_frame() const;
  // Draws the next frame even if nothing changed (benchmarks of drawing).
  void redraw();
  long frames_drawn() const;

private:
  struct Impl;
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace zc
