#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zc::test {
namespace {

constexpr float dt = 0.02f;
constexpr float g = 9.81f;

void expect_near(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

template <class Case> std::string case_name(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

class Physics : public ::testing::Test {
protected:
  void SetUp() override { register_physics_components(); }

  void load(const std::string& objects) {
    auto roots = build_objects(Json::parse(objects), db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    for (auto& root : roots) scene->add_root(std::move(root));
    world.runtime.replace_active_scene(std::move(scene));
  }
  // A ball of radius 0.5 at the origin; `body` holds extra RigidBody fields.
  RigidBody& ball(const std::string& body = "", const std::string& more_components = "") {
    load(R"([{"name": "Ball", "components": [{"type": "RigidBody")" +
         (body.empty() ? "" : ", " + body) + R"(}, {"type": "SphereCollider", "radius": 0.5})" +
         more_components + "]}]");
    return *object("Ball").get_component<RigidBody>();
  }
  SceneObject& object(std::string_view name) {
    SceneObject* found = world.runtime.find(name);
    EXPECT_TRUE(found) << name;
    return *found;
  }
  std::string hit_name(const Ray& ray, float max_distance = INFINITY) {
    auto hit = physics.raycast(ray, max_distance);
    return hit ? hit->object->name() : "";
  }

  World world{dt};
  PhysicsWorld& physics = world.runtime.add_service(std::make_unique<PhysicsWorld>());
  TempDir dir;
  AssetDatabase db{dir.path(), world.runtime};
};

// ---- raycasts ----

struct RayCase {
  const char* name;
  Ray ray;
  float max_distance;
  const char* object; // "" for a miss
  const char* collider;
  float distance;
  Vec3 normal;
  friend void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }
};

class Raycasts : public Physics, public ::testing::WithParamInterface<RayCase> {};

TEST_P(Raycasts, FindTheNearestColliderAndItsObject) {
  // The clicker is a unit box scaled by 2; the pair is one body of two colliders.
  load(R"([
    {"name": "Clicker", "tag": "clicker", "scale": [2, 2, 2],
     "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
    {"name": "Behind", "position": [0, 0, 5], "components": [{"type": "BoxCollider"}]},
    {"name": "Pair", "position": [10, 0, 0], "components": [
      {"type": "RigidBody", "useGravity": false},
      {"type": "BoxCollider", "center": [0, 1, 0]},
      {"type": "SphereCollider", "center": [0, -1, 0], "radius": 0.5}]},
    {"name": "Capsule", "position": [-10, 0, 0], "components": [
      {"type": "CapsuleCollider", "radius": 0.5, "height": 4, "direction": 0}]}])");
  const RayCase& c = GetParam();
  const auto hit = physics.raycast(c.ray, c.max_distance);
  if (std::string(c.object).empty()) {
    EXPECT_FALSE(hit) << hit->object->name();
    return;
  }
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), c.object);
  ASSERT_TRUE(hit->collider);
  EXPECT_EQ(ComponentRegistry::global().type_of(*hit->collider)->name, c.collider);
  EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
  expect_near(hit->point, c.ray.at(c.distance), 1e-3f);
  expect_near(hit->normal, c.normal, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Raycasts,
    ::testing::Values(RayCase{"AtTheClicker",
                              {{0, 0, -10}, {0, 0, 1}},
                              INFINITY,
                              "Clicker",
                              "BoxCollider",
                              9,
                              {0, 0, -1}},
                      RayCase{"FromAbove",
                              {{0.5f, 10, 0}, {0, -1, 0}},
                              INFINITY,
                              "Clicker",
                              "BoxCollider",
                              9,
                              {0, 1, 0}},
                      RayCase{
                          "BesideTheClicker", {{1.2f, 0, -10}, {0, 0, 1}}, INFINITY, "", "", 0, {}},
                      RayCase{"ShortOfTheClicker", {{0, 0, -10}, {0, 0, 1}}, 8.9f, "", "", 0, {}},
                      RayCase{"FromBehind",
                              {{0, 0, 20}, {0, 0, -1}},
                              INFINITY,
                              "Behind",
                              "BoxCollider",
                              14.5f,
                              {0, 0, 1}},
                      RayCase{"UpperPartOfABody",
                              {{10, 1, -10}, {0, 0, 1}},
                              INFINITY,
                              "Pair",
                              "BoxCollider",
                              9.5f,
                              {0, 0, -1}},
                      RayCase{"LowerPartOfABody",
                              {{10, -1, -10}, {0, 0, 1}},
                              INFINITY,
                              "Pair",
                              "SphereCollider",
                              9.5f,
                              {0, 0, -1}},
                      RayCase{"CapsuleEndCap",
                              {{-20, 0, 0}, {1, 0, 0}},
                              INFINITY,
                              "Capsule",
                              "CapsuleCollider",
                              8,
                              {-1, 0, 0}},
                      RayCase{"CapsuleSide",
                              {{-11.5f, 5, 0}, {0, -1, 0}},
                              INFINITY,
                              "Capsule",
                              "CapsuleCollider",
                              4.5f,
                              {0, 1, 0}}),
    case_name<RayCase>);

TEST_F(Physics, ARayWithoutALimitReachesFarAway) {
  load(R"([{"name": "Far", "position": [0, 0, 10000],
            "components": [{"type": "SphereCollider", "radius": 1}]}])");
  const auto hit = physics.raycast({{0, 0, 0}, {0, 0, 1}});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Far");
  EXPECT_NEAR(hit->distance, 9999, 0.05f);
  EXPECT_FALSE(physics.raycast({{0, 0, 0}, {0, 0, 1}}, 9000));
}

