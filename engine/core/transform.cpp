#include "engine/core/transform.hpp"

#include "engine/core/scene_object.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace zc {

const Transform* Transform::parent() const {
  const SceneObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

void Transform::set_local_position(const Vec3& p) {
  local_position_ = p;
  ++version_;
}

void Transform::set_local_rotation(const Quat& q) {
  local_rotation_ = glm::normalize(q);
  ++version_;
}

void Transform::set_local_scale(const Vec3& s) {
  local_scale_ = s;
  ++version_;
}

Mat4 Transform::local_matrix() const {
  Mat4 m = glm::translate(Mat4(1), local_position_);
  m = m * glm::mat4_cast(local_rotation_);
  return glm::scale(m, local_scale_);
}

Mat4 Transform::local_to_world() const {
  const Transform* p = parent();
  return p ? p->local_to_world() * local_matrix() : local_matrix();
}

Vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? Vec3(p->local_to_world() * Vec4(local_position_, 1)) : local_position_;
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * local_rotation_ : local_rotation_;
}

Vec3 Transform::lossy_scale() const {
  const Transform* p = parent();
  return p ? p->lossy_scale() * local_scale_ : local_scale_;
}

void Transform::set_position(const Vec3& world) {
  const Transform* p = parent();
  set_local_position(p ? Vec3(p->world_to_local() * Vec4(world, 1)) : world);
}

void Transform::set_rotation(const Quat& world) {
  const Transform* p = parent();
  set_local_rotation(p ? glm::inverse(p->rotation()) * world : world);
}

void Transform::rotate(const Vec3& euler_degrees, Space space) {
  const Quat turn = quat_from_euler_degrees(euler_degrees);
  if (space == Space::self) {
    set_local_rotation(local_rotation_ * turn);
  } else {
    set_rotation(turn * rotation());
  }
}

void Transform::rotate(const Vec3& axis, float degrees, Space space) {
  const Quat turn = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  if (space == Space::self) {
    set_local_rotation(local_rotation_ * turn);
  } else {
    set_rotation(turn * rotation());
  }
}

void Transform::translate(const Vec3& offset, Space space) {
  if (space == Space::self) {
    set_position(position() + rotation() * offset);
  } else {
    set_position(position() + offset);
  }
}

Vec3 Transform::transform_point(const Vec3& local) const {
  return Vec3(local_to_world() * Vec4(local, 1));
}

Vec3 Transform::inverse_transform_point(const Vec3& world) const {
  return Vec3(world_to_local() * Vec4(world, 1));
}

} // namespace zc
