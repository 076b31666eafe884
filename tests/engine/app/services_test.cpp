/*
 * Builds the engine's services into a Runtime and checks that the set is complete, that a lacking
 * service is named, and that touches land where the scene dump says things are drawn. The touch
 * test runs the whole path: a JSON scene becomes live objects, a frame lays them out, the dump
 * gives their rects, and a scripted touch at a rect's centre goes through Input to a button, whose
 * onClick calls Pressed. The names Pressed records are static, so they are cleared before each
 * touch.
 */
#include "engine/app/services.hpp"

#include "engine/app/scene_dump.hpp"
#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"

#include "engine/assets/scene_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/net/web_service.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zc::test {
namespace {

// The order counts: with only Input present, the check must name Renderer, the next entry. Moving
// entries means changing that expectation.
const std::vector<RequiredService> kEverything = {required_service<Input>("Input"),
                                                  required_service<Renderer>("Renderer"),
                                                  required_service<UiSystem>("UiSystem"),
                                                  required_service<Prefs>("Prefs"),
                                                  required_service<AudioSystem>("AudioSystem"),
                                                  required_service<WebService>("WebService"),
                                                  required_service<PhysicsWorld>("PhysicsWorld"),
                                                  required_service<Platform>("Platform"),
                                                  required_service<SceneManager>("SceneManager")};

TEST(Services, AHeadlessBuildHasEveryServiceAndTheCheckNamesTheFirstOneMissing) {
  TempDir dir;
  // Only the scene list is written, not s.json itself: the services must come up without the scene
  // file being there.
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  World world;
  ServiceOptions options;
  options.content_dir = dir / "content";
  options.data_dir = dir / "data";
  // Every variable reads as unset, so the environment of the machine running the test cannot
  // change the result.
  options.env = [](const char*) { return std::optional<std::string>(); };
  options.platform_backend =
      std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
  // The options own the platform backend through a unique_ptr, so they can only be moved in, and
  // each build needs a new set.
  const auto services = build_services(world.runtime, std::move(options));
  ASSERT_TRUE(services) << services.error();
  const Status complete = check_services(world.runtime, kEverything);
  EXPECT_TRUE(complete) << complete.error();
  EXPECT_EQ(services->prefs.file(), dir / "data/prefs.db");

  Runtime bare;
  bare.add_service(std::make_unique<Input>());
  const Status checked = check_services(bare, kEverything);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("Renderer"), std::string::npos) << checked.error();
}

// The service is asked for in awake, so adding the component to a live object is enough: the death
// test runs no frame.
struct NeedsPrefs : Component {
  void awake() override { require<Prefs>().set_int("x", 1); }
};

TEST(ServicesDeathTest, RequiringAServiceNeverAddedStopsTheRunNamingIt) {
  // In this style gtest starts the test binary anew for the dying child instead of only forking,
  // which matters if threads are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  log::init(); // the message goes to stderr, as in the binary
  // The World is made inside the statement, so it lives only in the child process. The last
  // argument is a pattern searched for in the child's stderr.
  EXPECT_DEATH(
      {
        World world;
        world.runtime.create_object("A").add_component<NeedsPrefs>();
      },
      "zc::Prefs");
}

// Remembers which buttons were pressed.
struct Pressed : Component {
  // Static, so the test reads it without looking up the component, but it also carries over from
  // one window shape to the next.
  static inline std::vector<std::string> names;
  void press(std::string name) { names.push_back(std::move(name)); }
  static void describe(Describer<Pressed>& d) { d.operation("Press", &Pressed::press); }
};

