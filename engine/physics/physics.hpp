#pragma once
// Rigid-body physics on Bullet: the world service, bodies, colliders and a spring joint.
//
// The app adds one PhysicsWorld to the runtime; components find it when they are enabled and
// leave it when disabled or destroyed. Bullet objects are built lazily, at the next step or
// raycast, so the order components are added in does not matter. Colliders on an object with a
// RigidBody make up that body's shape; colliders on an object without one are static.
//
// Transforms and bodies stay in sync both ways: a transform changed by code (seen through its
// version, and its ancestors') moves the body there before the next step, keeping velocities;
// after each step dynamic bodies write their pose back into their transform.
#include "engine/core/reflect.hpp"
#include "engine/core/runtime.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class btCollisionObject;
class btCollisionShape;
class btRigidBody;

namespace zc {

class Collider;
class RigidBody;
class SpringJoint;

namespace physics {
struct Bullet;
// Version of a transform and of every ancestor's, with the parent it was taken under: when it
// differs from the one recorded, someone moved the object (or an ancestor).
struct Stamp {
  std::uint64_t versions = 0;
  const SceneObject* parent = nullptr;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
} // namespace physics

struct RaycastHit {
  // The collider's object (a compound body's hit names the collider that was hit).
  Handle<SceneObject> object;
  // Null when a body without colliders was hit (it collides as a small sphere).
  Handle<Collider> collider;
  // Null for a static collider.
  Handle<RigidBody> body;
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  float distance = 0;
};

class PhysicsWorld : public RuntimeService {
public:
  // Bullet casts segments, not half-lines: a ray without a limit ends this far away (and no
  // further than the bounds of everything in the world, which keeps short casts precise).
  static constexpr float kUnboundedRayLength = 1e6f;

  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Runs as many fixed steps as the frame's scaled delta (plus what is left over from earlier
  // frames) allows, at most max_steps_per_frame; more than that is dropped, not carried over.
  void on_physics(Runtime& runtime) override;

  float fixed_step() const { return fixed_step_; }
  void set_fixed_step(float seconds);
  int max_steps_per_frame() const { return max_steps_per_frame_; }
  void set_max_steps_per_frame(int steps) { max_steps_per_frame_ = steps < 1 ? 1 : steps; }
  // While off, on_physics does nothing and the time that passes is not made up for later.
  bool auto_simulation() const { return auto_simulation_; }
  void set_auto_simulation(bool on);
  Vec3 gravity() const { return gravity_; }
  void set_gravity(const Vec3& gravity);

  // One step of `seconds`, whether auto simulation is on or not.
  void simulate(float seconds);
  // Steps run so far.
  std::uint64_t step_count() const { return step_count_; }

  // The nearest collider along the ray within max_distance.
  std::optional<RaycastHit> raycast(const Ray& ray,
                                    float max_distance = std::numeric_limits<float>::infinity());

  // Called by the components as they are enabled and disabled.
  void add(RigidBody& body);
  void remove(RigidBody& body);
  void add(Collider& collider);
  void remove(Collider& collider);
  void add(SpringJoint& joint);
  void remove(SpringJoint& joint);

private:
  // Brings Bullet up to date with the components and their transforms.
  void sync();
  void assign_colliders();
  void rebuild(RigidBody& body);
  void rebuild_static(Collider& collider);
  void apply_settings(RigidBody& body);
  void drop_bullet_body(RigidBody& body);
  void drop_static(Collider& collider);
  void apply_joints();
  void write_back();
  // Rechecks a collider against its fields and transform; true when its shape is stale.
  bool refresh(Collider& collider);
  void mark_stale(Collider& collider);

  std::unique_ptr<physics::Bullet> bullet_;
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  std::vector<SpringJoint*> joints_;
  bool layout_dirty_ = false;
  float fixed_step_ = 0.02f;
  int max_steps_per_frame_ = 10;
  bool auto_simulation_ = true;
  double accumulator_ = 0;
  Vec3 gravity_{0, -9.81f, 0};
  std::uint64_t step_count_ = 0;
};

// A body moved by the simulation. Its shape comes from the colliders on its object; without any
// it logs an error and collides as a small sphere.
class RigidBody : public Component {
public:
  float mass = 1;
  // Velocity is multiplied by 1 / (1 + drag * dt) every step (exact at the fixed step).
  float drag = 0;
  float angular_drag = 0.05f;
  bool use_gravity = true;
  // Follows its transform, pushes dynamic bodies, is not pushed.
  bool is_kinematic = false;
  bool freeze_position_x = false, freeze_position_y = false, freeze_position_z = false;
  bool freeze_rotation_x = false, freeze_rotation_y = false, freeze_rotation_z = false;

