#include "engine/render/gl_2d_pass.hpp"

#include "engine/core/log.hpp"
#include "engine/render/gl_shaders.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

namespace zc::gl {

Result<Pass2d> Pass2d::create() {
  Result<Program> program = build_program(k2dVertex, k2dFragment);
  if (!program) return Error{program.error()};
  return Pass2d(std::move(program).value(), make_vertex_array(), make_buffer(), make_buffer());
}

Pass2d::Pass2d(Program program, VertexArray vao, Buffer vbo, Buffer ibo)
    : program_(std::move(program)), vao_(std::move(vao)), vbo_(std::move(vbo)),
      ibo_(std::move(ibo)) {
  screen_uniform_ = glGetUniformLocation(program_.get(), "u_screen");
  texture_uniform_ = glGetUniformLocation(program_.get(), "u_texture");
  glBindVertexArray(vao_.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_.get());
  const auto stride = static_cast<GLsizei>(sizeof(Vertex2D));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        buffer_offset(offsetof(Vertex2D, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, buffer_offset(offsetof(Vertex2D, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, buffer_offset(offsetof(Vertex2D, color)));
  glBindVertexArray(0);
}

namespace {

// The rectangle that two opaque triangles of four corner vertices fill, if that is what they are.
std::optional<ScreenRect> opaque_rectangle(std::span<const Vertex2D> vertices,
                                           std::span<const std::uint32_t> indices) {
  if (vertices.size() != 4 || indices.size() != 6) return std::nullopt;
  float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
  for (const Vertex2D& v : vertices) {
    if (v.color.a < 1.0f) return std::nullopt;
    x0 = std::min(x0, v.position.x);
    x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y);
    y1 = std::max(y1, v.position.y);
  }
  for (const Vertex2D& v : vertices) {
    if ((v.position.x != x0 && v.position.x != x1) || (v.position.y != y0 && v.position.y != y1)) {
      return std::nullopt;
    }
  }
  // Corners only; the triangles must also fill the rectangle between them, not fold over it.
  float area = 0;
  for (std::size_t t = 0; t < 6; t += 3) {
    const Vec2 a = vertices[indices[t]].position, b = vertices[indices[t + 1]].position,
               c = vertices[indices[t + 2]].position;
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  const float want = (x1 - x0) * (y1 - y0);
  if (want <= 0 || std::abs(area - want) > want * 1e-4f) return std::nullopt;
  return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

void Pass2d::triangles(const Texture* texture, std::span<const Vertex2D> in_vertices,
                       std::span<const std::uint32_t> in_indices) {
  if (in_vertices.empty() || in_indices.size() < 3) return;
  const auto base = static_cast<std::uint32_t>(frame_.vertices.size());
  const auto limit = static_cast<std::uint32_t>(in_vertices.size());
  for (std::uint32_t i : in_indices) {
    if (i >= limit) {
      if (!warned_bad_indices_) log::error("2-D triangles: an index points past the vertices");
      warned_bad_indices_ = true;
      return;
    }
  }
  // Resolved now: the texture need not outlive the pass that submitted it.
  const GLuint id = textures_->get(texture);
  const int clip = clip_stack_.empty() ? -1 : clip_stack_.back();
  if (!texture && clip < 0) {
    if (const auto rect = opaque_rectangle(in_vertices, in_indices)) {
      frame_.covers.push_back({*rect, static_cast<std::uint32_t>(frame_.indices.size())});
    }
  }
  if (frame_.batches.empty() || frame_.batches.back().texture != id ||
      frame_.batches.back().clip != clip) {
    frame_.batches.push_back({id, clip, static_cast<std::uint32_t>(frame_.indices.size()), 0});
  }
  frame_.vertices.insert(frame_.vertices.end(), in_vertices.begin(), in_vertices.end());
  const std::size_t whole = in_indices.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; ++i) frame_.indices.push_back(in_indices[i] + base);
  frame_.batches.back().count += static_cast<std::uint32_t>(whole);
}

void Pass2d::push_clip(const ScreenRect& rect) {
  ScreenRect r = rect;
  if (!clip_stack_.empty()) {
    const ScreenRect& outer = frame_.clips[static_cast<std::size_t>(clip_stack_.back())];
    const float x0 = std::max(r.x, outer.x);
    const float y0 = std::max(r.y, outer.y);
    const float x1 = std::min(r.x + r.width, outer.x + outer.width);
    const float y1 = std::min(r.y + r.height, outer.y + outer.height);
    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  frame_.clips.push_back(r);
  clip_stack_.push_back(static_cast<int>(frame_.clips.size()) - 1);
}

void Pass2d::pop_clip() {
  if (!clip_stack_.empty()) clip_stack_.pop_back();
}

namespace {

// Bytewise: the vertex and rectangle types are plain floats without padding.
static_assert(sizeof(Vertex2D) == 8 * sizeof(float) && sizeof(ScreenRect) == 4 * sizeof(float));
template <class T> bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

bool Pass2d::Frame::operator==(const Frame& other) const {
  return batches == other.batches && indices == other.indices &&
         same_bytes(vertices, other.vertices) && same_bytes(clips, other.clips);
}

bool Pass2d::gather(std::span<const std::function<void(Draw2D&)>> passes, TextureCache& textures) {
  std::swap(frame_, last_);
  frame_.vertices.clear();
  frame_.indices.clear();
  frame_.batches.clear();
  frame_.clips.clear();
  frame_.covers.clear();
  clip_stack_.clear();
  textures_ = &textures;
  for (const auto& pass : passes) {
    pass(*this);
    clip_stack_.clear(); // a pass that forgot a pop_clip does not clip the next one
  }
  textures_ = nullptr;
  return !(frame_ == last_);
}

const Pass2d::Cover* Pass2d::last_cover(Vec2 screen) const {
  // Layouts place edges at fractions; an edge less than half a pixel in still covers the
  // centres of the outermost pixels.
  constexpr float kSlack = 0.25f;
  for (auto it = frame_.covers.rbegin(); it != frame_.covers.rend(); ++it) {
    const ScreenRect& r = it->rect;
    if (r.x <= kSlack && r.y <= kSlack && r.x + r.width >= screen.x - kSlack &&
        r.y + r.height >= screen.y - kSlack) {
      return &*it;
    }
  }
  return nullptr;
}

bool Pass2d::covers(Vec2 screen) const { return last_cover(screen) != nullptr; }

Pass2d::Counts Pass2d::submit(Vec2 screen, Vec2 origin) {
  Counts counts;
  counts.vertices = static_cast<int>(frame_.vertices.size());
  if (frame_.batches.empty()) return counts;
  const Cover* cover = last_cover(screen);
  const std::uint32_t start = cover ? cover->first : 0;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_.get());
  glUniform2f(screen_uniform_, screen.x, screen.y);
  glUniform1i(texture_uniform_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_.get());
  // Fresh storage each frame, so the driver need not wait for last frame's draws.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame_.vertices.size() * sizeof(Vertex2D)),
               frame_.vertices.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(frame_.indices.size() * sizeof(std::uint32_t)),
               frame_.indices.data(), GL_STREAM_DRAW);
  int drawn = 0;
  GLuint bound_texture = 0;
  int bound_clip = -1;
  glDisable(GL_SCISSOR_TEST);
  for (const Batch& whole : frame_.batches) {
    // What a cover hides is not drawn.
    if (whole.first + whole.count <= start) continue;
    Batch b = whole;
    if (b.first < start) {
      b.count -= start - b.first;
      b.first = start;
    }
    if (b.count == 0) continue;
    if (b.clip != bound_clip) {
      bound_clip = b.clip;
      if (b.clip < 0) {
        glDisable(GL_SCISSOR_TEST);
      } else {
        const ScreenRect& r = frame_.clips[static_cast<std::size_t>(b.clip)];
        glEnable(GL_SCISSOR_TEST);
        // Scissor boxes count rows from the bottom. Edges are cut to the screen first, so a clip
        // laid out far off it converts to GL's integers without overflow.
        const auto edge = [](float v, float limit) {
          return clamped_cast<GLint>(std::clamp(v, 0.0f, limit));
        };
        const GLint x = edge(std::floor(r.x), screen.x);
        const GLint right = edge(std::ceil(r.x + r.width), screen.x);
        const GLint bottom = edge(std::floor(screen.y - (r.y + r.height)), screen.y);
        const GLint top = edge(std::ceil(screen.y - r.y), screen.y);
        glScissor(x + static_cast<GLint>(origin.x), bottom + static_cast<GLint>(origin.y),
                  std::max(right - x, 0), std::max(top - bottom, 0));
      }
    }
    if (b.texture != bound_texture) {
      bound_texture = b.texture;
      glBindTexture(GL_TEXTURE_2D, b.texture);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                   buffer_offset(std::size_t{b.first} * sizeof(std::uint32_t)));
    ++drawn;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  counts.batches = drawn;
  return counts;
}

} // namespace zc::gl
