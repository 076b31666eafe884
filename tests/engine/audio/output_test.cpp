// Output devices on OpenAL Soft's null backend, which mixes in real time and drops the result:
// it keeps the period it is asked for, so it shows what reaches OpenAL, with no sound card.
#include "tests/engine/audio/audio_rig.hpp"

#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zc::audio::test {
namespace {

// OpenAL Soft picks its backends on the first call in the process: before main.
const bool null_backend = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

bool logged(const log::Capture& log, log::Level level, const std::string& part) {
  const auto lines = log.lines();
  return std::any_of(lines.begin(), lines.end(), [&](const log::Line& line) {
    return line.level == level && line.text.find(part) != std::string::npos;
  });
}

TEST(AudioOutput, LogsThePeriodItWasGranted) {
  ASSERT_TRUE(null_backend);
  const log::Capture log;
  const auto opened = AudioDevice::open();
  ASSERT_TRUE(opened) << opened.error();
  const AudioDevice& device = **opened;
  EXPECT_EQ(device.kind(), DeviceKind::output);
  EXPECT_EQ(device.rate(), 48000);
  EXPECT_EQ(device.period_frames(), 256);
  EXPECT_TRUE(logged(log, log::Level::info, "48000 Hz, 256 frames a period"))
      << log.lines()[0].text;
}

TEST(AudioOutput, FallsBackToADiscardedLoopbackDevice) {
  const log::Capture log;
  DeviceOptions options;
  options.output_name = "no such device";
  Rig rig(options);
  EXPECT_EQ(rig.device().kind(), DeviceKind::discard);
  EXPECT_TRUE(logged(log, log::Level::error, "no such device"));

  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.1)));
  source.play();
  rig.run_until(0.2);
  EXPECT_EQ(first_sound(rig.left()), 0);
  EXPECT_FALSE(source.is_playing());
}

TEST(AudioOutput, CaptureNeedsALoopbackDevice) {
  zc::test::TempDir dir;
  const auto opened = AudioDevice::open();
  ASSERT_TRUE(opened) << opened.error();
  AudioDevice& device = **opened;
  const Status started = device.start_capture(dir / "run.wav");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("loopback"), std::string::npos) << started.error();
  EXPECT_FALSE(device.capturing());
  EXPECT_TRUE(device.render_until(1.0).empty());
}

} // namespace
} // namespace zc::audio::test