  static void describe(Describer<RigidBody>& d);

  RigidBody();
  ~RigidBody() override;

  // A force acting over the next step only: velocity changes by force / mass * step.
  void add_force(const Vec3& force);
  // Velocity changes by impulse / mass at once.
  void add_impulse(const Vec3& impulse);
  Vec3 velocity() const;
  void set_velocity(const Vec3& v);
  // Radians per second about each world axis.
  Vec3 angular_velocity() const;
  void set_angular_velocity(const Vec3& w);
  void sleep();
  void wake_up();
  bool sleeping() const;

protected:
  void on_enable() override;
  void on_disable() override;

private:
  friend class PhysicsWorld;

  struct Settings {
    float mass, drag, angular_drag;
    bool use_gravity, kinematic;
    bool freeze[6];
    float step;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  Settings settings(float step) const;
  bool dynamic() const;

  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<btRigidBody> body_;
  // The compound of several colliders, or the fallback sphere; else the only collider's shape.
  std::unique_ptr<btCollisionShape> own_shape_;
  std::vector<Collider*> parts_;
  bool shape_dirty_ = true;
  bool warned_no_collider_ = false;
  bool written_asleep_ = false;
  Settings applied_{};
  physics::Stamp stamp_;
  Vec3 scale_{1, 1, 1};
  // Kept while there is no Bullet body (before the first step, across rebuilds).
  Vec3 velocity_{0, 0, 0};
  Vec3 angular_velocity_{0, 0, 0};
  Vec3 force_{0, 0, 0};
};

class Collider : public Component {
public:
  // Offset of the shape from the object's origin, in the object's (scaled) local space.
  Vec3 center{0, 0, 0};

  Collider();
  ~Collider() override;
  // The body this collider is part of, or null when static (or not in a world).
  RigidBody* attached_body() const { return body_; }

protected:
  void on_enable() override;
  void on_disable() override;
  // The shape for the object's world scale (absolute values).
  virtual std::unique_ptr<btCollisionShape> make_shape(const Vec3& scale) const = 0;
  // The fields the shape is made from, to tell when it is stale.
  virtual Vec4 dimensions() const = 0;

private:
  friend class PhysicsWorld;

  PhysicsWorld* world_ = nullptr;
  RigidBody* body_ = nullptr;
  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btCollisionObject> static_object_;
  bool static_dirty_ = true;
  Vec4 built_dimensions_{0, 0, 0, 0};
  Vec3 built_center_{0, 0, 0};
  Vec3 built_scale_{0, 0, 0};
  physics::Stamp stamp_;
};

class BoxCollider : public Collider {
public:
  Vec3 size{1, 1, 1};
  static void describe(Describer<BoxCollider>& d);

protected:
  std::unique_ptr<btCollisionShape> make_shape(const Vec3& scale) const override;
  Vec4 dimensions() const override { return {size, 0}; }
};

// The radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
  float radius = 0.5f;
  static void describe(Describer<SphereCollider>& d);

protected:
  std::unique_ptr<btCollisionShape> make_shape(const Vec3& scale) const override;
  Vec4 dimensions() const override { return {radius, 0, 0, 0}; }
};

// `height` is end to end, caps included, along `direction` (0 = x, 1 = y, 2 = z); the radius
// scales with the larger of the other two axes.
class CapsuleCollider : public Collider {
public:
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
  static void describe(Describer<CapsuleCollider>& d);

protected:
  std::unique_ptr<btCollisionShape> make_shape(const Vec3& scale) const override;
  Vec4 dimensions() const override { return {radius, height, static_cast<float>(direction), 0}; }
};

// Pulls a point of its object's RigidBody (`anchor`, local, scaled with the object) towards a
// fixed point in the world: F = -spring * x - damper * v, applied at that point every step.
// Explicit, so keep spring * step^2 / mass well below 1 (the default settings are).
class SpringJoint : public Component {
public:
  float spring = 50;
  float damper = 1;
  Vec3 anchor{0, 0, 0};
  // When set, connected_anchor is taken from where the anchor is at the joint's first step.
  bool auto_configure_connected_anchor = true;
  Vec3 connected_anchor{0, 0, 0};

  static void describe(Describer<SpringJoint>& d);

  ~SpringJoint() override;

protected:
  void on_enable() override;
  void on_disable() override;

private:
  friend class PhysicsWorld;

  PhysicsWorld* world_ = nullptr;
  bool configured_ = false;
  bool warned_no_body_ = false;
};

// Makes the components known to content files.
void register_physics_components();

} // namespace zc
