// Sources mixed through the loopback device. Sample-exact expectations hold because OpenAL Soft
// starts and stops a voice on the first frame of the next render call and copies a clip at the
// device rate without resampling; where a gain changes it ramps over that call's first mix
// (up to 2048 frames), which the tests step over with a short render.
#include "tests/engine/audio/audio_rig.hpp"

#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zc::audio::test {
namespace {

// Length of the short render made after a volume change. Exact comparisons start at the frame that
// follows it.
constexpr std::int64_t kRamp = 64;

// Rounds to the nearest frame: 0.31249 s is 14999.52 frames and gives 15000, where truncation
// would give 14999.
std::int64_t at(double seconds) { return std::llround(seconds * kRate); }

// The left channel of `signal` played alone from frame 0 for `seconds`.
std::vector<float> played_alone(const std::vector<float>& signal, double seconds) {
  // The reference passes through the same device path as the sound under test, which is why some
  // tests can demand a difference of exactly zero.
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(signal));
  source.play();
  rig.run_until(seconds);
  return rig.left();
}

class AudioPlaybackStart : public testing::TestWithParam<double> {};

TEST_P(AudioPlaybackStart, BeginsAtTheFrameOfItsGameTime) {
  const double t = GetParam();
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.1)));
  rig.run_until(t);
  source.play();
  rig.run_until(t + 0.05);
  // The ramp is non-zero from its first sample, so the first sound marks the very frame at which
  // playback began.
  EXPECT_EQ(first_sound(rig.left()), at(t));
}

// On game-frame boundaries, and between them (a rate that does not divide evenly).
INSTANTIATE_TEST_SUITE_P(Times, AudioPlaybackStart,
                         testing::Values(0.0, 7 * kGameFrame, 0.0123, 0.31249));

TEST(AudioPlayback, PlayWhilePlayingRestartsFromTheStart) {
  const auto alone = played_alone(rise(0.5), 0.5);
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.5)));
  rig.run_until(0.1);
  source.play();
  rig.run_until(0.2);
  source.play();
  rig.run_until(0.6);

  const std::size_t size = rig.left().size();
  // The first play covers frames 4800 to 9600 and the second takes over at 9600. Had the clip
  // simply continued, the sample there would be about 0.26 instead of the ramp's initial 0.1.
  EXPECT_EQ(max_difference(rig.left(), delayed(alone, at(0.1), size), at(0.1), at(0.2)), 0.0f);
  EXPECT_EQ(max_difference(rig.left(), delayed(alone, at(0.2), size), at(0.2), at(0.6)), 0.0f);
}

TEST(AudioPlayback, OneShotsOverlapInsteadOfReplacing) {
  const auto alone = played_alone(rise(0.3), 0.8);
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.3)));
  rig.run_until(0.1);
  source.play();
  rig.run_until(0.2);
  source.play_one_shot();
  // Both voices sound here: the clip runs from 0.1 to 0.4 s and the one-shot from 0.2 to 0.5 s. By
  // 0.8 s both have ended.
  rig.run_until(0.3);
  EXPECT_TRUE(source.is_playing());
  rig.run_until(0.8);

  const auto expected =
      sum(delayed(alone, at(0.1), rig.left().size()), delayed(alone, at(0.2), rig.left().size()));
  // Allows for float rounding in the mix. The overlap climbs to about 1.53 near 0.4 s, so the
  // comparison also expects sums above 1 to come through unclipped.
  EXPECT_LT(max_difference(rig.left(), expected, 0, std::ssize(expected)), 1e-6f);
  EXPECT_FALSE(source.is_playing());
}

TEST(AudioPlayback, FullOneShotPoolCutsItsOldestVoice) {
  const auto alone = played_alone(rise(0.3), 0.6);
  DeviceOptions options = headless();
  options.one_shot_voices = 2;
  Rig rig(options);
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.3)));
  // The third one-shot starts at frame 4800 with both voices busy. The first, which would have
  // lasted until frame 14400, has to give way, so the expected mix changes from the first two to
  // the last two at that frame.
  for (const double t : {0.0, 0.05, 0.1}) {
    rig.run_until(t);
    source.play_one_shot();
  }
  rig.run_until(0.6);

  const std::size_t size = rig.left().size();
  const auto first_two = sum(delayed(alone, 0, size), delayed(alone, at(0.05), size));
  const auto last_two = sum(delayed(alone, at(0.05), size), delayed(alone, at(0.1), size));
  EXPECT_LT(max_difference(rig.left(), first_two, 0, at(0.1)), 1e-6f);
  EXPECT_LT(max_difference(rig.left(), last_two, at(0.1), std::ssize(last_two)), 1e-6f);
}

class AudioPlaybackPitch : public testing::TestWithParam<float> {};

