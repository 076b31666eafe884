#include "tests/engine/core/recorder.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

using Journal = std::vector<std::string>;

Recorder& add_recorder(SceneObject& o, const std::string& label, Journal& journal) {
  auto recorder = std::make_unique<Recorder>();
  recorder->label = label;
  recorder->journal = &journal;
  return static_cast<Recorder&>(o.add_component(std::move(recorder)));
}

struct LifecycleCase {
  const char* name;
  // Builds the scene, runs frames; everything logged goes to the journal.
  std::function<void(World&, Journal&)> run;
  Journal expected;
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, CallsHooksInOrder) {
  Journal journal; // outlives the world, whose teardown still writes to it
  World world;
  GetParam().run(world, journal);
  EXPECT_EQ(journal, GetParam().expected);
}

const LifecycleCase kCases[] = {
    {"AwakeAndEnableAtOnceStartNextFrame",
     [](World& w, Journal& j) {
       add_recorder(w.runtime.create_object("a"), "a", j);
       j.push_back("frame");
       w.frames(2);
     },
     {"a:awake", "a:enable", "frame", "a:start", "a:update", "a:update"}},
    {"InactiveObjectSleepsUntilActivated",
     [](World& w, Journal& j) {
       SceneObject& o = w.runtime.create_object("a");
       o.set_active(false);
       add_recorder(o, "a", j);
       w.frames(1);
       j.push_back("activate");
       o.set_active(true);
       w.frames(1);
     },
     {"activate", "a:awake", "a:enable", "a:start", "a:update"}},
    {"ObjectsCreatedInStartStartRightAfterIt",
     [](World& w, Journal& j) {
       Recorder& maker = add_recorder(w.runtime.create_object("maker"), "maker", j);
       add_recorder(w.runtime.create_object("later"), "later", j);
       maker.on_start = [&j](Recorder& self) {
         add_recorder(self.object().create_child("made"), "made", j);
       };
       j.clear();
       w.frames(1);
     },
     {"maker:start", "made:awake", "made:enable", "made:start", "later:start", "maker:update",
      "made:update", "later:update"}},
    {"DeactivationDuringUpdateStopsLaterUpdates",
     [](World& w, Journal& j) {
       Recorder& first = add_recorder(w.runtime.create_object("first"), "first", j);
       SceneObject& second = w.runtime.create_object("second");
       add_recorder(second, "second", j);
       w.frames(1);
       j.clear();
       first.on_update = [&second](Recorder&) { second.set_active(false); };
       w.frames(2);
     },
     {"first:update", "second:disable", "first:update"}},
    {"DestroyingDuringUpdateStopsLaterUpdatesOfThatObject",
     [](World& w, Journal& j) {
       Recorder& first = add_recorder(w.runtime.create_object("first"), "first", j);
       SceneObject& second = w.runtime.create_object("second");
       add_recorder(second, "second", j);
       w.frames(1);
       j.clear();
       first.on_update = [target = Handle<SceneObject>(second)](Recorder&) {
         if (target) target->destroy();
       };
       w.frames(2);
     },
     {"first:update", "second:disable", "second:destroy", "first:update"}},
    {"DestroyingAParentTakesItsChildrenAtTheEndOfTheFrame",
     [](World& w, Journal& j) {
       SceneObject& parent = w.runtime.create_object("parent");
       add_recorder(parent, "parent", j);
       add_recorder(parent.create_child("child"), "child", j);
       Recorder& killer = add_recorder(w.runtime.create_object("killer"), "killer", j);
       w.frames(1);
       j.clear();
       killer.on_update = [target = Handle<SceneObject>(parent)](Recorder&) {
         if (target) target->destroy();
       };
       w.frames(2);
     },
     {"parent:update", "child:update", "killer:update", "parent:disable", "child:disable",
      "parent:destroy", "child:destroy", "killer:update"}},
    {"DuplicateThatDestroysItselfInAwakeDoesNothingMore",
     [](World& w, Journal& j) {
       Recorder& dup = add_recorder(w.runtime.create_object("dup"), "dup", j);
       (void)dup;
       SceneObject& o = w.runtime.create_object("dup2");
       o.set_active(false);
       Recorder& second = add_recorder(o, "dup2", j);
       second.on_awake = [](Recorder& self) { self.object().destroy(); };
       j.clear();
       o.set_active(true);
       w.frames(1);
     },
     {"dup2:awake", "dup:start", "dup:update", "dup2:destroy"}},
};

