#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/event_binding.hpp"
#include "engine/core/random.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace zc::test {
namespace {

class Link : public Component {
public:
  Handle<SceneObject> target;
  Handle<Link> peer;
  std::vector<Handle<SceneObject>> many;
  Event clicked;
  int hits = 0;
  void Hit(int amount) { hits += amount; }
  static void describe(Describer<Link>& d) {
    d.field("target", &Link::target)
        .field("peer", &Link::peer)
        .field("many", &Link::many)
        .field("clicked", &Link::clicked)
        .field("hits", &Link::hits);
    d.operation("Hit", &Link::Hit);
  }
};

const ComponentType& link_type() { return register_component<Link>("Link"); }

TEST(Objects, DestroyIsDeferredAndHandlesTellWhetherTheTargetLives) {
  World world;
  SceneObject& o = world.runtime.create_object("doomed");
  Link& link = o.add_component<Link>();
  Handle<SceneObject> object_handle(o);
  Handle<Link> component_handle(link);
  Handle<SceneObject> child_handle(o.create_child("child"));
  o.destroy();
  EXPECT_TRUE(object_handle) << "still alive until the end of the frame";
  world.frames(1);
  EXPECT_FALSE(object_handle);
  EXPECT_FALSE(component_handle);
  EXPECT_FALSE(child_handle);
  EXPECT_TRUE(object_handle == nullptr);
  EXPECT_EQ(world.runtime.find("doomed"), nullptr);
}

// Anchors are pooled per thread: a handle to something long gone keeps its own anchor, whatever
// is made and freed after it and on whichever thread.
TEST(Objects, HandlesToFreedObjectsStayNullWhileAnchorsAreReused) {
  World world;
  SceneObject& doomed = world.runtime.create_object("doomed");
  const Handle<SceneObject> gone(doomed);
  const Handle<Link> gone_link(doomed.add_component<Link>());
  doomed.destroy();
  world.frames(1);
  std::vector<std::unique_ptr<SceneObject>> made_elsewhere(3000);
  std::thread([&] {
    for (auto& o : made_elsewhere) o = std::make_unique<SceneObject>("elsewhere");
  }).join();
  std::vector<Handle<SceneObject>> later;
  for (int round = 0; round < 2; ++round) {
    made_elsewhere.clear(); // freed here, onto this thread's list
    for (int i = 0; i < 3000; ++i) {
      SceneObject& o = world.runtime.create_object("later");
      later.emplace_back(o);
      o.add_component<Link>();
    }
  }
  EXPECT_FALSE(gone);
  EXPECT_FALSE(gone_link);
  for (const auto& h : later) ASSERT_TRUE(h && h->name() == "later");
}

TEST(Objects, InstantiateRemapsReferencesInsideTheCopyAndKeepsOthers) {
  World world;
  link_type();
  SceneObject& outside = world.runtime.create_object("outside");
  SceneObject template_root("Panel");
  template_root.transform().set_local_position({1, 2, 3});
  SceneObject& inner = SceneObject::attach(std::make_unique<SceneObject>("Inner"), template_root);
  Link& root_link = template_root.add_component<Link>();
  Link& inner_link = inner.add_component<Link>();
  root_link.target = &inner;
  root_link.peer = &inner_link;
  root_link.many = {&inner, &outside, nullptr};
  root_link.hits = 7;
  inner_link.target = &outside;
  EventBinding binding;
  binding.object = &inner;
  binding.component_type = &link_type();
  binding.operation = link_type().operation("Hit");
  binding.operation_name = "Hit";
  binding.args = {2};
  root_link.clicked.bindings.push_back(binding);

  SceneObject& parent = world.runtime.create_object("parent");
  parent.transform().set_local_position({10, 0, 0});
  SceneObject& copy = world.runtime.instantiate(template_root, &parent);

  ASSERT_EQ(copy.parent(), &parent);
  EXPECT_EQ(parent.child(parent.child_count() - 1).name(), "Panel");
  EXPECT_EQ(copy.transform().local_position(), Vec3(1, 2, 3)) << "local placement kept";
  Link* copy_link = copy.get_component<Link>();
  SceneObject* copy_inner = copy.find_child("Inner");
  ASSERT_TRUE(copy_link && copy_inner);
  EXPECT_EQ(copy_link->hits, 7);
  EXPECT_EQ(copy_link->target.get(), copy_inner);
  EXPECT_EQ(copy_link->peer.get(), copy_inner->get_component<Link>());
  EXPECT_EQ(copy_link->many[0].get(), copy_inner);
  EXPECT_EQ(copy_link->many[1].get(), &outside);
  EXPECT_EQ(copy_link->many[2].get(), nullptr);
  EXPECT_EQ(copy_inner->get_component<Link>()->target.get(), &outside);
  EXPECT_TRUE(copy_link->awoken()) << "a copy in a live scene wakes up";

  copy_link->clicked.invoke();
  EXPECT_EQ(copy_inner->get_component<Link>()->hits, 2) << "the binding targets the copy";
  EXPECT_EQ(inner_link.hits, 0);
  EXPECT_FALSE(root_link.awoken()) << "the template itself never wakes";
}

TEST(Objects, FindSeesActiveObjectsOnlyInHierarchyOrder) {
  World world;
  SceneObject& a = world.runtime.create_object("a");
  a.set_tag("dark");
  SceneObject& hidden = a.create_child("hidden");
  hidden.set_tag("dark");
  hidden.set_active(false);
  SceneObject& deep = a.create_child("b").create_child("c");
  deep.set_tag("dark");
  SceneObject& later = world.runtime.create_object("d");
  later.set_tag("dark");
  SceneObject& kept = world.runtime.create_object("kept");
  kept.set_tag("dark");
  world.runtime.mark_persistent(kept);

  EXPECT_EQ(world.runtime.find_all_with_tag("dark"),
            (std::vector<SceneObject*>{&kept, &a, &deep, &later}));
  EXPECT_EQ(world.runtime.find("hidden"), nullptr);
  EXPECT_EQ(world.runtime.find_path("/a/hidden"), &hidden) << "paths see inactive objects";
  EXPECT_EQ(world.runtime.find_with_tag("none"), nullptr);
}

TEST(Objects, ComponentLookupBeneathAnObjectIsDepthFirst) {
  World world;
  SceneObject& root = world.runtime.create_object("root");
  SceneObject& first = root.create_child("first");
  SceneObject& inactive = first.create_child("inactive");
  inactive.set_active(false);
  Link& hidden_link = inactive.add_component<Link>();
  Link& second_link = root.create_child("second").add_component<Link>();
  EXPECT_EQ(root.get_component_in_children<Link>(), &second_link);
  EXPECT_EQ(root.get_component_in_children<Link>(true), &hidden_link);
  std::vector<Link*> all;
  root.get_components_in_children(all, true);
  EXPECT_EQ(all, (std::vector<Link*>{&hidden_link, &second_link}));
}

class Shape : public Component {};
class Square : public Shape {};
class Plain : public Component {};

// Lookups by type are answered once per registered type and then remembered: the remembered
// answers must be those of the component's own type, for bases too, whoever asks first.
TEST(Objects, ComponentLookupByTypeFindsDerivedTypesAndRemembersPerType) {
  const ComponentType& square_type = register_component<Square>("TestSquare");
  const ComponentType& plain_type = register_component<Plain>("TestPlain");
  World world;
  SceneObject& both = world.runtime.create_object("both");
  Component& plain = both.add_component(plain_type.create());
  Component& square = both.add_component(square_type.create());
  SceneObject& only_plain = world.runtime.create_object("only plain");
  only_plain.add_component(plain_type.create());
  SceneObject& made_in_code = world.runtime.create_object("made in code");
  Square& coded = made_in_code.add_component<Square>();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(both.get_component<Shape>(), &square);
    EXPECT_EQ(both.get_component<Square>(), &square);
    EXPECT_EQ(both.get_component<Plain>(), &plain);
    EXPECT_EQ(only_plain.get_component<Shape>(), nullptr);
    EXPECT_EQ(only_plain.get_component<Square>(), nullptr);
    EXPECT_EQ(made_in_code.get_component<Shape>(), &coded);
    EXPECT_EQ(made_in_code.get_component<Plain>(), nullptr);
  }
}

