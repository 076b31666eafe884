#pragma once
// The 3-D pass: every active MeshRenderer through a camera, lit by the first active Light (or a
// default key light from the upper left), opaque parts first, then those with translucent colour
// from far to near. A frame is gathered first (what to draw, with every value the draw uses), so
// that the renderer can tell whether it differs from the last frame drawn before drawing it.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/gl_mesh_cache.hpp"
#include "engine/render/gl_objects.hpp"
#include "engine/render/gl_texture_cache.hpp"

#include <vector>

namespace zc {
class Camera;
class MeshRenderer;
} // namespace zc

namespace zc::gl {

class ScenePass {
public:
  static Result<ScenePass> create();

  // Gathers this frame's draws through `camera` (uploading new meshes and textures); returns
  // whether they differ from the previous gather's.
  bool gather(const Runtime& runtime, const Camera& camera, MeshCache& meshes,
              TextureCache& textures);
  // Forgets the gathered draws: no camera this frame.
  bool clear();
  // Draws what was gathered; returns the number of draw calls.
  int submit() const;

  struct MeshProgram {
    Program program;
    GLint model = -1, normal_matrix = -1, view_projection = -1, uv_transform = -1, texture = -1,
          color = -1, gloss = -1, camera_position = -1, to_light = -1, light_color = -1,
          ambient = -1;
  };

private:
  struct Draw {
    const MeshProgram* program = nullptr;
    const GpuSubMesh* part = nullptr;
    GLuint texture = 0;
    Mat4 model{1.0f};
    Vec4 uv{1, 1, 0, 0};
    Color color;
    float gloss = 0;
    float depth = 0; // along the view, for sorting translucent draws
    bool operator==(const Draw&) const = default;
  };
  struct Frame {
    Mat4 view_projection{1.0f};
    Vec3 eye{0}, to_light{0}, light_color{0}, ambient{0};
    std::vector<Draw> opaque, translucent; // translucent far to near
    bool operator==(const Frame&) const = default;
  };
  ScenePass(MeshProgram lit, MeshProgram unlit) : lit_(std::move(lit)), unlit_(std::move(unlit)) {}

  MeshProgram lit_, unlit_;
  Frame frame_, last_;
  std::vector<MeshRenderer*> renderers_;
};

} // namespace zc::gl
