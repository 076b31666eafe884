/*
 * Plays an AudioSource component inside a running game world and checks the samples that come out
 * of the mix. The fixture opens a headless device, hands it to an AudioSystem service and collects
 * the left channel of each mixed block while the tests advance the world frame by frame.
 */
#include "engine/assets/scene_builder.hpp"
#include "engine/audio/audio_system.hpp"
#include "tests/engine/audio/audio_rig.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace zc::test {
namespace {

using audio::test::first_sound;
using audio::test::kRate;

// A scene with one AudioSource whose clip is a 20 ms ramp that is never zero, mixed through a
// loopback device.
class AudioScene : public ::testing::Test {
protected:
  void SetUp() override {
    register_audio_components();
    audio::test::write_sound(dir / "click.wav", audio::test::rise(0.02), 1, kRate,
                             SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    audio::DeviceOptions options;
    options.headless = true;
    auto device = audio::AudioDevice::open(options);
    ASSERT_TRUE(device) << device.error();
    system = &world.runtime.add_service(std::make_unique<AudioSystem>(std::move(device).value()));
    system->set_mix_observer([this](std::span<const float> block) {
      // Blocks are interleaved stereo, so every second sample is the left one.
      for (std::size_t i = 0; i < block.size(); i += 2) left.push_back(block[i]);
    });
    // Has to come before build_objects, which loads click.wav through db.
    register_audio_assets(db, *system);
    auto roots = build_objects(Json::parse(R"([{"name": "Clicker", "components": [
        {"type": "AudioSource", "clip": "click.wav", "volume": 0.5}]}])"),
                               db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    scene->add_root(std::move(roots.front()));
    world.runtime.replace_active_scene(std::move(scene));
    // Looked up only after the scene has become the active one, where find can see it.
    source = world.runtime.find("Clicker")->get_component<AudioSource>();
  }

  TempDir dir;
  World world{0.02};
  AssetDatabase db{dir.path(), world.runtime};
  AudioSystem* system = nullptr;
  AudioSource* source = nullptr;
  std::vector<float> left;
};

TEST_F(AudioScene, APlayDuringAFrameSoundsFromThatFramesGameTime) {
  world.frames(5); // frames 1..5; frame 5 runs at t = 0.08
  source->play();
  EXPECT_TRUE(source->is_playing());
  world.frames(3);
  // 0.08 s at 48000 samples a second is sample 3840.
  EXPECT_EQ(first_sound(left), static_cast<std::int64_t>(0.08 * kRate));
  EXPECT_EQ(source->clip().name, "click");
}

TEST_F(AudioScene, ListenerVolumeZeroSilencesWithoutStopping) {
  // The clip lasts a single 20 ms frame; without the loop it would end by itself before the check.
  source->set_loop(true);
  source->play();
  system->set_listener_volume(0);
  world.frames(5);
  // Everything before this index was mixed while muted.
  const std::size_t muted_until = left.size();
  EXPECT_TRUE(source->is_playing());
  system->set_listener_volume(1);
  world.frames(5);
  // Gain changes ramp over the first mix after them; skip one frame's worth.
  EXPECT_EQ(first_sound(std::span<const float>(left).subspan(0, muted_until / 2)), -1);
  EXPECT_GE(first_sound(left, static_cast<std::int64_t>(muted_until)), 0);
}

TEST_F(AudioScene, DeactivatingTheObjectStopsItsSound) {
  // Looping leaves the deactivation as the only reason to stop.
  source->set_loop(true);
  source->play();
  world.frames(2);
  source->object().set_active(false);
  EXPECT_FALSE(source->is_playing());
}

} // namespace
} // namespace zc::test
