#include "engine/render/gl_scene_pass.hpp"

#include "engine/render/components.hpp"
#include "engine/render/gl_shaders.hpp"

#include <algorithm>
#include <vector>

namespace zc::gl {
namespace {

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

Vec3 linear(const Color& c) { return glm::pow(Vec3(c.r, c.g, c.b), Vec3(2.2f)); }

struct Draw {
  const MeshRenderer* renderer;
  const GpuSubMesh* part;
  const Material* material;
};

} // namespace

Result<ScenePass> ScenePass::create() {
  Result<MeshProgram> lit = mesh_program(kLitFragment);
  if (!lit) return Error{lit.error()};
  Result<MeshProgram> unlit = mesh_program(kUnlitFragment);
  if (!unlit) return Error{unlit.error()};
  return ScenePass(std::move(lit).value(), std::move(unlit).value());
}

int ScenePass::draw(const Runtime& runtime, const Camera& camera, MeshCache& meshes,
                    TextureCache& textures) {
  std::vector<MeshRenderer*> renderers;
  const Light* light = nullptr;
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) {
      root->get_components_in_children(renderers);
      if (!light) light = root->get_component_in_children<Light>();
    }
  }
  if (renderers.empty()) return 0;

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
    const std::vector<GpuSubMesh>& parts = meshes.get(r->mesh.ptr);
    const std::vector<Material>& materials = r->materials();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Material* m =
          materials.empty() ? &plain : &materials[std::min(i, materials.size() - 1)];
      (m->color.a < 1 ? translucent : opaque).push_back({r, &parts[i], m});
    }
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  int draws = 0;
  const MeshProgram* bound = nullptr;
  auto draw = [&](const Draw& d) {
    const MeshProgram& program = d.material->shader == "unlit" ? unlit_ : lit_;
    if (&program != bound) {
      bound = &program;
      glUseProgram(program.program.get());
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
    glBindTexture(GL_TEXTURE_2D, textures.get(m.mainTexture.get()));
    // A mirroring scale turns the winding round.
    glFrontFace(glm::determinant(glm::mat3(model)) < 0 ? GL_CW : GL_CCW);
    glBindVertexArray(d.part->vao.get());
    glDrawElements(GL_TRIANGLES, d.part->count, GL_UNSIGNED_INT, nullptr);
    ++draws;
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
  return draws;
}

} // namespace zc::gl