// ---- forces ----

TEST_F(Physics, AForceActsOverTheNextStepOnly) {
  RigidBody& body = ball(R"("mass": 2, "useGravity": false)");
  world.frames(1);
  const Vec3 force(10, 0, 0);
  body.add_force(force);
  world.frames(1);
  const Vec3 a = force / body.mass;
  expect_near(body.velocity(), a * dt, 1e-5f);
  expect_near(body.transform().position(), a * dt * dt, 1e-6f);
  world.frames(1);
  expect_near(body.velocity(), a * dt, 1e-5f);
  expect_near(body.transform().position(), a * dt * dt * 2.0f, 1e-6f);
}

TEST_F(Physics, AnImpulseChangesVelocityByItOverTheMass) {
  for (const int frames_before : {0, 1}) { // before the body exists in Bullet, and after
    RigidBody& body = ball(R"("mass": 4, "useGravity": false)");
    world.frames(frames_before);
    body.add_impulse({0, 8, 0});
    expect_near(body.velocity(), {0, 2, 0}, 1e-6f);
    world.frames(1);
    expect_near(body.velocity(), {0, 2, 0}, 1e-6f);
  }
}

TEST_F(Physics, DragScalesVelocityEveryStep) {
  for (const float drag : {0.0f, 2.0f, 10.0f}) {
    RigidBody& body = ball(R"("useGravity": false, "drag": )" + std::to_string(drag) +
                           R"(, "angularDrag": )" + std::to_string(drag));
    body.set_velocity({1, 0, 0});
    body.set_angular_velocity({0, 1, 0});
    world.frames(10);
    const float expected = std::pow(1 / (1 + drag * dt), 10.0f);
    EXPECT_NEAR(body.velocity().x, expected, 1e-4f) << drag;
    EXPECT_NEAR(body.angular_velocity().y, expected, 1e-4f) << drag;
  }
}

// ---- spring joint ----

struct SpringCase {
  const char* name;
  const char* body;
  const char* joint;
  Vec3 start; // where code puts the body after the first frame
  Vec3 rest;
  friend void PrintTo(const SpringCase& c, std::ostream* os) { *os << c.name; }
};

class Springs : public Physics, public ::testing::WithParamInterface<SpringCase> {};

TEST_P(Springs, PullTheBodyBackAndSettleWhenDamped) {
  const SpringCase& c = GetParam();
  RigidBody& body = ball(c.body, std::string(R"(, {"type": "SpringJoint", )") + c.joint + "}");
  world.frames(1);
  body.transform().set_position(c.start);
  const float start_gap = glm::distance(c.start, c.rest);
  world.frames(10);
  EXPECT_LT(glm::distance(body.transform().position(), c.rest), start_gap * 0.9f);
  world.frames(150);
  expect_near(body.transform().position(), c.rest, 5e-3f);
  EXPECT_LT(glm::length(body.velocity()), 5e-3f);
}

