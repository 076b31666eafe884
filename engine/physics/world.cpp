#include "engine/core/log.hpp"
#include "engine/physics/bullet.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

using physics::from_bt;
using physics::pose_of;
using physics::stamp_of;
using physics::to_bt;

namespace {

// Bullet scales velocity by (1 - d)^dt per step; this d makes that 1 / (1 + drag * step).
btScalar damping_for(float drag, float step) {
  if (drag <= 0 || step <= 0) return 0;
  return static_cast<btScalar>(1.0 - std::pow(1.0 + double(drag) * step, -1.0 / step));
}

Vec3 abs_scale(const SceneObject& object) { return glm::abs(object.transform().lossy_scale()); }

// The closest hit, with the child of a compound shape that was hit.
struct ClosestHit : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  int child = -1;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool world_normal) override {
    const btScalar fraction = ClosestRayResultCallback::addSingleResult(result, world_normal);
    child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    return fraction;
  }
};

template <class T> void erase_one(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

} // namespace

PhysicsWorld::PhysicsWorld() : bullet_(std::make_unique<physics::Bullet>()) {
  bullet_->world.setGravity(to_bt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
  // Components may outlive the world; leave them holding nothing of it.
  for (RigidBody* b : bodies_) {
    drop_bullet_body(*b);
    b->world_ = nullptr;
  }
  for (Collider* c : colliders_) {
    drop_static(*c);
    c->shape_.reset();
    c->body_ = nullptr;
    c->world_ = nullptr;
  }
  for (SpringJoint* j : joints_) j->world_ = nullptr;
}

void PhysicsWorld::set_fixed_step(float seconds) {
  if (seconds > 0) fixed_step_ = seconds;
}

void PhysicsWorld::set_auto_simulation(bool on) {
  auto_simulation_ = on;
  accumulator_ = 0;
}

void PhysicsWorld::set_gravity(const Vec3& gravity) {
  gravity_ = gravity;
  bullet_->world.setGravity(to_bt(gravity));
}

void PhysicsWorld::on_physics(Runtime& runtime) {
  if (!auto_simulation_) {
    accumulator_ = 0;
    return;
  }
  accumulator_ += runtime.time().delta();
  const double step = fixed_step_;
  // Frame deltas are floats; without some slack a step's worth could read as slightly less.
  const double slack = step * 1e-4;
  for (int steps = 0; accumulator_ >= step - slack; ++steps) {
    if (steps == max_steps_per_frame_) {
      accumulator_ = 0;
      break;
    }
    simulate(fixed_step_);
    accumulator_ -= step;
  }
  if (accumulator_ < 0) accumulator_ = 0;
}

void PhysicsWorld::simulate(float seconds) {
  if (!(seconds > 0)) return;
  sync();
  for (RigidBody* b : bodies_) {
    if (b->body_ && b->dynamic() && b->force_ != Vec3(0)) {
      b->body_->activate();
      b->body_->applyCentralForce(to_bt(b->force_));
    }
  }
  apply_joints();
  // No sub-steps: exactly one step of `seconds`, after which Bullet clears the forces.
  bullet_->world.stepSimulation(seconds, 0, seconds);
  bullet_->aabbs_stale = true;
  for (RigidBody* b : bodies_) b->force_ = Vec3(0);
  write_back();
  ++step_count_;
}

void PhysicsWorld::sync() {
  if (layout_dirty_) assign_colliders();
  for (Collider* c : colliders_) {
    if (refresh(*c)) mark_stale(*c);
  }
  for (RigidBody* b : bodies_) {
    if (b->shape_dirty_) {
      rebuild(*b);
      continue;
    }
    if (b->settings(fixed_step_) != b->applied_) apply_settings(*b);
    const physics::Stamp now = stamp_of(b->object());
    if (now == b->stamp_) continue;
    // Moved by code: teleport a dynamic body (velocities kept); a kinematic one sweeps there so
    // that it pushes what it meets.
    b->stamp_ = now;
    b->scale_ = b->transform().lossy_scale();
    btRigidBody& rb = *b->body_;
    const btTransform pose = pose_of(b->object());
    rb.setWorldTransform(pose);
    if (b->dynamic()) {
      rb.setInterpolationWorldTransform(pose);
      rb.activate(true);
    }
    bullet_->world.updateSingleAabb(&rb);
  }
  for (Collider* c : colliders_) {
    if (!c->body_ && c->static_dirty_) rebuild_static(*c);
  }
}

void PhysicsWorld::assign_colliders() {
  layout_dirty_ = false;
  for (Collider* c : colliders_) {
    RigidBody* owner = c->object().get_component<RigidBody>();
    if (owner && owner->world_ != this) owner = nullptr;
    if (owner == c->body_) continue;
    if (c->body_) drop_bullet_body(*c->body_);
    drop_static(*c);
    c->body_ = owner;
    if (owner) {
      drop_bullet_body(*owner);
    } else {
      c->static_dirty_ = true;
    }
  }
}

bool PhysicsWorld::refresh(Collider& c) {
  bool stale = c.dimensions() != c.built_dimensions_ || c.center != c.built_center_;
  const physics::Stamp now = stamp_of(c.object());
  if (now != c.stamp_) {
    c.stamp_ = now;
    stale = stale || abs_scale(c.object()) != c.built_scale_;
    if (!stale && c.static_object_) {
      const Vec3 scale = c.transform().lossy_scale();
      btTransform pose = pose_of(c.object());
      pose.setOrigin(pose * to_bt(c.center * scale));
      c.static_object_->setWorldTransform(pose);
      bullet_->world.updateSingleAabb(c.static_object_.get());
    }
  }
  return stale && c.shape_;
}

void PhysicsWorld::mark_stale(Collider& c) {
  // Bullet objects go before the shape they point at.
  if (c.body_) {
    drop_bullet_body(*c.body_);
  } else {
    drop_static(c);
    c.static_dirty_ = true;
  }
  c.shape_.reset();
}

void PhysicsWorld::drop_bullet_body(RigidBody& b) {
  b.shape_dirty_ = true;
  if (!b.body_) return;
  if (b.dynamic()) {
    b.velocity_ = from_bt(b.body_->getLinearVelocity());
    b.angular_velocity_ = from_bt(b.body_->getAngularVelocity());
  }
  bullet_->world.removeRigidBody(b.body_.get());
  b.body_.reset();
  b.own_shape_.reset();
  b.parts_.clear();
}

void PhysicsWorld::drop_static(Collider& c) {
  if (!c.static_object_) return;
  bullet_->world.removeCollisionObject(c.static_object_.get());
  c.static_object_.reset();
}

void PhysicsWorld::rebuild(RigidBody& b) {
  drop_bullet_body(b);
  SceneObject& object = b.object();
  for (const auto& component : object.components()) {
    auto* c = dynamic_cast<Collider*>(component.get());
    if (c && c->body_ == &b) b.parts_.push_back(c);
  }
  b.scale_ = object.transform().lossy_scale();
  const Vec3 scale = glm::abs(b.scale_);
  for (Collider* c : b.parts_) {
    if (c->shape_) continue;
    c->shape_ = c->make_shape(scale);
    c->built_dimensions_ = c->dimensions();
    c->built_center_ = c->center;
    c->built_scale_ = scale;
    c->stamp_ = stamp_of(object);
  }
  btCollisionShape* shape = nullptr;
  if (b.parts_.empty()) {
    constexpr float kFallbackRadius = 0.05f;
    if (!b.warned_no_collider_) {
      log::error("RigidBody on '{}' has no collider; it collides as a sphere of radius {}",
                 object.path(), kFallbackRadius);
      b.warned_no_collider_ = true;
    }
    b.own_shape_ = std::make_unique<btSphereShape>(kFallbackRadius);
    shape = b.own_shape_.get();
  } else if (b.parts_.size() == 1 && b.parts_[0]->center == Vec3(0)) {
    shape = b.parts_[0]->shape_.get();
  } else {
    auto compound = std::make_unique<btCompoundShape>();
    for (Collider* c : b.parts_) {
      btTransform local;
      local.setIdentity();
      local.setOrigin(to_bt(c->center * b.scale_));
      compound->addChildShape(local, c->shape_.get());
    }
    shape = compound.get();
    b.own_shape_ = std::move(compound);
  }
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape);
  info.m_startWorldTransform = pose_of(object);
  b.body_ = std::make_unique<btRigidBody>(info);
  b.body_->setUserPointer(static_cast<Component*>(&b));
  b.body_->setUserIndex(static_cast<int>(physics::Owner::body));
  b.stamp_ = stamp_of(object);
  b.shape_dirty_ = false;
  apply_settings(b);
  if (b.dynamic()) {
    b.body_->setLinearVelocity(to_bt(b.velocity_) * b.body_->getLinearFactor());
    b.body_->setAngularVelocity(to_bt(b.angular_velocity_) * b.body_->getAngularFactor());
  }
}

