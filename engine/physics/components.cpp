/*
 * Connects the physics components to the runtime's PhysicsWorld and turns their fields into Bullet
 * values. A component joins the world when enabled and leaves it through its world_ pointer when
 * disabled or destroyed. RigidBody's velocity calls go to the Bullet body when there is one and
 * otherwise to fields kept on the component, so they work before the first step. Colliders build a
 * shape from their fields and the scale handed to them.
 */
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/bullet.hpp"

#include <algorithm>

namespace zc {

using physics::from_bt;
using physics::to_bt;

namespace {

// On null the on_enable callers skip add, so the component stays enabled but takes no part in
// physics.
PhysicsWorld* find_world(Component& c, const char* type) {
  PhysicsWorld* world = c.runtime().service<PhysicsWorld>();
  if (!world) log::error("{} on '{}': the runtime has no PhysicsWorld", type, c.object().path());
  return world;
}

// For a derived collider, &T::center has the type Vec3 Collider::*; the cast makes it a member of
// T, to match Describer<T>.
template <class T> void describe_center(Describer<T>& d) {
  d.field("center", static_cast<Vec3 T::*>(&T::center));
}

} // namespace

// ---- RigidBody ----

RigidBody::RigidBody() = default;

// The world keeps plain pointers to its components, so a body still registered has to leave before
// its members go.
RigidBody::~RigidBody() {
  if (world_) world_->remove(*this);
}

void RigidBody::describe(Describer<RigidBody>& d) {
  d.field("mass", &RigidBody::mass)
      .field("drag", &RigidBody::drag)
      .field("angularDrag", &RigidBody::angular_drag)
      .field("useGravity", &RigidBody::use_gravity)
      .field("isKinematic", &RigidBody::is_kinematic)
      .field("freezePositionX", &RigidBody::freeze_position_x)
      .field("freezePositionY", &RigidBody::freeze_position_y)
      .field("freezePositionZ", &RigidBody::freeze_position_z)
      .field("freezeRotationX", &RigidBody::freeze_rotation_x)
      .field("freezeRotationY", &RigidBody::freeze_rotation_y)
      .field("freezeRotationZ", &RigidBody::freeze_rotation_z);
}

void RigidBody::on_enable() {
  if (PhysicsWorld* world = find_world(*this, "RigidBody")) world->add(*this);
}

void RigidBody::on_disable() {
  if (world_) world_->remove(*this);
}

// The step is part of the snapshot, so unchanged fields under another step still compare unequal.
RigidBody::Settings RigidBody::settings(float step) const {
  return {mass,
          drag,
          angular_drag,
          use_gravity,
          is_kinematic,
          {freeze_position_x, freeze_position_y, freeze_position_z, freeze_rotation_x,
           freeze_rotation_y, freeze_rotation_z},
          step};
}

bool RigidBody::dynamic() const { return !is_kinematic; }

// Only adds to the sum kept here, so several calls before a step combine; the Bullet body is
// neither touched nor woken.
void RigidBody::add_force(const Vec3& force) { force_ += force; }

void RigidBody::add_impulse(const Vec3& impulse) {
  if (body_) {
    // Bullet does not wake a sleeping body for a velocity change alone.
    body_->activate(true);
    body_->applyCentralImpulse(to_bt(impulse));
    return;
  }
  // Does by hand what Bullet would: frozen axes get nothing, and the floor on mass avoids dividing
  // by zero. An impulse of (4, 2, 0) on mass 2 with y frozen adds (2, 0, 0).
  const Vec3 free(freeze_position_x ? 0 : 1, freeze_position_y ? 0 : 1, freeze_position_z ? 0 : 1);
  velocity_ += impulse * free / std::max(mass, 1e-6f);
}

Vec3 RigidBody::velocity() const { return body_ ? from_bt(body_->getLinearVelocity()) : velocity_; }

void RigidBody::set_velocity(const Vec3& v) {
  if (!body_) {
    velocity_ = v;
    return;
  }
  body_->activate(true);
  // The factor works per axis: where it is 0, the requested velocity is dropped.
  body_->setLinearVelocity(to_bt(v) * body_->getLinearFactor());
}

Vec3 RigidBody::angular_velocity() const {
  return body_ ? from_bt(body_->getAngularVelocity()) : angular_velocity_;
}

void RigidBody::set_angular_velocity(const Vec3& w) {
  if (!body_) {
    angular_velocity_ = w;
    return;
  }
  body_->activate(true);
  body_->setAngularVelocity(to_bt(w) * body_->getAngularFactor());
}

void RigidBody::sleep() {
  // Without a Bullet body there is no activation state to set, so the call has no effect and is
  // not remembered.
  if (!body_ || !dynamic()) return;
  // Cleared first, or the body would resume its old motion on waking.
  body_->setLinearVelocity(btVector3(0, 0, 0));
  body_->setAngularVelocity(btVector3(0, 0, 0));
  body_->forceActivationState(ISLAND_SLEEPING);
}

void RigidBody::wake_up() {
  if (body_ && dynamic()) body_->activate(true);
}

bool RigidBody::sleeping() const { return body_ && body_->getActivationState() == ISLAND_SLEEPING; }

// ---- colliders ----

Collider::Collider() = default;

Collider::~Collider() {
  if (world_) world_->remove(*this);
}

void Collider::on_enable() {
  if (PhysicsWorld* world = find_world(*this, "Collider")) world->add(*this);
}

void Collider::on_disable() {
  if (world_) world_->remove(*this);
}

void BoxCollider::describe(Describer<BoxCollider>& d) {
  describe_center(d);
  d.field("size", &BoxCollider::size);
}

std::unique_ptr<btCollisionShape> BoxCollider::make_shape(const Vec3& scale) const {
  // Bullet takes half extents. Negative sizes count as positive and flat ones keep a sliver: size
  // (2, -1, 0) at scale 1 gives (1, 0.5, 0.0001), and the margin then shrinks to 0.00002.
  const Vec3 half = glm::max(glm::abs(size) * scale * 0.5f, Vec3(1e-4f));
  auto box = std::make_unique<btBoxShape>(to_bt(half));
  // Bullet's margin lies inside the box; a thin box needs a thinner one.
  box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
  return box;
}

void SphereCollider::describe(Describer<SphereCollider>& d) {
  describe_center(d);
  d.field("radius", &SphereCollider::radius);
}

std::unique_ptr<btCollisionShape> SphereCollider::make_shape(const Vec3& scale) const {
  // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 3, 2) gives 1.5.
  const float r = std::abs(radius) * std::max({scale.x, scale.y, scale.z});
  return std::make_unique<btSphereShape>(std::max(r, 1e-4f));
}

void CapsuleCollider::describe(Describer<CapsuleCollider>& d) {
  describe_center(d);
  d.field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::make_shape(const Vec3& scale) const {
  // Out-of-range directions go to the nearest axis, which also keeps the scale indices valid.
  const int axis = std::clamp(direction, 0, 2);
  // The modulo picks the two other axes. With radius 0.5, height 2, direction 1 and scale (1, 3,
  // 2), across is 2, the radius 1 and the cap centres 6 - 2 = 4 apart. A height shorter than both
  // caps leaves 0, a sphere.
  const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
  const float r = std::max(std::abs(radius) * across, 1e-4f);
  // Bullet's height is between the cap centres.
  const float between = std::max(std::abs(height) * scale[axis] - 2 * r, 0.0f);
  switch (axis) {
  case 0:
    return std::make_unique<btCapsuleShapeX>(r, between);
  case 2:
    return std::make_unique<btCapsuleShapeZ>(r, between);
  // Axis 1, since the clamp leaves nothing else; btCapsuleShape stands along y.
  default:
    return std::make_unique<btCapsuleShape>(r, between);
  }
}

// ---- SpringJoint ----

SpringJoint::~SpringJoint() {
  if (world_) world_->remove(*this);
}

void SpringJoint::describe(Describer<SpringJoint>& d) {
  d.field("spring", &SpringJoint::spring)
      .field("damper", &SpringJoint::damper)
      .field("anchor", &SpringJoint::anchor)
      .field("autoConfigureConnectedAnchor", &SpringJoint::auto_configure_connected_anchor)
      .field("connectedAnchor", &SpringJoint::connected_anchor);
}

void SpringJoint::on_enable() {
  // No RigidBody is looked up here, so the joint may be enabled before its body.
  if (PhysicsWorld* world = find_world(*this, "SpringJoint")) world->add(*this);
}

void SpringJoint::on_disable() {
  if (world_) world_->remove(*this);
}

// Collider itself is left out, being abstract; only its concrete shapes can be created.
void register_physics_components() {
  register_component<RigidBody>("RigidBody");
  register_component<BoxCollider>("BoxCollider");
  register_component<SphereCollider>("SphereCollider");
  register_component<CapsuleCollider>("CapsuleCollider");
  register_component<SpringJoint>("SpringJoint");
}

} // namespace zc
