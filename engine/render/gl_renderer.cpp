#include "engine/render/gl_renderer.hpp"

#include "engine/core/log.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/components.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zc {
namespace {

// ---- shaders ----

constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform vec4 u_uv_transform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = u_normal_matrix * a_normal;
  v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
  gl_Position = u_view_projection * world;
}
)";

// Blinn-Phong with a Schlick fresnel, in linear light: a key light, a hemisphere-tinted ambient
// and a soft rim so that the silhouette separates from the background.
constexpr const char* kLitFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_gloss;
uniform vec3 u_camera_position;
uniform vec3 u_to_light;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
vec3 to_linear(vec3 c) { return pow(c, vec3(2.2)); }
void main() {
  vec4 base = u_color * texture(u_texture, v_uv);
  vec3 albedo = to_linear(base.rgb);
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  vec3 l = normalize(u_to_light);
  float ndl = max(dot(n, l), 0.0);
  vec3 h = normalize(l + v);
  float shininess = exp2(mix(3.0, 11.0, u_gloss));
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(h, v), 0.0), 5.0);
  float specular = (shininess + 8.0) / 25.1327 * pow(max(dot(n, h), 0.0), shininess) * fresnel *
                   u_gloss * ndl;
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * (0.15 + 0.35 * u_gloss);
  vec3 ambient = u_ambient * (0.8 + 0.2 * n.y);
  vec3 lit = albedo * (ambient + u_light_color * ndl) + u_light_color * specular +
             rim * mix(u_ambient, u_light_color, 0.5);
  o_color = vec4(pow(clamp(lit, 0.0, 1.0), vec3(1.0 / 2.2)), base.a);
}
)";

constexpr const char* kUnlitFragment = R"(#version 300 es
precision mediump float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color * texture(u_texture, v_uv); }
)";

constexpr const char* k2dVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0,
                     0.0, 1.0);
}
)";

constexpr const char* k2dFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

GLuint compile(GLenum kind, const char* source, std::string& error) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    error = std::string("shader: ") + text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint link(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, error) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    error = std::string("program: ") + text;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

struct MeshProgram {
  GLuint id = 0;
  GLint model = -1, normal_matrix = -1, view_projection = -1, uv_transform = -1, texture = -1,
        color = -1, gloss = -1, camera_position = -1, to_light = -1, light_color = -1, ambient = -1;

  bool make(const char* fragment, std::string& error) {
    id = link(kMeshVertex, fragment, error);
    if (!id) return false;
    auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
    model = at("u_model");
    normal_matrix = at("u_normal_matrix");
    view_projection = at("u_view_projection");
    uv_transform = at("u_uv_transform");
    texture = at("u_texture");
    color = at("u_color");
    gloss = at("u_gloss");
    camera_position = at("u_camera_position");
    to_light = at("u_to_light");
    light_color = at("u_light_color");
    ambient = at("u_ambient");
    return true;
  }
};

Vec3 linear(const Color& c) { return glm::pow(Vec3(c.r, c.g, c.b), Vec3(2.2f)); }

// Textures that went away, for the renderer to delete on its own thread at the next frame.
std::mutex released_mutex;
std::vector<unsigned> released_textures;

void queue_release(unsigned id) {
  std::lock_guard lock(released_mutex);
  released_textures.push_back(id);
}

struct GpuSubMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
};

struct GpuMesh {
  std::weak_ptr<const Mesh> source;
  std::vector<GpuSubMesh> parts;
};

struct Batch {
  GLuint texture = 0;
  int clip = -1; // index into clips, -1 for none
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct Capture {
  std::string file;
  double at = 0;
};

} // namespace

struct GlRenderer::Impl : Draw2D {
  GlSurface& surface;
  std::string error;
  MeshProgram lit, unlit;
  GLuint program_2d = 0;
  GLint screen_2d = -1, texture_2d = -1;
  GLuint vao_2d = 0, vbo_2d = 0, ibo_2d = 0;
  GLuint white = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::vector<std::function<void(Draw2D&)>> passes;
  std::vector<Capture> captures;
  FrameStats stats;
  Vec2 size{1, 1};

  // This frame's 2-D submissions.
  std::vector<Vertex2D> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Batch> batches;
  std::vector<ScreenRect> clips;
  std::vector<int> clip_stack;
  bool warned_bad_indices = false;

  explicit Impl(GlSurface& s) : surface(s) {}

