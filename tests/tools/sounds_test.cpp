// The sounds measured against how clicks should behave: short, sharp, clean, each distinct.
#include "tests/tools/content.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace zc::test {
namespace {

const std::vector<std::string> kClicks = {"1", "2", "3", "4", "5", "6"};

Wav click(const std::string& id) { return read_wav(kGenerated / "sounds" / (id + ".wav")); }

// Power-weighted mean frequency of the whole clip.
double spectral_centroid(const Wav& w) {
  const std::size_t n = w.samples.size();
  double weighted = 0, total = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const std::complex<double> step =
        std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    std::complex<double> phase = 1, sum = 0;
    for (const float s : w.samples) sum += static_cast<double>(s) * phase, phase *= step;
    const double hz = static_cast<double>(k) * w.rate / static_cast<double>(n);
    weighted += std::norm(sum) * hz;
    total += std::norm(sum);
  }
  return weighted / total;
}

TEST(Sounds, ClicksAreShortSharpAndClean) {
  for (const auto& id : kClicks) {
    SCOPED_TRACE("click " + id);
    const Wav w = click(id);
    ASSERT_EQ(w.rate, 48000);
    ASSERT_EQ(w.channels, 1);
    const double ms = 1000.0 * static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GE(ms, 20);
    EXPECT_LE(ms, 60);
    EXPECT_LE(w.peak_db(), -1.0);
    EXPECT_GT(w.peak_db(), -6.0);
    float head = 0, tail = 0;
    for (std::size_t i = 0; i < 96; ++i) head = std::max(head, std::abs(w.samples[i]));
    for (std::size_t i = w.samples.size() - 48; i < w.samples.size(); ++i)
      tail = std::max(tail, std::abs(w.samples[i]));
    EXPECT_EQ(head, w.peak()) << "the loudest moment is in the first 2 ms";
    EXPECT_LT(tail, 0.01) << "the last millisecond is near silent";
  }
}

TEST(Sounds, EachClickHasItsOwnCharacter) {
  std::vector<double> centroid;
  centroid.reserve(kClicks.size());
  for (const auto& id : kClicks) centroid.push_back(spectral_centroid(click(id)));
  for (std::size_t a = 0; a < centroid.size(); ++a) {
    for (std::size_t b = a + 1; b < centroid.size(); ++b) {
      const double ratio = std::max(centroid[a], centroid[b]) / std::min(centroid[a], centroid[b]);
      EXPECT_GT(ratio, 1.25) << "clicks " << kClicks[a] << " (" << centroid[a] << " Hz) and "
                             << kClicks[b] << " (" << centroid[b] << " Hz) sound alike";
    }
  }
}

TEST(Sounds, PopIsSofterThanEveryClick) {
  const Wav pop = read_wav(kGenerated / "sounds/pop.wav");
  EXPECT_NEAR(pop.peak_db(), -12, 1);
  for (const auto& id : kClicks) EXPECT_LT(pop.peak_db(), click(id).peak_db() - 6) << id;
}

TEST(Sounds, MusicLoopsWithoutAJump) {
  const Wav music = read_wav(kGenerated / "sounds/music.wav");
  ASSERT_EQ(music.rate, 48000);
  const double seconds = static_cast<double>(music.samples.size()) / music.rate;
  EXPECT_GE(seconds, 8);
  EXPECT_LE(seconds, 16);
  EXPECT_LE(music.peak_db(), -6);
  EXPECT_GT(music.peak_db(), -20);
  // The step from the last sample round to the first is like any other step.
  double steps = 0;
  const auto& s = music.samples;
  for (std::size_t i = 1; i < s.size(); ++i) steps += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
  const double rms_step = std::sqrt(steps / static_cast<double>(s.size() - 1));
  EXPECT_LE(std::abs(s.front() - s.back()), 4 * rms_step + 1e-4);
  // And neither end is silence (a fade, or a codec's padding) that would also pass the step check.
  float opening = 0, closing = 0;
  for (std::size_t i = 0; i < 480; ++i) {
    opening = std::max(opening, std::abs(s[i]));
    closing = std::max(closing, std::abs(s[s.size() - 1 - i]));
  }
  EXPECT_GT(opening, 0.02);
  EXPECT_GT(closing, 0.02);
}

} // namespace
} // namespace zc::test