INSTANTIATE_TEST_SUITE_P(Physics, Springs,
                         ::testing::Values(SpringCase{"ToWhereItStarted",
                                                      R"("useGravity": false)",
                                                      R"("spring": 50, "damper": 10)",
                                                      {1, 0.5f, 0},
                                                      {0, 0, 0}},
                                           SpringCase{"SaggingUnderGravity",
                                                      "",
                                                      R"("spring": 50, "damper": 10)",
                                                      {0, 0, 0},
                                                      {0, -g / 50, 0}},
                                           SpringCase{"ToAGivenAnchor",
                                                      R"("useGravity": false)",
                                                      R"("spring": 100, "damper": 14,
                                    "autoConfigureConnectedAnchor": false,
                                    "connectedAnchor": [0, 2, 0])",
                                                      {0, 0, 0},
                                                      {0, 2, 0}}),
                         case_name<SpringCase>);

// ---- stepping ----

TEST_F(Physics, NothingMovesWhileAutoSimulationIsOffAndItResumesWithoutAJump) {
  RigidBody& body = ball();
  world.frames(5);
  physics.set_auto_simulation(false);
  const Vec3 held = body.transform().position();
  const auto steps = physics.step_count();
  world.frames(10);
  EXPECT_EQ(body.transform().position(), held);
  EXPECT_EQ(physics.step_count(), steps);

  physics.set_auto_simulation(true);
  const float v = body.velocity().y;
  world.frames(1);
  EXPECT_EQ(physics.step_count(), steps + 1);
  EXPECT_NEAR(body.transform().position().y, held.y + (v - g * dt) * dt, 1e-5f);
}

TEST(PhysicsStepping, FrameDeltasThatAreNotMultiplesOfTheStepAddUp) {
  struct Case {
    const char* name;
    std::vector<double> deltas;
    std::uint64_t steps;
  };
  auto times = [](int n, double delta) { return std::vector<double>(std::size_t(n), delta); };
  for (const Case& c :
       {Case{"OneAndAHalfSteps", times(10, 0.03), 15}, Case{"Sixtieths", times(60, 1.0 / 60), 50},
        Case{"HalfSteps", times(7, 0.01), 3},
        Case{"ALongFrameIsCutShort", {0.5, 0.02}, 11}}) { // 10 steps at most
    Runtime runtime;
    auto& physics = runtime.add_service(std::make_unique<PhysicsWorld>());
    for (const double delta : c.deltas) runtime.run_frame(delta);
    EXPECT_EQ(physics.step_count(), c.steps) << c.name;
  }
}

TEST_F(Physics, AFallWritesIntoTheTransform) {
  load(R"([{"name": "Ball", "position": [0, 10, 0],
            "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "angularDrag": 0}]}])");
  world.frames(50);
  // Semi-implicit Euler: after n steps the drop is g dt^2 n (n + 1) / 2.
  expect_near(object("Ball").transform().position(), {0, 10 - g * dt * dt * 50 * 51 / 2, 0}, 1e-3f);
  EXPECT_EQ(object("Ball").transform().rotation(), Quat(1, 0, 0, 0));
}

struct FreezeCase {
  const char* name;
  const char* body;
  const char* more; // other components
  Vec3 impulse;
  float (*held)(const Transform&);  // must stay 0
  float (*moved)(const Transform&); // must not, to show the push worked
  friend void PrintTo(const FreezeCase& c, std::ostream* os) { *os << c.name; }
};

class Freezing : public Physics, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(Freezing, FrozenAxesStayPut) {
  const FreezeCase& c = GetParam();
  RigidBody& body = ball(c.body, c.more);
  body.add_impulse(c.impulse);
  world.frames(20);
  EXPECT_NEAR(c.held(body.transform()), 0, 1e-5f);
  EXPECT_GT(std::abs(c.moved(body.transform())), 0.05f);
}

float pos_x(const Transform& t) { return t.position().x; }
float pos_y(const Transform& t) { return t.position().y; }
float pos_z(const Transform& t) { return t.position().z; }
float turned(const Transform& t) { return glm::angle(t.rotation()); }

// A spring pulling up at the ball's right-hand side turns it about z.
constexpr const char* off_centre_spring = R"(, {"type": "SpringJoint", "spring": 20,
    "anchor": [0.5, 0, 0], "autoConfigureConnectedAnchor": false, "connectedAnchor": [0.5, 1, 0]})";

INSTANTIATE_TEST_SUITE_P(
    Physics, Freezing,
    ::testing::Values(
        FreezeCase{
            "PositionYUnderGravity", R"("freezePositionY": true)", "", {1, 0, 0}, pos_y, pos_x},
        FreezeCase{"PositionXAgainstAnImpulse",
                   R"("freezePositionX": true, "useGravity": false)",
                   "",
                   {3, 0, 3},
                   pos_x,
                   pos_z},
        FreezeCase{"RotationAgainstAnOffCentreSpring",
                   R"("useGravity": false, "freezeRotationX": true, "freezeRotationY": true,
                      "freezeRotationZ": true)",
                   off_centre_spring,
                   {},
                   turned,
                   pos_y},
        FreezeCase{
            "NothingFrozenTurns", R"("useGravity": false)", off_centre_spring, {}, pos_z, turned}),
    case_name<FreezeCase>);