INSTANTIATE_TEST_SUITE_P(Table, Lifecycle, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Lifecycle, ActivatingAParentWakesTheWholeSubtreeButNotInactiveChildren) {
  Journal journal; // outlives the world, whose teardown still writes to it
  World world;
  SceneObject& root = world.runtime.create_object("root");
  root.set_active(false);
  add_recorder(root, "root", journal);
  add_recorder(root.create_child("on"), "on", journal);
  SceneObject& off = root.create_child("off");
  off.set_active(false);
  add_recorder(off, "off", journal);
  root.set_active(true);
  EXPECT_EQ(journal, (Journal{"root:awake", "root:enable", "on:awake", "on:enable"}));
  EXPECT_TRUE(root.child(0).active_in_hierarchy());
  EXPECT_FALSE(off.active_in_hierarchy());
}

} // namespace
} // namespace zc::test

namespace zc::test {
namespace {

TEST(Lifecycle, AnAwakeSeesEveryActiveObjectOfTheSceneBeingInstalled) {
  Journal journal;
  World world;
  auto scene = std::make_unique<Scene>("scene");
  SceneObject& first = scene->create_root("first");
  Recorder& looker = add_recorder(first, "looker", journal);
  SceneObject& later = scene->create_root("later");
  later.set_tag("dark");
  later.create_child("child").set_tag("dark");
  SceneObject& off = scene->create_root("off");
  off.set_tag("dark");
  off.set_active(false);
  std::size_t found = 0;
  looker.on_awake = [&](Recorder& self) {
    found = self.runtime().find_all_with_tag("dark").size();
  };
  world.runtime.replace_active_scene(std::move(scene));
  EXPECT_EQ(found, 2u);
}

// A service whose threads stop a given number of tear_down_step() calls after being told to.
struct SlowService : RuntimeService {
  SlowService(std::string label, int calls, Journal& into)
      : name(std::move(label)), calls_left(calls), journal(into) {}
  ~SlowService() override { journal.push_back(name + ":gone"); }
  void stop_threads() override { journal.push_back(name + ":told"); }
  bool threads_stopped() const override { return --calls_left < 0; }
  std::string name;
  mutable int calls_left;
  Journal& journal;
};
struct FirstService : SlowService {
  using SlowService::SlowService;
};
struct SecondService : SlowService {
  using SlowService::SlowService;
};

TEST(Lifecycle, TearingDownInStepsKeepsTheDestructorsOrderAndWaitsForEachServicesThreads) {
  Journal journal;
  World world;
  world.runtime.add_service(std::make_unique<FirstService>("first", 0, journal));
  world.runtime.add_service(std::make_unique<SecondService>("second", 2, journal));
  add_recorder(world.runtime.create_object("a"), "a", journal);
  world.frames(1);
  journal.clear();
  EXPECT_FALSE(world.runtime.tear_down_step());
  EXPECT_FALSE(world.runtime.tear_down_step());
  EXPECT_EQ(journal, (Journal{"a:disable", "a:destroy", "second:told"}));
  EXPECT_NE(world.runtime.service<FirstService>(), nullptr);
  EXPECT_TRUE(world.runtime.tear_down_step());
  EXPECT_EQ(journal, (Journal{"a:disable", "a:destroy", "second:told", "second:gone", "first:told",
                              "first:gone"}));
  EXPECT_EQ(world.runtime.service<SecondService>(), nullptr);
  EXPECT_TRUE(world.runtime.tear_down_step());
}

} // namespace
} // namespace zc::test
