#include "engine/core/component_registry.hpp"
#include "engine/core/copy_plan.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/node_memory.hpp"
#include "engine/core/runtime.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zc::test {
namespace {

class Weighted : public Component {
public:
  float weight = 0;
};

// Plain values (copied as bytes) between fields that are not, one of them from the base class.
class Mixed : public Weighted {
public:
  Vec2 first{0, 0};
  std::string label;
  Color tint;
  bool flag = false;
  Handle<SceneObject> target;
  std::int32_t count = 0;
  Vec3 last{0, 0, 0};
  static void describe(Describer<Mixed>& d) {
    d.field("first", &Mixed::first)
        .field("label", &Mixed::label)
        .field("tint", &Mixed::tint)
        .field("flag", &Mixed::flag)
        .template field<float>("weight", &Mixed::weight)
        .field("target", &Mixed::target)
        .field("count", &Mixed::count)
        .field("last", &Mixed::last);
  }
};

TEST(Copies, EveryFieldAndTheObjectsOwnSettingsComeAcross) {
  register_component<Mixed>("Mixed");
  SceneObject root("Tile");
  root.set_tag("Player");
  root.transform().set_local_position({1, 2, 3});
  root.transform().set_local_scale({2, 2, 2});
  SceneObject& face = SceneObject::attach(std::make_unique<SceneObject>("Face"), root);
  face.set_active(false);
  auto& m = root.add_component<Mixed>();
  m.first = {1.5f, -2};
  m.label = "a label longer than the short-string buffer";
  m.tint = Color{0.1f, 0.2f, 0.3f, 0.4f};
  m.flag = true;
  m.weight = 9.5f;
  m.target = &face;
  m.count = -7;
  m.last = {4, 5, 6};

  const SceneObject* originals[] = {&root};
  const CopyPlan plan(originals);
  for (int round = 0; round < 2; ++round) { // a plan makes any number of copies
    auto copies = plan.copy();
    ASSERT_EQ(copies.size(), 1u);
    const SceneObject& copy = *copies[0];
    EXPECT_EQ(copy.name(), "Tile");
    EXPECT_EQ(copy.tag(), "Player");
    EXPECT_EQ(copy.transform().local_position(), Vec3(1, 2, 3));
    EXPECT_EQ(copy.transform().local_scale(), Vec3(2, 2, 2));
    ASSERT_EQ(copy.child_count(), 1u);
    EXPECT_FALSE(copy.child(0).active_self());
    EXPECT_EQ(copy.child(0).parent(), &copy);
    const auto* c = copy.get_component<Mixed>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->first, Vec2(1.5f, -2));
    EXPECT_EQ(c->label, m.label);
    EXPECT_EQ(c->tint.a, 0.4f);
    EXPECT_EQ(c->tint.b, 0.3f);
    EXPECT_TRUE(c->flag);
    EXPECT_EQ(c->weight, 9.5f);
    EXPECT_EQ(c->target.get(), &copy.child(0));
    EXPECT_EQ(c->count, -7);
    EXPECT_EQ(c->last, Vec3(4, 5, 6));
  }
}

// The objects and components of one copy share a block, freed with the last of them, in whatever
// order they go.
TEST(Copies, ABlockLivesAsLongAsAnyObjectInIt) {
  struct Case {
    const char* what;
    std::vector<std::size_t> free_order; // the copy's root is 0, its children 1 to 3
  };
  const std::vector<Case> cases = {
      {"root first", {0, 1, 2, 3}},
      {"root last", {3, 2, 1, 0}},
      {"root between", {2, 0, 3, 1}},
  };
  register_component<Mixed>("Mixed");
  SceneObject root("Root");
  for (const char* name : {"A", "B", "C"}) {
    SceneObject::attach(std::make_unique<SceneObject>(name), root).add_component<Mixed>().label =
        std::string(40, *name);
  }
  World world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = detail::live_node_blocks();
    SceneObject& copy = world.runtime.instantiate(root, nullptr);
    const std::size_t during = detail::live_node_blocks(); // one more, unless nothing shares
    std::vector<Handle<SceneObject>> parts{Handle<SceneObject>(copy)};
    while (copy.child_count() > 0) {
      parts.emplace_back(copy.child(0));
      copy.child(0).set_parent(nullptr); // each its own root, destroyed on its own
    }
    for (std::size_t n = 0; n < c.free_order.size(); ++n) {
      EXPECT_EQ(detail::live_node_blocks(), during);
      parts[c.free_order[n]]->destroy();
      world.frames(1);
      for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!parts[i]) continue;
        EXPECT_EQ(parts[i]->get_component<Mixed>()->label, std::string(40, "ABC"[i - 1]));
      }
    }
    EXPECT_EQ(detail::live_node_blocks(), before);
  }
}

} // namespace
} // namespace zc::test