// Scripted touches are window pixels, as a pointer's are, and the scene dump gives each drawn
// interface object's rect in them, so the centre of a dumped rect presses what is drawn there.
// Before, a wide window's scripted touches were taken from the corner of its 9:16 area (so at
// 700 x 900 each pressed its right-hand neighbour or nothing), and the dump had no rects.
TEST(Services, AScriptedTouchAtTheCentreOfADumpedRectPressesThatTileInEveryWindowShape) {
  // Types must be registered before build_objects runs, since the scene's JSON refers to them by
  // name.
  register_engine_components();
  register_component<Pressed>("Pressed");
  // Three columns of 300 with two gaps of 20 make a block 940 wide, and nine tiles fill three such
  // rows, so it is 940 high as well.
  Json scene = Json::parse(
      R"([{"name": "Pressed", "id": "pressed", "components": [{"type": "Pressed"}]},
      {"name": "C", "components": [{"type": "Canvas", "matchWidthOrHeight": 0.5}], "children": [
        {"name": "Grid", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
          "anchorMax": [1, 1], "sizeDelta": [-60, -600]},
         {"type": "GridLayoutGroup", "cellSize": [300, 300], "spacing": [20, 20],
          "constraint": "FixedColumnCount", "constraintCount": 3}]}]}])");
  for (int i = 0; i < 9; ++i) {
    Json tile = Json::parse(R"({"components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "#pressed", "op": "Pressed.Press"}]}]})");
    tile["name"] = "Tile" + std::to_string(i);
    // Index 2 is the Button in the component list above. Each tile passes its own name, so the
    // recorded name tells which tile was hit.
    tile["components"][2]["onClick"][0]["args"] = Json::array({tile["name"]});
    scene[1]["children"][0]["children"].push_back(std::move(tile));
  }
  // 540 x 960 is exactly 9:16, 700 x 900 is wider but still upright, and 960 x 540 lies on its
  // side.
  for (const auto& [width, height] : {std::pair{540, 960}, {700, 900}, {960, 540}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TempDir dir;
    write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
    World world;
    ServiceOptions options;
    options.width = width;
    options.height = height;
    options.content_dir = dir / "content";
    options.data_dir = dir / "data";
    options.env = [](const char*) { return std::optional<std::string>(); };
    options.platform_backend =
        std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
    auto services = build_services(world.runtime, std::move(options));
    ASSERT_TRUE(services) << services.error();
    // The scene comes from the JSON in memory, and "s.json" serves only as its name.
    auto made = std::make_unique<Scene>("s.json");
    for (auto& root : build_objects(scene, *services->assets, "s.json")) {
      made->add_root(std::move(root));
    }
    world.runtime.replace_active_scene(std::move(made));
    // The frame lets the grid place its tiles before the dump reads their rects.
    world.frames(1);

    int drawn = 0;
    const Json dump = dump_scene(world.runtime, nullptr);
    for (const Json& o : dump["objects"]) {
      if (!o["name"].get<std::string>().starts_with("Tile")) continue;
      ASSERT_TRUE(o.contains("rect")) << o["path"];
      const auto [x, y, w, h] = o["rect"].get<std::array<float, 4>>();
      // A rect is corner and size, not two corners: [10, 20, 30, 40] has its centre at (25, 40).
      const Vec2 centre{x + w / 2, y + h / 2};
      Pressed::names.clear();
      // Script times are on the runtime's clock, which has moved on with each earlier tile, so
      // each touch is timed from the present moment.
      const double now = world.runtime.time().time();
      services->input.add_source(std::make_unique<ScriptedInput>(
          std::vector<ScriptEvent>{{now, 1, ScriptTouch{TouchPhase::began, centre, 0}},
                                   {now + 0.02, 2, ScriptTouch{TouchPhase::ended, centre, 0}}}));
      world.frames(3);
      // Comparing the whole list catches a miss, a neighbour's press and a double press alike.
      EXPECT_EQ(Pressed::names, std::vector<std::string>{o["name"]})
          << centre.x << ", " << centre.y;
      ++drawn;
    }
    // Without this count the test would pass even if the dump held no tiles at all.
    EXPECT_EQ(drawn, 9);
  }
}

} // namespace
} // namespace zc::test
