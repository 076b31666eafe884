#pragma once
// Internal to the physics module: the Bullet world and conversions.
#include "engine/core/math.hpp"
#include "engine/core/scene_object.hpp"
#include "engine/physics/physics.hpp"

#include <btBulletDynamicsCommon.h>

namespace zc::physics {

// The scenes hold a handful of bodies: Bullet's default pools (4,096 manifolds and algorithms,
// about 4 MB) would sit unused. Past a pool, Bullet takes what it needs from the heap.
inline btDefaultCollisionConstructionInfo small_pools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 64;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
  return info;
}

struct Bullet {
  btDefaultCollisionConfiguration config{small_pools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Broadphase bounds lag one step behind integration; raycasts refresh them first.
  bool aabbs_stale = false;
};

// What a Bullet object's user index says its user pointer is.
enum class Owner : int { body = 1, collider = 2 };

inline btVector3 to_bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat from_bt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

inline btTransform pose_of(const SceneObject& object) {
  const Transform& t = object.transform();
  return btTransform(to_bt(t.rotation()), to_bt(t.position()));
}

inline Stamp stamp_of(const SceneObject& object) {
  Stamp s;
  s.parent = object.parent();
  for (const SceneObject* o = &object; o; o = o->parent()) s.versions += o->transform().version();
  return s;
}

} // namespace zc::physics