TEST_P(AudioPlaybackPitch, ScalesTheFrequency) {
  const float pitch = GetParam();
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(sine(1000.0, 1.0)));
  source.set_pitch(pitch);
  source.play();
  // At pitch 2 the one-second clip lasts 0.5 s, so it still fills the measured window.
  rig.run_until(0.4);
  // A 1 kHz sine crosses zero 2000 times a second; over 0.3 s, 600 times at pitch 1.
  const double expected = 600.0 * pitch;
  EXPECT_NEAR(zero_crossings(rig.left(), at(0.05), at(0.35)), expected, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Pitches, AudioPlaybackPitch, testing::Values(0.5f, 1.0f, 2.0f));

TEST(AudioPlayback, ListenerVolumeZeroSilencesWithoutStopping) {
  const auto alone = played_alone(rise(1.0), 0.8);
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(1.0)));
  source.play();
  rig.run_until(0.2);
  rig.device().set_volume(0.0f);
  rig.render(kRamp);
  // Frame 9664: 0.2 s of sound plus the 64 frames of the ramp.
  const std::int64_t muted = rig.frame();
  rig.run_until(0.5);
  EXPECT_TRUE(source.is_playing());
  EXPECT_EQ(first_sound(rig.left(), muted), -1);

  rig.device().set_volume(1.0f);
  rig.render(kRamp);
  const std::int64_t back = rig.frame();
  rig.run_until(0.8);
  // Back where the clip has got to meanwhile, not at its start.
  EXPECT_EQ(max_difference(rig.left(), alone, back, at(0.8)), 0.0f);
}

TEST(AudioPlayback, VolumeScalesTheSource) {
  const auto alone = played_alone(rise(0.2), 0.2);
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.2)));
  // Set before play(), so the comparison can begin at frame 0 with no gain change midway.
  source.set_volume(0.5f);
  source.play();
  rig.run_until(0.2);
  // The first, middle and last frames; at(0.2) itself is one past the end.
  for (const std::int64_t i : {at(0.0), at(0.1), at(0.2) - 1}) {
    EXPECT_FLOAT_EQ(rig.left()[static_cast<std::size_t>(i)],
                    0.5f * alone[static_cast<std::size_t>(i)]);
  }
}

TEST(AudioPlayback, LoopRepeatsTheClip) {
  Rig rig;
  Source source(rig.device());
  source.set_clip(rig.clip(rise(0.1)));
  source.set_loop(true);
  source.play();
  rig.run_until(0.35);
  EXPECT_TRUE(source.is_playing());
  // Compares the output with itself one clip length (4800 frames) later. The shifted view holds
  // 12000 frames, exactly the range checked; without looping it would be silent against a ramp.
  EXPECT_EQ(max_difference(std::span(rig.left()).subspan(at(0.1)), rig.left(), 0, at(0.25)), 0.0f);
}

TEST(AudioPlayback, StopSilencesTheClipAndItsOneShots) {
  Rig rig;
  Source source(rig.device());
  // One second of clip outlasts the 0.4 s rendered, so silence after 0.2 s comes from stop() and
  // not from the clip running out.
  source.set_clip(rig.clip(rise(1.0)));
  source.play();
  rig.run_until(0.1);
  source.play_one_shot();
  rig.run_until(0.2);
  source.stop();
  EXPECT_FALSE(source.is_playing());
  rig.run_until(0.4);
  EXPECT_EQ(first_sound(rig.left(), at(0.2)), -1);
  // Guards against passing because nothing ever played.
  EXPECT_NE(first_sound(rig.left()), -1);
}

TEST(AudioPlayback, DevicesOpenTogetherKeepToTheirOwnClips) {
  Rig a;
  Rig b;
  Source on_a(a.device());
  on_a.set_clip(a.clip(rise(0.1)));
  Source on_b(b.device());
  {
    // Scoped to the one call that hands over a clip from the other device, which must leave the
    // source without a clip and log a single line.
    const log::Capture log;
    on_b.set_clip(a.clip(rise(0.1)));
    EXPECT_FALSE(on_b.clip());
    EXPECT_EQ(log.lines().size(), 1u);
  }
  on_b.set_clip(b.clip(sine(1000.0, 0.1)));
  on_a.play();
  on_b.play();
  // Stops halfway through the clips: trailing silence after the rise would break the sorted check.
  // In 0.05 s a 1 kHz sine crosses zero about 100 times.
  a.run_until(0.05);
  b.run_until(0.05);
  EXPECT_TRUE(std::is_sorted(a.left().begin(), a.left().end())) << "a plays its rise";
  EXPECT_NEAR(zero_crossings(b.left(), 0, std::ssize(b.left())), 100, 1) << "b plays its sine";
}

} // namespace
} // namespace zc::audio::test