// ---- transforms moved by code ----

TEST_F(Physics, MovingATransformByCodeMovesWhatIsOnIt) {
  load(R"([
    {"name": "Static", "components": [{"type": "BoxCollider"}]},
    {"name": "Kinematic", "position": [0, 0, 3],
     "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "isKinematic": true}]},
    {"name": "Dynamic", "position": [0, 0, 6],
     "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "useGravity": false}]}])");
  world.frames(1);
  for (const char* name : {"Static", "Kinematic", "Dynamic"}) {
    SceneObject& o = object(name);
    const Vec3 to = o.transform().position() + Vec3(20, 0, 0);
    o.transform().set_position(to);
    EXPECT_EQ(hit_name({to - Vec3(0, 0, 1), {0, 0, 1}}), name) << "before the next step";
    world.frames(3);
    expect_near(o.transform().position(), to, 1e-5f);
    EXPECT_EQ(hit_name({to - Vec3(0, 0, 1), {0, 0, 1}}), name) << "after";
  }
}

TEST_F(Physics, ATeleportedBodyKeepsItsVelocity) {
  RigidBody& body = ball(R"("useGravity": false)");
  body.set_velocity({0, 0, 2});
  world.frames(2);
  body.transform().set_position({5, 5, 5});
  world.frames(1);
  expect_near(body.transform().position(), {5, 5, 5 + 2 * dt}, 1e-5f);
  expect_near(body.velocity(), {0, 0, 2}, 1e-5f);
}

// ---- lifecycle ----

TEST_F(Physics, CollidersLeaveWithTheirObjectAndBodiesTakeThemOver) {
  load(R"([{"name": "Clicker", "tag": "clicker", "components": [{"type": "BoxCollider"}]}])");
  SceneObject& clicker = object("Clicker");
  const Ray ray{{0, 0, -5}, {0, 0, 1}};
  ASSERT_TRUE(physics.raycast(ray));
  EXPECT_EQ(physics.raycast(ray)->object->tag(), "clicker");
  EXPECT_FALSE(physics.raycast(ray)->body) << "static";

  clicker.set_active(false);
  EXPECT_FALSE(physics.raycast(ray));
  clicker.set_active(true);
  EXPECT_TRUE(physics.raycast(ray));

  auto& body = clicker.add_component<RigidBody>();
  body.use_gravity = false;
  EXPECT_EQ(physics.raycast(ray)->body.get(), &body);
  world.runtime.destroy(body);
  world.frames(1);
  EXPECT_FALSE(physics.raycast(ray)->body) << "static again";

  world.runtime.destroy(*clicker.get_component<Collider>());
  world.frames(1);
  EXPECT_FALSE(physics.raycast(ray));
}

TEST_F(Physics, ABodyWithoutAColliderIsASmallSphere) {
  log::Capture log;
  load(R"([{"name": "Lone", "components": [{"type": "RigidBody"}]}])");
  world.frames(3);
  EXPECT_TRUE(log.contains(log::Level::error,
                           "RigidBody on 'Lone' has no collider; it collides as a sphere of "
                           "radius 0.05"));
  EXPECT_LT(object("Lone").transform().position().y, 0) << "it still falls";
}

TEST(PhysicsTeardown, TheWorldMayGoBeforeItsComponents) {
  register_physics_components();
  World world;
  auto physics = std::make_unique<PhysicsWorld>();
  SceneObject& ball = [&]() -> SceneObject& {
    log::Capture quiet; // no service in this runtime: the components say so and stay out
    SceneObject& o = world.runtime.create_object("Ball");
    physics->add(o.add_component<SphereCollider>());
    physics->add(o.add_component<RigidBody>());
    physics->add(o.add_component<SpringJoint>());
    return o;
  }();
  physics->simulate(dt);
  EXPECT_TRUE(physics->raycast({{0, 5, 0}, {0, -1, 0}}));
  physics.reset();
  ball.set_active(false); // disable and destroy must not reach the freed world
  ball.destroy();
  world.frames(1);
}

} // namespace
} // namespace zc::test
