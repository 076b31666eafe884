#pragma once
// Placement of a scene object: local position, rotation and scale relative to its parent.
#include "engine/core/math.hpp"

#include <cstdint>

namespace zc {

class SceneObject;

enum class Space { self, world };

class Transform {
public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}

  const Vec3& local_position() const { return local_position_; }
  const Quat& local_rotation() const { return local_rotation_; }
  const Vec3& local_scale() const { return local_scale_; }
  Vec3 local_euler_angles() const { return euler_degrees_from_quat(local_rotation_); }
  void set_local_position(const Vec3& p);
  void set_local_rotation(const Quat& q);
  void set_local_scale(const Vec3& s);
  // Takes the local placement of `other` as it is (one change).
  void copy_local(const Transform& other) {
    local_position_ = other.local_position_;
    local_rotation_ = other.local_rotation_;
    local_scale_ = other.local_scale_;
    ++version_;
  }
  void set_local_euler_angles(const Vec3& degrees) {
    set_local_rotation(quat_from_euler_degrees(degrees));
  }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 euler_angles() const { return euler_degrees_from_quat(rotation()); }
  Vec3 lossy_scale() const;
  void set_position(const Vec3& world);
  void set_rotation(const Quat& world);
  void set_euler_angles(const Vec3& degrees) { set_rotation(quat_from_euler_degrees(degrees)); }

  // Turns by Euler angles (degrees) about the object's own axes or the world's.
  void rotate(const Vec3& euler_degrees, Space space = Space::self);
  void rotate(const Vec3& axis, float degrees, Space space = Space::self);
  void translate(const Vec3& offset, Space space = Space::self);

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }

  Mat4 local_matrix() const;
  Mat4 local_to_world() const;
  Mat4 world_to_local() const { return glm::inverse(local_to_world()); }
  Vec3 transform_point(const Vec3& local) const;
  Vec3 inverse_transform_point(const Vec3& world) const;

  // Bumped by every change, so that mirrors (physics bodies, renderers) can tell they are stale.
  std::uint32_t version() const { return version_; }

private:
  const Transform* parent() const;

  SceneObject* owner_;
  Vec3 local_position_{0, 0, 0};
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_scale_{1, 1, 1};
  std::uint32_t version_ = 0;
};

} // namespace zc
