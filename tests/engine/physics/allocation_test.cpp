#include "engine/physics/physics.hpp"
#include "tests/support/world.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted(std::size_t size) {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* counted_or_throw(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* bullet_alloc(std::size_t size) { return counted(size); }
void bullet_free(void* p) { std::free(p); }
} // namespace

void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zc::test {
namespace {

TEST(PhysicsSteadyState, StepsAndRaycastsAllocateNothing) {
  btAlignedAllocSetCustom(bullet_alloc, bullet_free);
  World world;
  auto& physics = world.runtime.add_service(std::make_unique<PhysicsWorld>());
  world.runtime.create_object("Floor").add_component<BoxCollider>().size = {20, 1, 20};
  SceneObject& clicker = world.runtime.create_object("Clicker");
  clicker.transform().set_position({0, 3, 0});
  clicker.add_component<BoxCollider>();
  RigidBody& body = clicker.add_component<RigidBody>();
  clicker.add_component<SpringJoint>();
  SceneObject& ball = world.runtime.create_object("Ball");
  ball.transform().set_position({3, 2, 0});
  ball.add_component<SphereCollider>();
  ball.add_component<RigidBody>();
  SceneObject& pusher = world.runtime.create_object("Pusher");
  pusher.add_component<CapsuleCollider>();
  pusher.add_component<RigidBody>().is_kinematic = true;

  auto frame = [&](int i) {
    pusher.transform().set_position({-3, 2, 0.01f * float(i % 100)});
    body.add_force({0.5f, 0, 0});
    EXPECT_TRUE(physics.raycast({{0, 10, 0}, {0, -1, 0}}));
    physics.simulate(physics.fixed_step());
  };
  for (int i = 0; i < 200; ++i) frame(i); // contacts made, Bullet's arrays grown
  counting = true;
  for (int i = 0; i < 200; ++i) frame(i);
  counting = false;
  EXPECT_EQ(allocations, 0);
  btAlignedAllocSetCustom(std::malloc, std::free);
}

} // namespace
} // namespace zc::test
