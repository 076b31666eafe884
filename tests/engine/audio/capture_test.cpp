/*
 * Records a device's output to a WAV file and compares the file with what the Rig kept of the same
 * render calls. The format test runs once per capture format, each with its own tolerance; a
 * second test covers a path that cannot be opened.
 */
#include "tests/engine/audio/audio_rig.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <ostream>

namespace zc::audio::test {
namespace {

struct Written {
  CaptureFormat format;
  int subtype;
  float tolerance; // half a 16-bit step: rounding to the nearest one
  friend void PrintTo(const Written& written, std::ostream* out) {
    *out << (written.format == CaptureFormat::pcm16 ? "pcm16" : "float32");
  }
};

class AudioCaptureFormat : public testing::TestWithParam<Written> {};

TEST_P(AudioCaptureFormat, WritesWhatWasRendered) {
  const Written& written = GetParam();
  zc::test::TempDir dir;
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(sine(1000.0, 0.2, 0.9f)));
  // Capture starts after 0.05 s have been rendered, so the file must begin at that point and not
  // at frame 0.
  rig.run_until(0.05);
  ASSERT_TRUE(rig.device().start_capture(dir / "run.wav", written.format));
  // Counts samples of both channels: 2400 frames rendered so far make 4800.
  const std::size_t first = rig.interleaved().size();
  source.play();
  rig.run_until(0.3);
  // The capture has to be finished before the file is opened for reading below.
  ASSERT_TRUE(rig.device().finish_capture());

  SF_INFO info{};
  SNDFILE* file = sf_open((dir / "run.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, kRate);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, written.subtype);
  std::vector<float> samples(static_cast<std::size_t>(info.frames * 2));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);

  const std::span<const float> rendered = std::span(rig.interleaved()).subspan(first);
  ASSERT_EQ(samples.size(), rendered.size());
  EXPECT_LE(max_difference(samples, rendered, 0, std::ssize(samples)), written.tolerance);
  // Two silent buffers would also match, so make sure that something was heard.
  EXPECT_NE(first_sound(samples), -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioCaptureFormat,
                         testing::Values(Written{CaptureFormat::pcm16, SF_FORMAT_PCM_16,
                                                 0.5f / 32768.0f},
                                         Written{CaptureFormat::float32, SF_FORMAT_FLOAT, 0.0f}));

TEST(AudioCapture, UnwritablePathIsAnError) {
  zc::test::TempDir dir;
  Rig rig;
  // The directory "missing" is never created, so the file cannot be opened.
  const Status started = rig.device().start_capture(dir / "missing" / "run.wav");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find((dir / "missing" / "run.wav").string()), std::string::npos)
      << started.error();
  EXPECT_FALSE(rig.device().capturing());
}

} // namespace
} // namespace zc::audio::test
