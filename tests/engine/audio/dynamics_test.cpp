#include "engine/audio/audio_device.hpp"
#include "engine/audio/dynamics.hpp"
#include "tests/engine/audio/audio_rig.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zc::audio::test {
namespace {

float peak(const std::vector<float>& samples) {
  float p = 0;
  for (const float s : samples) p = std::max(p, std::abs(s));
  return p;
}

double rms(const std::vector<float>& samples) {
  double sum = 0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// A click: a full-scale transient, then a tail 30 dB down.
std::vector<float> synthetic_click() {
  std::vector<float> click = sine(3000, 0.002, 1.0f);
  const std::vector<float> tail = sine(900, 0.04, 0.03f);
  click.insert(click.end(), tail.begin(), tail.end());
  return click;
}

TEST(Limiter, RaisesEveryClickWithoutAnySamplePassingTheCeiling) {
  struct Case {
    std::string name;
    std::vector<float> samples;
    int channels;
  };
  std::vector<Case> cases{{"half-scale sine", sine(440, 0.1, 0.5f), 1},
                          {"quiet sine", sine(440, 0.1, 0.1f), 1},
                          {"click", synthetic_click(), 1}};
  std::vector<float> stereo;
  for (const float s : synthetic_click()) {
    stereo.push_back(s);
    stereo.push_back(-0.5f * s);
  }
  cases.push_back({"stereo click", stereo, 2});
  for (int n = 1; n <= 6; ++n) {
    const std::string file =
        std::string(ZC_GENERATED_CONTENT_DIR) + "/sounds/" + std::to_string(n) + ".wav";
    auto decoded = AudioDevice::load_samples(file);
    ASSERT_TRUE(decoded) << decoded.error();
    cases.push_back({"click " + std::to_string(n), decoded->data, decoded->channels});
  }
  const float ceiling = std::pow(10.0f, -1.0f / 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> limited = c.samples;
    limit(limited, c.channels, kRate, 12, -1);
    EXPECT_LE(peak(limited), ceiling);
    EXPECT_GT(rms(limited), rms(c.samples)) << "louder, not only held";
  }
}

TEST(Limiter, LeavesASoundThatStaysUnderTheCeilingAsPlainGain) {
  std::vector<float> quiet = sine(440, 0.05, 0.05f);
  std::vector<float> limited = quiet;
  limit(limited, 1, kRate, 12, -1);
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_NEAR(limited[i], quiet[i] * decibels_to_gain(12), 1e-6f) << i;
  }
}

TEST(Samples, DecodedThenMadeIntoAClipPlayAsTheOriginalAtTheGivenGain) {
  const zc::test::TempDir dir;
  const std::vector<float> wave = sine(1000, 0.05, 0.5f);
  write_sound(dir / "tone.wav", wave, 1, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  auto samples = AudioDevice::decode_samples(read_bytes(dir / "tone.wav"), "tone.wav");
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(samples->channels, 1);
  EXPECT_EQ(samples->rate, kRate);
  ASSERT_EQ(samples->data.size(), wave.size());
  EXPECT_NEAR(peak(samples->data), 0.5f, 1e-3f);
  apply_gain(samples->data, decibels_to_gain(-20));
  EXPECT_NEAR(peak(samples->data), 0.05f, 1e-3f);

  Rig rig;
  auto clip = rig.device().make_clip(*samples, "tone.wav");
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ((*clip)->name(), "tone");
  EXPECT_EQ((*clip)->frames(), static_cast<std::int64_t>(wave.size()));
  EXPECT_EQ((*clip)->sample_type(), SampleType::float32);
  EXPECT_FALSE(rig.device().make_clip(Samples{{0.1f, 0.2f, 0.3f}, kRate, 2}, "odd.wav"));
}

} // namespace
} // namespace zc::audio::test
