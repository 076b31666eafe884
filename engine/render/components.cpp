#include "engine/render/components.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/renderer.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace zc {
namespace {

constexpr Vec2 kFallbackScreen{540, 960};

bool usable(const Camera* camera) {
  return camera && camera->enabled() && camera->object().active_in_hierarchy();
}

} // namespace

void Camera::describe(Describer<Camera>& d) {
  d.field("fieldOfView", &Camera::field_of_view)
      .field("nearClip", &Camera::near_clip)
      .field("farClip", &Camera::far_clip)
      .field("clearColor", &Camera::clear_color);
}

Camera* Camera::main(const Runtime& runtime) {
  for (SceneObject* tagged : runtime.find_all_with_tag("MainCamera")) {
    if (auto* camera = tagged->get_component<Camera>(); usable(camera)) return camera;
  }
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) {
      std::vector<Camera*> cameras;
      root->get_components_in_children(cameras);
      for (Camera* camera : cameras) {
        if (usable(camera)) return camera;
      }
    }
  }
  return nullptr;
}

Vec2 Camera::screen_size() const {
  const Runtime* live = object().runtime();
  const Renderer* renderer = live ? live->service<Renderer>() : nullptr;
  const Vec2 size = renderer ? renderer->screen_size() : kFallbackScreen;
  return {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

Mat4 Camera::view_matrix() const {
  const Transform& t = transform();
  const Mat4 camera_to_world =
      glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  // Our forward is +Z; GL's eye looks down -Z.
  return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(camera_to_world);
}

Mat4 Camera::projection_matrix() const {
  const Vec2 size = screen_size();
  return glm::perspective(glm::radians(field_of_view), size.x / size.y, near_clip, far_clip);
}

Ray Camera::screen_point_to_ray(Vec2 pixels) const {
  const Vec2 size = screen_size();
  const float tan_half = std::tan(glm::radians(field_of_view) * 0.5f);
  const float x = (pixels.x / size.x * 2 - 1) * tan_half * (size.x / size.y);
  const float y = (1 - pixels.y / size.y * 2) * tan_half;
  const Quat rotation = transform().rotation();
  return {transform().position(), glm::normalize(rotation * Vec3(x, y, 1))};
}

Vec3 Camera::world_to_screen_point(const Vec3& world) const {
  const Vec2 size = screen_size();
  const Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  const float tan_half = std::tan(glm::radians(field_of_view) * 0.5f);
  const float depth = local.z;
  const float w = std::abs(depth) > 1e-6f ? depth : 1e-6f;
  const float ndc_x = local.x / (w * tan_half * (size.x / size.y));
  const float ndc_y = local.y / (w * tan_half);
  return {(ndc_x + 1) * 0.5f * size.x, (1 - ndc_y) * 0.5f * size.y, depth};
}

void Light::describe(Describer<Light>& d) {
  d.field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("ambientColor", &Light::ambient_color);
}

void MeshRenderer::describe(Describer<MeshRenderer>& d) {
  d.field("mesh", &MeshRenderer::mesh).field("materials", &MeshRenderer::shared_materials);
}

std::vector<Material>& MeshRenderer::materials() {
  if (!instanced_) {
    instanced_ = true;
    instances_.clear();
    for (const auto& shared : shared_materials) instances_.push_back(shared ? *shared : Material{});
  }
  return instances_;
}

void register_render_components() {
  register_component<Camera>("Camera");
  register_component<Light>("Light");
  register_component<MeshRenderer>("MeshRenderer");
}

} // namespace zc
