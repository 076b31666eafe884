#pragma once
// The 3-D pass: every active MeshRenderer through a camera, lit by the first active Light (or a
// default key light from the upper left), opaque parts first, then those with translucent colour
// from far to near.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/gl_mesh_cache.hpp"
#include "engine/render/gl_objects.hpp"
#include "engine/render/gl_texture_cache.hpp"

namespace zc {
class Camera;
}

namespace zc::gl {

class ScenePass {
public:
  static Result<ScenePass> create();

  // Returns the number of draw calls.
  int draw(const Runtime& runtime, const Camera& camera, MeshCache& meshes, TextureCache& textures);

  struct MeshProgram {
    Program program;
    GLint model = -1, normal_matrix = -1, view_projection = -1, uv_transform = -1, texture = -1,
          color = -1, gloss = -1, camera_position = -1, to_light = -1, light_color = -1,
          ambient = -1;
  };

private:
  ScenePass(MeshProgram lit, MeshProgram unlit) : lit_(std::move(lit)), unlit_(std::move(unlit)) {}

  MeshProgram lit_, unlit_;
};

} // namespace zc::gl