TEST(Objects, TransformsComposeThroughParentsAndRotateInTheirOwnFrame) {
  World world;
  SceneObject& parent = world.runtime.create_object("parent");
  parent.transform().set_local_position({1, 0, 0});
  parent.transform().set_local_euler_angles({0, 90, 0});
  parent.transform().set_local_scale({2, 2, 2});
  SceneObject& child = parent.create_child("child");
  child.transform().set_local_position({0, 0, 1});
  const Vec3 world_pos = child.transform().position();
  EXPECT_NEAR(world_pos.x, 3, 1e-5);
  EXPECT_NEAR(world_pos.z, 0, 1e-5);

  child.transform().set_local_euler_angles({30, 0, 0});
  child.transform().rotate({0, 0, 90}, Space::self);
  const Vec3 euler = child.transform().local_euler_angles();
  EXPECT_NEAR(euler.x, 30, 1e-3);
  EXPECT_NEAR(euler.y, 0, 1e-3);
  EXPECT_NEAR(euler.z, 90, 1e-3);

  child.set_parent(nullptr, true);
  EXPECT_NEAR(child.transform().position().x, 3, 1e-5) << "world placement kept on request";
}

} // namespace
} // namespace zc::test

namespace zc::test {
namespace {

TEST(RandomRange, StaysInTheClosedRangeWhicheverWayItIsGiven) {
  Random::seed(7);
  float low = 1;
  float high = 0;
  for (int i = 0; i < 20000; ++i) {
    const float v = Random::range(0.9f, 1.1f);
    ASSERT_GE(v, 0.9f);
    ASSERT_LE(v, 1.1f);
    low = std::min(low, v);
    high = std::max(high, v);
    const float reversed = Random::range(3.0f, 2.0f);
    ASSERT_TRUE(reversed >= 2.0f && reversed <= 3.0f);
  }
  EXPECT_LT(low, 0.901f);
  EXPECT_GT(high, 1.099f);
  EXPECT_EQ(Random::range(0.5f, 0.5f), 0.5f);
}

} // namespace
} // namespace zc::test
