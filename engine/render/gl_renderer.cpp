/*
 * Decides for each frame whether a new picture is needed and, if so, draws the 3-D scene and then
 * the 2-D passes into the portrait area of the window. on_render() gathers both, compares them
 * with the previous gather and may stop there; on_frame_end() takes screenshots and presents only
 * if on_render() drew. The two share their state through Impl, above all the `drawn` flag. Calls
 * that change something the comparison cannot see set `redraw` to force a picture.
 */
#include "engine/render/gl_renderer.hpp"

#include "engine/render/components.hpp"
#include "engine/render/gl_2d_pass.hpp"
#include "engine/render/gl_mesh_cache.hpp"
#include "engine/render/gl_scene_pass.hpp"
#include "engine/render/gl_screenshots.hpp"
#include "engine/render/gl_texture_cache.hpp"

#include <algorithm>

namespace zc {

struct GlRenderer::Impl {
  Impl(GlSurface& s, gl::ScenePass scene_pass, gl::Pass2d pass)
      : surface(s), scene(std::move(scene_pass)), pass_2d(std::move(pass)) {}

  void render(const Runtime& runtime) {
    // Swept before gathering, not after: gathered draws point into the mesh cache, and submit()
    // still follows those pointers.
    textures.sweep();
    meshes.sweep();
    const Vec2 drawable = surface.drawable_size();
    const Vec2 last_size = full;
    // A window may report a size of zero; at least one pixel each way keeps the sizes worked out
    // from it usable.
    full = {std::max(drawable.x, 1.0f), std::max(drawable.y, 1.0f)};
    const ScreenRect area = portrait_area(full);
    size = {area.width, area.height};
    const Camera* camera = Camera::main(runtime);
    const Color clear = camera ? camera->clear_color : Color{0, 0, 0, 1};
    // Gathered whole, so that every pass moves on to this frame's contents.
    bool changed = camera ? scene.gather(runtime, *camera, meshes, textures) : scene.clear();
    // gather() stands left of the || so that it runs even when the scene has already changed.
    changed = pass_2d.gather(passes, textures) || changed;
    const int uploads = textures.take_upload_count() + meshes.take_upload_count();
    // Each of these draws at once, whatever the refresh rate. The damage is not asked for when an
    // earlier condition holds, so its report then waits for a later frame.
    const bool forced =
        full != last_size || redraw || surface.take_damage() || screenshots.due(runtime);
    // The gathers compare with the last frame gathered, not the last one drawn. If something moves
    // in a held-back frame and then rests, they report no change, and only held_back remembers
    // that the screen is out of date.
    changed = changed || held_back || uploads > 0 || !(clear == last_clear);
    last_clear = clear;
    const double now = runtime.time().unscaled_time();
    held_back = changed && !forced && too_soon(now);
    drawn = forced || (changed && !held_back);
    // Leaves the stats and the picture of the last drawn frame in place.
    if (!drawn) return;
    redraw = false;
    last_drawn_at = now;
    stats = {};
    // GL counts rows from the bottom.
    const Vec2 origin{area.x, full.y - area.y - area.height};
    // glClear skips the depth buffer while depth writes are off.
    glDepthMask(GL_TRUE);
    // The bars are made by clearing the whole drawable first. The scissor box then keeps the
    // second clear inside the portrait area, which the viewport alone would not do.
    if (size != full) {
      glViewport(0, 0, static_cast<GLsizei>(full.x), static_cast<GLsizei>(full.y));
      glClearColor(side_bars.r, side_bars.g, side_bars.b, side_bars.a);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_SCISSOR_TEST);
      glScissor(static_cast<GLint>(origin.x), static_cast<GLint>(origin.y),
                static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    }
    glViewport(static_cast<GLint>(origin.x), static_cast<GLint>(origin.y),
               static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // A screen covered by an opaque 2-D rectangle (the loading screen) shows nothing of the 3-D.
    stats.mesh_draws = pass_2d.covers(size) ? 0 : scene.submit();
    const gl::Pass2d::Counts counts = pass_2d.submit(size, origin);
    stats.batches_2d = counts.batches;
    stats.vertices_2d = counts.vertices;
    stats.texture_uploads = uploads;
    stats.gpu_textures = textures.size();
    ++frames_drawn;
  }

  // Whether a draw now would come sooner after the last than the display can show it.
  bool too_soon(double now) const {
    const double rate = surface.refresh_rate();
    // A rate of 0 means no limit, and last_drawn_at stays negative until the first draw.
    if (rate <= 0 || last_drawn_at < 0) return false;
    // Frames' lengths vary: a millisecond of slack keeps 300 fps frames at every fifth for 60 Hz.
    return now - last_drawn_at < 1.0 / rate - 0.001;
  }

  GlSurface& surface;
  // Declared before what draws with them, so they go last.
  gl::TextureCache textures;
  // The scene pass's gathered draws point to parts held here.
  gl::MeshCache meshes;
  gl::ScenePass scene;
  gl::Pass2d pass_2d;
  gl::Screenshots screenshots;
  std::vector<std::function<void(Draw2D&)>> passes;
  FrameStats stats;
  Vec2 size{1, 1}; // the portrait area
  Vec2 full{1, 1}; // the whole drawable
  Color side_bars{0, 0, 0, 1};
  // Of the last frame gathered, whether or not it was drawn.
  Color last_clear;
  // Set by render() and read by on_frame_end() in the same frame.
  bool drawn = false;
  bool redraw = true; // nothing is on the screen yet
  // A change was gathered but came too soon to draw; it carries over until a frame is drawn.
  bool held_back = false;
  double last_drawn_at = -1;
  long frames_drawn = 0;
};

Result<std::unique_ptr<GlRenderer>> GlRenderer::create(GlSurface& surface) {
  Result<gl::ScenePass> scene = gl::ScenePass::create();
  if (!scene) return Error{scene.error()};
  Result<gl::Pass2d> pass_2d = gl::Pass2d::create();
  if (!pass_2d) return Error{pass_2d.error()};
  auto impl = std::make_unique<Impl>(surface, std::move(scene).value(), std::move(pass_2d).value());
  // Catches what the setup calls left behind, as GL keeps an error until it is asked for. On
  // failure impl goes out of scope and its GL objects are deleted.
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    return Error{"GL error " + std::to_string(e) + " while setting up"};
  }
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because deleting Impl needs the complete type, which the header does not have.
GlRenderer::~GlRenderer() = default;

Vec2 GlRenderer::drawable_size() const { return impl_->surface.drawable_size(); }

// Worked out from the surface at each call, so it is right before the first render and straight
// after a resize.
Vec2 GlRenderer::screen_size() const {
  const ScreenRect area = portrait_area(impl_->surface.drawable_size());
  return {area.width, area.height};
}

void GlRenderer::set_side_bar_color(Color color) {
  // Setting the same colour every frame must not force a draw every frame.
  if (color == impl_->side_bars) return;
  impl_->side_bars = color;
  impl_->redraw = true;
}

void GlRenderer::add_2d_pass(std::function<void(Draw2D&)> pass) {
  impl_->passes.push_back(std::move(pass));
}

void GlRenderer::on_render(Runtime& runtime) { impl_->render(runtime); }

void GlRenderer::on_frame_end(Runtime& runtime) {
  if (!impl_->drawn) return;
  // Pixels are read before present(), since a buffer swap may leave the back buffer's contents
  // undefined. The size is that of the whole drawable, side bars included.
  if (!impl_->screenshots.empty()) {
    impl_->screenshots.take_due(runtime, static_cast<int>(impl_->full.x),
                                static_cast<int>(impl_->full.y));
  }
  impl_->surface.present();
}

void GlRenderer::capture_at(std::string file, double game_time) {
  impl_->screenshots.capture_at(std::move(file), game_time);
}

std::vector<std::string> GlRenderer::pending_captures() const {
  return impl_->screenshots.pending();
}

const GlRenderer::FrameStats& GlRenderer::last_frame() const { return impl_->stats; }

void GlRenderer::redraw() { impl_->redraw = true; }

long GlRenderer::frames_drawn() const { return impl_->frames_drawn; }

} // namespace zc