  bool make() {
    if (!lit.make(kLitFragment, error) || !unlit.make(kUnlitFragment, error)) return false;
    program_2d = link(k2dVertex, k2dFragment, error);
    if (!program_2d) return false;
    screen_2d = glGetUniformLocation(program_2d, "u_screen");
    texture_2d = glGetUniformLocation(program_2d, "u_texture");

    glGenVertexArrays(1, &vao_2d);
    glGenBuffers(1, &vbo_2d);
    glGenBuffers(1, &ibo_2d);
    glBindVertexArray(vao_2d);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_2d);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex2D));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, color)));
    glBindVertexArray(0);

    const std::uint8_t opaque_white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, opaque_white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
      error = "GL error " + std::to_string(e) + " while setting up";
      return false;
    }
    return true;
  }

  void release() {
    for (auto& [mesh, gpu] : meshes) free_mesh(gpu);
    meshes.clear();
    delete_released_textures();
    for (GLuint program : {lit.id, unlit.id, program_2d}) {
      if (program) glDeleteProgram(program);
    }
    if (vao_2d) glDeleteVertexArrays(1, &vao_2d);
    if (vbo_2d) glDeleteBuffers(1, &vbo_2d);
    if (ibo_2d) glDeleteBuffers(1, &ibo_2d);
    if (white) glDeleteTextures(1, &white);
  }

  static void delete_released_textures() {
    std::vector<unsigned> ids;
    {
      std::lock_guard lock(released_mutex);
      ids.swap(released_textures);
    }
    if (!ids.empty()) glDeleteTextures(static_cast<GLsizei>(ids.size()), ids.data());
  }

  // ---- textures ----

  GLuint texture_id(const Texture* texture) {
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return white;
    if (texture->gpu_id && texture->gpu_version == texture->version()) return texture->gpu_id;
    if (!texture->gpu_id) glGenTextures(1, &texture->gpu_id);
    glBindTexture(GL_TEXTURE_2D, texture->gpu_id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texture->pixels().data());
    const GLint wrap = texture->wrap == Texture::Wrap::repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (texture->smooth) {
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    texture->gpu_version = texture->version();
    return texture->gpu_id;
  }

  // ---- meshes ----

  static void free_mesh(GpuMesh& gpu) {
    for (auto& part : gpu.parts) {
      glDeleteVertexArrays(1, &part.vao);
      glDeleteBuffers(1, &part.vbo);
      glDeleteBuffers(1, &part.ibo);
    }
    gpu.parts.clear();
  }

  const GpuMesh& gpu_mesh(const std::shared_ptr<Mesh>& mesh) {
    auto it = meshes.find(mesh.get());
    if (it != meshes.end() && it->second.source.lock() == mesh) return it->second;
    if (it != meshes.end()) free_mesh(it->second); // the address of a mesh that went away
    GpuMesh& gpu = meshes[mesh.get()];
    gpu.source = mesh;
    for (const SubMesh& sub : mesh->sub_meshes) {
      GpuSubMesh part;
      glGenVertexArrays(1, &part.vao);
      glGenBuffers(1, &part.vbo);
      glGenBuffers(1, &part.ibo);
      glBindVertexArray(part.vao);
      glBindBuffer(GL_ARRAY_BUFFER, part.vbo);
      glBufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sub.vertices.size() * sizeof(MeshVertex)),
                   sub.vertices.data(), GL_STATIC_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sub.indices.size() * sizeof(std::uint32_t)),
                   sub.indices.data(), GL_STATIC_DRAW);
      const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
      glBindVertexArray(0);
      part.count = static_cast<GLsizei>(sub.indices.size());
      gpu.parts.push_back(part);
    }
    return gpu;
  }

  void drop_unused_meshes() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.source.expired()) {
        free_mesh(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- 3-D ----

  struct Draw {
    const MeshRenderer* renderer;
    const GpuSubMesh* part;
    const Material* material;
  };

  void draw_scene(const Runtime& runtime, const Camera& camera) {
    std::vector<MeshRenderer*> renderers;
    const Light* light = nullptr;
    for (const Scene* scene : runtime.scenes()) {
      for (const auto& root : scene->roots()) {
        root->get_components_in_children(renderers);
        if (!light) light = root->get_component_in_children<Light>();
      }
    }
    if (renderers.empty()) return;

    const Light fallback;
    const Light& key = light ? *light : fallback;
    const Vec3 to_light =
        light ? -light->transform().forward() : glm::normalize(Vec3(-0.5f, 0.75f, -0.45f));
    const Vec3 light_color = linear(key.color) * key.intensity;
    const Vec3 ambient = linear(key.ambientColor);
    const Mat4 view_projection = camera.projection_matrix() * camera.view_matrix();
    const Vec3 eye = camera.transform().position();

    static const Material plain;
    std::vector<Draw> opaque;
    std::vector<Draw> translucent;
    for (MeshRenderer* r : renderers) {
      if (!r->enabled() || !r->mesh) continue;
      const GpuMesh& gpu = gpu_mesh(r->mesh.ptr);
      const std::vector<Material>& materials = r->materials();
      for (std::size_t i = 0; i < gpu.parts.size(); ++i) {
        const Material* m =
            materials.empty() ? &plain : &materials[std::min(i, materials.size() - 1)];
        (m->color.a < 1 ? translucent : opaque).push_back({r, &gpu.parts[i], m});
      }
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    const MeshProgram* bound = nullptr;
    auto draw = [&](const Draw& d) {
      const MeshProgram& program = d.material->shader == "unlit" ? unlit : lit;
      if (&program != bound) {
        bound = &program;
        glUseProgram(program.id);
        glUniformMatrix4fv(program.view_projection, 1, GL_FALSE, &view_projection[0][0]);
        glUniform1i(program.texture, 0);
        glUniform3fv(program.camera_position, 1, &eye[0]);
        glUniform3fv(program.to_light, 1, &to_light[0]);
        glUniform3fv(program.light_color, 1, &light_color[0]);
        glUniform3fv(program.ambient, 1, &ambient[0]);
      }
      const Mat4 model = d.renderer->transform().local_to_world();
      const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(model)));
      glUniformMatrix4fv(program.model, 1, GL_FALSE, &model[0][0]);
      glUniformMatrix3fv(program.normal_matrix, 1, GL_FALSE, &normal_matrix[0][0]);
      const Material& m = *d.material;
      const Vec4 uv(m.mainTextureScale, m.mainTextureOffset);
      glUniform4fv(program.uv_transform, 1, &uv[0]);
      glUniform4f(program.color, m.color.r, m.color.g, m.color.b, m.color.a);
      glUniform1f(program.gloss, std::clamp(m.glossiness, 0.0f, 1.0f));
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, texture_id(m.mainTexture.get()));
      // A mirroring scale turns the winding round.
      glFrontFace(glm::determinant(glm::mat3(model)) < 0 ? GL_CW : GL_CCW);
      glBindVertexArray(d.part->vao);
      glDrawElements(GL_TRIANGLES, d.part->count, GL_UNSIGNED_INT, nullptr);
      ++stats.mesh_draws;
    };
    for (const Draw& d : opaque) draw(d);
    if (!translucent.empty()) {
      // Far to near, so that nearer glass covers farther.
      const Vec3 forward = camera.transform().forward();
      std::stable_sort(translucent.begin(), translucent.end(), [&](const Draw& a, const Draw& b) {
        return glm::dot(a.renderer->transform().position() - eye, forward) >
               glm::dot(b.renderer->transform().position() - eye, forward);
      });
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      for (const Draw& d : translucent) draw(d);
      glDepthMask(GL_TRUE);
    }
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
  }

  // ---- 2-D ----

  void triangles(const Texture* texture, std::span<const Vertex2D> in_vertices,
                 std::span<const std::uint32_t> in_indices) override {
    if (in_vertices.empty() || in_indices.size() < 3) return;
    const auto base = static_cast<std::uint32_t>(vertices.size());
    const auto limit = static_cast<std::uint32_t>(in_vertices.size());
    for (std::uint32_t i : in_indices) {
      if (i >= limit) {
        if (!warned_bad_indices) log::error("2-D triangles: an index points past the vertices");
        warned_bad_indices = true;
        return;
      }
    }
    const GLuint id = texture_id(texture);
    const int clip = clip_stack.empty() ? -1 : clip_stack.back();
    if (batches.empty() || batches.back().texture != id || batches.back().clip != clip) {
      batches.push_back({id, clip, static_cast<std::uint32_t>(indices.size()), 0});
    }
    vertices.insert(vertices.end(), in_vertices.begin(), in_vertices.end());
    const std::size_t whole = in_indices.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; ++i) indices.push_back(in_indices[i] + base);
    batches.back().count += static_cast<std::uint32_t>(whole);
  }

  void push_clip(const ScreenRect& rect) override {
    ScreenRect r = rect;
    if (!clip_stack.empty()) {
      const ScreenRect& outer = clips[static_cast<std::size_t>(clip_stack.back())];
      const float x0 = std::max(r.x, outer.x);
      const float y0 = std::max(r.y, outer.y);
      const float x1 = std::min(r.x + r.width, outer.x + outer.width);
      const float y1 = std::min(r.y + r.height, outer.y + outer.height);
      r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips.push_back(r);
    clip_stack.push_back(static_cast<int>(clips.size()) - 1);
  }

  void pop_clip() override {
    if (!clip_stack.empty()) clip_stack.pop_back();
  }

  void draw_2d() {
    vertices.clear();
    indices.clear();
    batches.clear();
    clips.clear();
    clip_stack.clear();
    for (const auto& pass : passes) {
      pass(*this);
      clip_stack.clear(); // a pass that forgot a pop_clip does not clip the next one
    }
    stats.vertices_2d = static_cast<int>(vertices.size());
    if (batches.empty()) return;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_2d);
    glUniform2f(screen_2d, size.x, size.y);
    glUniform1i(texture_2d, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_2d);
    // Fresh storage each frame, so the driver need not wait for last frame's draws.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex2D)),
                 vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    GLuint bound_texture = 0;
    int bound_clip = -1;
    glDisable(GL_SCISSOR_TEST);
    for (const Batch& b : batches) {
      if (b.count == 0) continue;
      if (b.clip != bound_clip) {
        bound_clip = b.clip;
        if (b.clip < 0) {
          glDisable(GL_SCISSOR_TEST);
        } else {
          const ScreenRect& r = clips[static_cast<std::size_t>(b.clip)];
          glEnable(GL_SCISSOR_TEST);
          // Scissor boxes count rows from the bottom.
          const auto x = static_cast<GLint>(std::floor(r.x));
          const auto bottom = static_cast<GLint>(std::floor(size.y - (r.y + r.height)));
          const auto w = static_cast<GLsizei>(std::ceil(r.x + r.width)) - x;
          const auto h = static_cast<GLsizei>(std::ceil(size.y - r.y)) - bottom;
          glScissor(x, bottom, std::max(w, 0), std::max(h, 0));
        }
      }
      if (b.texture != bound_texture) {
        bound_texture = b.texture;
        glBindTexture(GL_TEXTURE_2D, b.texture);
      }
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b.first) * 4));
      ++stats.batches_2d;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
  }

  // ---- frame ----

  void render(const Runtime& runtime) {
    stats = {};
    delete_released_textures();
    if (runtime.time().frame_count() % 300 == 0) drop_unused_meshes();
    const Vec2 drawable = surface.drawable_size();
    size = {std::max(drawable.x, 1.0f), std::max(drawable.y, 1.0f)};
    glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    const Camera* camera = Camera::main(runtime);
    const Color clear = camera ? camera->clearColor : Color{0, 0, 0, 1};
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) draw_scene(runtime, *camera);
    draw_2d();
  }

  void take_captures(const Runtime& runtime) {
    const double now = runtime.time().time();
    std::vector<std::uint8_t> pixels;
    const int w = static_cast<int>(size.x);
    const int h = static_cast<int>(size.y);
    for (auto it = captures.begin(); it != captures.end();) {
      if (now + 1e-9 < it->at) {
        ++it;
        continue;
      }
      if (pixels.empty()) pixels = read_pixels(w, h);
      if (const std::string problem = save_png(it->file, w, h, pixels); problem.empty()) {
        log::info("screenshot {} ({}x{}) at {:.3f} s, frame {}", it->file, w, h, now,
                  runtime.time().frame_count());
      } else {
        log::error("cannot save the screenshot {}: {}", it->file, problem);
      }
      it = captures.erase(it);
    }
  }

  static std::vector<std::uint8_t> read_pixels(int w, int h) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows start at the bottom.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> flipped(pixels.size());
    for (int y = 0; y < h; ++y) {
      std::memcpy(flipped.data() + row * static_cast<std::size_t>(y),
                  pixels.data() + row * static_cast<std::size_t>(h - 1 - y), row);
    }
    // The window has no use for alpha; a PNG viewer would show it.
    for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    return flipped;
  }
};

GlRenderer::GlRenderer(GlSurface& surface) : impl_(std::make_unique<Impl>(surface)) {
  if (impl_->make()) Texture::release_gpu = &queue_release;
}

GlRenderer::~GlRenderer() {
  Texture::release_gpu = nullptr;
  impl_->release();
}

const std::string& GlRenderer::error() const { return impl_->error; }

Vec2 GlRenderer::screen_size() const { return impl_->surface.drawable_size(); }

void GlRenderer::add_2d_pass(std::function<void(Draw2D&)> pass) {
  impl_->passes.push_back(std::move(pass));
}

void GlRenderer::on_render(Runtime& runtime) { impl_->render(runtime); }

void GlRenderer::on_frame_end(Runtime& runtime) {
  if (!impl_->captures.empty()) impl_->take_captures(runtime);
  impl_->surface.present();
}

void GlRenderer::capture_at(std::string file, double game_time) {
  impl_->captures.push_back({std::move(file), game_time});
}

std::vector<std::string> GlRenderer::pending_captures() const {
  std::vector<std::string> files;
  for (const auto& c : impl_->captures) files.push_back(c.file);
  return files;
}

const GlRenderer::FrameStats& GlRenderer::last_frame() const { return impl_->stats; }

} // namespace zc
