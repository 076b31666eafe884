/*
 * Builds the engine's services from temporary content and data folders and a recording platform
 * backend, then has check_services compare the runtime with one list of required services. A
 * second runtime that holds only Input shows what the check reports when something is missing. The
 * death test covers the other way to notice it: a component that requires an absent service in
 * awake() has to end the process.
 */
#include "engine/app/services.hpp"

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

namespace zc::test {
namespace {

// The order matters: the check reports the first gap in the list, so a runtime with only Input has
// to be told about Renderer.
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
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  World world;
  ServiceOptions options;
  options.content_dir = dir / "content";
  options.data_dir = dir / "data";
  // Every lookup comes back empty, so variables set on the machine cannot reach the build through
  // this hook.
  options.env = [](const char*) { return std::optional<std::string>(); };
  options.platform_backend =
      std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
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

struct NeedsPrefs : Component {
  void awake() override { require<Prefs>().set_int("x", 1); }
};

TEST(ServicesDeathTest, RequiringAServiceNeverAddedStopsTheRunNamingIt) {
  // In this style the child process starts the test binary afresh instead of continuing from a
  // fork, which is sounder when threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  log::init(); // the message goes to stderr, as in the binary
  EXPECT_DEATH(
      {
        World world;
        world.runtime.create_object("A").add_component<NeedsPrefs>();
      },
      "zc::Prefs");
}

} // namespace
} // namespace zc::test
