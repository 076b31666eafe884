/*
 * Turns the mesh renderers of all scenes into a sorted list of draws and issues them with GL.
 * gather() resolves the light, camera, materials, textures and GPU meshes into frame_ and reports
 * whether it differs from last_; submit() then only reads frame_, so it can be skipped when
 * nothing changed. Materials whose colour has alpha below 1 go into a separate list, drawn after
 * the opaque one. clear() takes the place of gather() when there is no camera.
 */
#include "engine/render/gl_scene_pass.hpp"

#include "engine/render/components.hpp"
#include "engine/render/gl_shaders.hpp"

#include <algorithm>
#include <vector>

namespace zc::gl {
namespace {

// Both programs share the vertex shader and this one set of locations. A uniform that a program
// does not use gets location -1, which glUniform calls ignore, so submit() need not tell the
// programs apart.
Result<ScenePass::MeshProgram> mesh_program(const char* fragment) {
  Result<Program> built = build_program(kMeshVertex, fragment);
  if (!built) return Error{built.error()};
  ScenePass::MeshProgram p{std::move(built).value()};
  const GLuint id = p.program.get();
  auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
  p.model = at("u_model");
  p.normal_matrix = at("u_normal_matrix");
  p.view_projection = at("u_view_projection");
  p.uv_transform = at("u_uv_transform");
  p.texture = at("u_texture");
  p.color = at("u_color");
  p.gloss = at("u_gloss");
  p.camera_position = at("u_camera_position");
  p.to_light = at("u_to_light");
  p.light_color = at("u_light_color");
  p.ambient = at("u_ambient");
  return p;
}

// A power of 2.2 approximates the sRGB curve: 0.5 becomes about 0.22. Alpha is dropped.
Vec3 linear(const Color& c) { return glm::pow(Vec3(c.r, c.g, c.b), Vec3(2.2f)); }

} // namespace

Result<ScenePass> ScenePass::create() {
  Result<MeshProgram> lit = mesh_program(kLitFragment);
  if (!lit) return Error{lit.error()};
  Result<MeshProgram> unlit = mesh_program(kUnlitFragment);
  if (!unlit) return Error{unlit.error()};
  return ScenePass(std::move(lit).value(), std::move(unlit).value());
}

bool ScenePass::gather(const Runtime& runtime, const Camera& camera, MeshCache& meshes,
                       TextureCache& textures) {
  std::swap(frame_, last_);
  frame_.opaque.clear();
  frame_.translucent.clear();
  renderers_.clear();
  const Light* light = nullptr;
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) {
      root->get_components_in_children(renderers_);
      // The first light found wins; roots after it are searched for renderers only.
      if (!light) light = root->get_component_in_children<Light>();
    }
  }
  const Light fallback;
  const Light& key = light ? *light : fallback;
  // Points towards the light, so the direction it shines in is negated.
  frame_.to_light =
      light ? -light->transform().forward() : glm::normalize(Vec3(-0.5f, 0.75f, -0.45f));
  // Intensity is applied after the conversion, so doubling it doubles the linear light.
  frame_.light_color = linear(key.color) * key.intensity;
  frame_.ambient = linear(key.ambient_color);
  frame_.view_projection = camera.projection_matrix() * camera.view_matrix();
  frame_.eye = camera.transform().position();
  const Vec3 forward = camera.transform().forward();

  static const Material kPlain;
  for (MeshRenderer* r : renderers_) {
    if (!r->enabled() || !r->mesh) continue;
    const std::vector<GpuSubMesh>& parts = meshes.get(r->mesh.ptr);
    const std::vector<Material>& materials = r->materials();
    const Mat4 model = r->transform().local_to_world();
    // Distance along the view direction, not straight to the eye. It is measured once from the
    // transform's position, so the sub-meshes of one renderer tie and the stable sort below keeps
    // them in order.
    const float depth = glm::dot(r->transform().position() - frame_.eye, forward);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // With 3 parts and 2 materials the parts use materials 0, 1 and 1. A renderer without
      // materials gets a default one.
      const Material& m = materials.empty() ? kPlain : materials[std::min(i, materials.size() - 1)];
      Draw d;
      // Draws point to this object's own programs and to parts in the mesh cache, so neither may
      // move or go away between gather() and submit().
      d.program = m.shader == "unlit" ? &unlit_ : &lit_;
      d.part = &parts[i];
      d.texture = textures.get(m.main_texture.get());
      d.model = model;
      d.uv = Vec4(m.main_texture_scale, m.main_texture_offset);
      d.color = m.color;
      d.gloss = std::clamp(m.glossiness, 0.0f, 1.0f);
      d.depth = depth;
      (m.color.a < 1 ? frame_.translucent : frame_.opaque).push_back(d);
    }
  }
  // Far to near, so that nearer glass covers farther.
  std::stable_sort(frame_.translucent.begin(), frame_.translucent.end(),
                   [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
  return !(frame_ == last_);
}

// Reports a change on the first call after a gather that left something, then none while there is
// still no camera, as both frames are then empty.
bool ScenePass::clear() {
  std::swap(frame_, last_);
  frame_ = {};
  return !(frame_ == last_);
}

int ScenePass::submit() const {
  if (frame_.opaque.empty() && frame_.translucent.empty()) return 0;
  glEnable(GL_DEPTH_TEST);
  // Of two surfaces at the same depth, the one drawn later shows.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  int draws = 0;
  const MeshProgram* bound = nullptr;
  auto draw = [&](const Draw& d) {
    const MeshProgram& program = *d.program;
    // Uniform values belong to a program, so what is constant for the frame is set only when the
    // program changes, not for each draw.
    if (&program != bound) {
      bound = &program;
      glUseProgram(program.program.get());
      glUniformMatrix4fv(program.view_projection, 1, GL_FALSE, &frame_.view_projection[0][0]);
      glUniform1i(program.texture, 0);
      glUniform3fv(program.camera_position, 1, &frame_.eye[0]);
      glUniform3fv(program.to_light, 1, &frame_.to_light[0]);
      glUniform3fv(program.light_color, 1, &frame_.light_color[0]);
      glUniform3fv(program.ambient, 1, &frame_.ambient[0]);
    }
    // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
    // scales a normal's x by 0.5.
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(d.model)));
    glUniformMatrix4fv(program.model, 1, GL_FALSE, &d.model[0][0]);
    glUniformMatrix3fv(program.normal_matrix, 1, GL_FALSE, &normal_matrix[0][0]);
    glUniform4fv(program.uv_transform, 1, &d.uv[0]);
    glUniform4f(program.color, d.color.r, d.color.g, d.color.b, d.color.a);
    glUniform1f(program.gloss, d.gloss);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    // A mirroring scale turns the winding round.
    glFrontFace(glm::determinant(glm::mat3(d.model)) < 0 ? GL_CW : GL_CCW);
    // The vertex array carries the part's own index buffer, so the null below means offset 0 in
    // it.
    glBindVertexArray(d.part->vao.get());
    glDrawElements(GL_TRIANGLES, d.part->count, GL_UNSIGNED_INT, nullptr);
    ++draws;
  };
  for (const Draw& d : frame_.opaque) draw(d);
  // The depth test stays on, so opaque things still hide glass behind them. Depth writes go off so
  // that glass does not hide other glass, and come back on for later clears.
  if (!frame_.translucent.empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Draw& d : frame_.translucent) draw(d);
    glDepthMask(GL_TRUE);
  }
  // Undoes the winding that a mirrored last draw may have left.
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
  return draws;
}

} // namespace zc::gl