void PhysicsWorld::apply_settings(RigidBody& b) {
  btRigidBody& rb = *b.body_;
  if (rb.isInWorld()) bullet_->world.removeRigidBody(&rb);
  const RigidBody::Settings s = b.settings(fixed_step_);
  const float mass = s.kinematic ? 0.0f : std::max(s.mass, 1e-6f);
  btVector3 inertia(0, 0, 0);
  if (!s.kinematic) rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
  rb.setMassProps(mass, inertia);
  if (s.kinematic) {
    rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.forceActivationState(DISABLE_DEACTIVATION);
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.forceActivationState(ACTIVE_TAG);
  }
  auto factor = [](bool x, bool y, bool z) {
    return btVector3(x ? 0.0f : 1.0f, y ? 0.0f : 1.0f, z ? 0.0f : 1.0f);
  };
  rb.setLinearFactor(factor(s.freeze[0], s.freeze[1], s.freeze[2]));
  rb.setAngularFactor(factor(s.freeze[3], s.freeze[4], s.freeze[5]));
  rb.setDamping(damping_for(s.drag, s.step), damping_for(s.angular_drag, s.step));
  if (s.use_gravity) {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  } else {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  }
  rb.updateInertiaTensor();
  bullet_->world.addRigidBody(&rb); // gives the body the world's gravity unless disabled
  b.applied_ = s;
}

