#pragma once
// The 2-D pass: runs the 2-D passes into one vertex and index buffer, split into batches where
// the texture or the clip rectangle changes, then draws the batches over the 3-D scene with
// straight alpha blending. Gathering and drawing are apart, so that the renderer can leave a
// frame undrawn when it is the same as the last one drawn.
#include "engine/core/result.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/gl_objects.hpp"
#include "engine/render/gl_texture_cache.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zc::gl {

class Pass2d final : public Draw2D {
public:
  static Result<Pass2d> create();

  struct Counts {
    int batches = 0;
    int vertices = 0;
  };
  // Runs the passes into this frame's buffers (uploading new textures); returns whether they
  // differ from the previous gather's.
  bool gather(std::span<const std::function<void(Draw2D&)>> passes, TextureCache& textures);
  // Whether an opaque, untextured quad of this frame covers the whole `screen`: then nothing
  // drawn before it shows (the 3-D pass need not run) and submit starts at the last such quad.
  bool covers(Vec2 screen) const;
  // Draws what was gathered; `screen` is the size in pixels of the area drawn to, `origin` that
  // area's lower-left corner in the drawable, for clip boxes.
  Counts submit(Vec2 screen, Vec2 origin = {0, 0});

  void triangles(const Texture* texture, std::span<const Vertex2D> vertices,
                 std::span<const std::uint32_t> indices) override;
  void push_clip(const ScreenRect& rect) override;
  void pop_clip() override;

private:
  struct Batch {
    GLuint texture = 0;
    int clip = -1; // index into clips_, -1 for none
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const Batch&) const = default;
  };
  // An opaque axis-aligned rectangle drawn untextured and unclipped, from index `first` on.
  struct Cover {
    ScreenRect rect;
    std::uint32_t first = 0;
  };
  struct Frame {
    std::vector<Vertex2D> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Batch> batches;
    std::vector<ScreenRect> clips;
    std::vector<Cover> covers; // follow from the rest, so not compared
    bool operator==(const Frame& other) const;
  };
  // The last cover of the whole screen, or null.
  const Cover* last_cover(Vec2 screen) const;
  Pass2d(Program program, VertexArray vao, Buffer vbo, Buffer ibo);

  Program program_;
  GLint screen_uniform_ = -1, texture_uniform_ = -1;
  VertexArray vao_;
  Buffer vbo_, ibo_;

  // This frame's submissions, and the previous frame's.
  TextureCache* textures_ = nullptr;
  Frame frame_, last_;
  std::vector<int> clip_stack_;
  bool warned_bad_indices_ = false;
};

} // namespace zc::gl
