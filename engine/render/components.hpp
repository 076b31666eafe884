#pragma once
// The scene side of rendering: cameras, the key light and mesh renderers.
#include "engine/core/reflect.hpp"
#include "engine/render/assets.hpp"

#include <vector>

namespace zc {

// A perspective camera looking along its transform's forward (+Z), up along its up (+Y).
// Screen points are window pixels: origin top-left, y downwards.
class Camera : public Component {
public:
  float field_of_view = 60; // vertical, degrees
  float near_clip = 0.3f;
  float far_clip = 1000;
  Color clear_color{0.19f, 0.30f, 0.47f, 1};

  static void describe(Describer<Camera>& d);

  // The first active camera tagged "MainCamera", else the first active camera, else null.
  static Camera* main(const Runtime& runtime);

  // The renderer's screen size (headless: the --size); 540x960 without a renderer.
  Vec2 screen_size() const;
  // From the camera's position through the pixel, unit length.
  Ray screen_point_to_ray(Vec2 pixels) const;
  // x, y in pixels; z the distance in front of the camera along its forward (negative behind).
  Vec3 world_to_screen_point(const Vec3& world) const;

  // For GL: world to eye space (right-handed, looking down -Z) and eye to clip space.
  Mat4 view_matrix() const;
  Mat4 projection_matrix() const;
};

// The directional key light, shining along its transform's forward, and the ambient light.
// The renderer lights with the first active one; without one it uses these defaults from the
// upper left.
class Light : public Component {
public:
  Color color{1.0f, 0.97f, 0.92f, 1};
  float intensity = 1;
  Color ambient_color{0.32f, 0.34f, 0.38f, 1};

  static void describe(Describer<Light>& d);
};

// Draws a mesh: sub-mesh i with material i (the last material serves any sub-meshes beyond).
class MeshRenderer : public Component {
public:
  Asset<Mesh> mesh;
  // The shared materials as content names them.
  std::vector<Asset<Material>> shared_materials;

  static void describe(Describer<MeshRenderer>& d);

  // This renderer's own copies of its materials, made when it wakes (or on first call): changing
  // them touches neither the shared assets nor other renderers.
  std::vector<Material>& materials();
  Material* material() { return materials().empty() ? nullptr : &materials().front(); }

protected:
  void awake() override { materials(); }

private:
  std::vector<Material> instances_;
  bool instanced_ = false;
};

void register_render_components();

} // namespace zc