void PhysicsWorld::rebuild_static(Collider& c) {
  drop_static(c);
  const Vec3 signed_scale = c.transform().lossy_scale();
  const Vec3 scale = glm::abs(signed_scale);
  if (!c.shape_) {
    c.shape_ = c.make_shape(scale);
    c.built_dimensions_ = c.dimensions();
    c.built_center_ = c.center;
    c.built_scale_ = scale;
  }
  c.stamp_ = stamp_of(c.object());
  btTransform pose = pose_of(c.object());
  pose.setOrigin(pose * to_bt(c.center * signed_scale));
  c.static_object_ = std::make_unique<btCollisionObject>();
  c.static_object_->setCollisionShape(c.shape_.get());
  c.static_object_->setWorldTransform(pose);
  c.static_object_->setUserPointer(static_cast<Component*>(&c));
  c.static_object_->setUserIndex(static_cast<int>(physics::Owner::collider));
  bullet_->world.addCollisionObject(c.static_object_.get(), btBroadphaseProxy::StaticFilter,
                                    btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  c.static_dirty_ = false;
}

void PhysicsWorld::apply_joints() {
  for (SpringJoint* j : joints_) {
    RigidBody* b = j->object().get_component<RigidBody>();
    if (!b || b->world_ != this) {
      if (!j->warned_no_body_) {
        log::error("SpringJoint on '{}' needs a RigidBody on the same object", j->object().path());
        j->warned_no_body_ = true;
      }
      continue;
    }
    if (!b->body_ || !b->dynamic()) continue;
    btRigidBody& rb = *b->body_;
    const btTransform& pose = rb.getWorldTransform();
    const btVector3 arm = pose.getBasis() * to_bt(j->anchor * b->scale_);
    const btVector3 point = pose.getOrigin() + arm;
    if (!j->configured_) {
      if (j->auto_configure_connected_anchor) j->connected_anchor = from_bt(point);
      j->configured_ = true;
    }
    const btVector3 stretch = point - to_bt(j->connected_anchor);
    const btVector3 force = -j->spring * stretch - j->damper * rb.getVelocityInLocalPoint(arm);
    rb.applyForce(force, arm);
    // Keep the body awake until the spring and gravity are in balance: a slow, damped return
    // would otherwise fall asleep short of the anchor.
    const btVector3 net = force + (b->use_gravity ? to_bt(gravity_) * b->mass : btVector3(0, 0, 0));
    const float awake_below = 0.01f * b->mass;
    if (net.length2() > awake_below * awake_below) rb.activate();
  }
}

void PhysicsWorld::write_back() {
  for (RigidBody* b : bodies_) {
    if (!b->body_ || !b->dynamic()) continue;
    const btRigidBody& rb = *b->body_;
    const bool asleep = rb.getActivationState() == ISLAND_SLEEPING;
    if (asleep && b->written_asleep_) continue;
    b->written_asleep_ = asleep;
    const btTransform& pose = rb.getWorldTransform();
    Transform& t = b->transform();
    t.set_position(from_bt(pose.getOrigin()));
    t.set_rotation(from_bt(pose.getRotation()));
    b->stamp_ = stamp_of(b->object());
  }
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float max_distance) {
  const float length = glm::length(ray.direction);
  if (!(length > 0) || !(max_distance > 0)) return std::nullopt;
  sync();
  btDiscreteDynamicsWorld& world = bullet_->world;
  if (world.getNumCollisionObjects() == 0) return std::nullopt;
  if (bullet_->aabbs_stale) {
    world.updateAabbs();
    bullet_->aabbs_stale = false;
  }
  const Vec3 direction = ray.direction / length;
  // Nothing lies beyond the far side of the broadphase bounds; a shorter segment is a more
  // precise one in single precision.
  btVector3 lo, hi;
  bullet_->broadphase.getBroadphaseAabb(lo, hi);
  const btVector3 from = to_bt(ray.origin);
  const float reach = (from - (lo + hi) * 0.5f).length() + ((hi - lo) * 0.5f).length() + 1.0f;
  const float limit = std::min({max_distance, kUnboundedRayLength, reach});
  const btVector3 to = to_bt(ray.origin + direction * limit);
  ClosestHit result(from, to);
  world.rayTest(from, to, result);
  if (!result.hasHit()) return std::nullopt;

  RaycastHit hit;
  hit.distance = result.m_closestHitFraction * limit;
  hit.point = ray.origin + direction * hit.distance;
  hit.normal = glm::normalize(from_bt(result.m_hitNormalWorld));
  auto* owner = static_cast<Component*>(result.m_collisionObject->getUserPointer());
  if (result.m_collisionObject->getUserIndex() == static_cast<int>(physics::Owner::body)) {
    auto* b = static_cast<RigidBody*>(owner);
    Collider* c = nullptr;
    if (b->parts_.size() == 1) {
      c = b->parts_[0];
    } else if (result.child >= 0 && static_cast<std::size_t>(result.child) < b->parts_.size()) {
      c = b->parts_[static_cast<std::size_t>(result.child)];
    }
    hit.body = b;
    hit.collider = c;
    hit.object = c ? &c->object() : &b->object();
  } else {
    auto* c = static_cast<Collider*>(owner);
    hit.collider = c;
    hit.object = &c->object();
  }
  return hit;
}

void PhysicsWorld::add(RigidBody& b) {
  bodies_.push_back(&b);
  b.world_ = this;
  b.shape_dirty_ = true;
  layout_dirty_ = true;
}

void PhysicsWorld::remove(RigidBody& b) {
  drop_bullet_body(b);
  for (Collider* c : colliders_) {
    if (c->body_ != &b) continue;
    c->body_ = nullptr;
    c->static_dirty_ = true;
  }
  erase_one(bodies_, &b);
  b.world_ = nullptr;
  layout_dirty_ = true;
}

void PhysicsWorld::add(Collider& c) {
  colliders_.push_back(&c);
  c.world_ = this;
  c.body_ = nullptr;
  c.static_dirty_ = true;
  layout_dirty_ = true;
}

void PhysicsWorld::remove(Collider& c) {
  if (c.body_) drop_bullet_body(*c.body_);
  drop_static(c);
  c.shape_.reset();
  c.body_ = nullptr;
  erase_one(colliders_, &c);
  c.world_ = nullptr;
  layout_dirty_ = true;
}

void PhysicsWorld::add(SpringJoint& j) {
  joints_.push_back(&j);
  j.world_ = this;
}

void PhysicsWorld::remove(SpringJoint& j) {
  erase_one(joints_, &j);
  j.world_ = nullptr;
}

} // namespace zc
