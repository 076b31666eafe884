#include "engine/audio/dynamics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zc::audio {

float decibels_to_gain(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

void apply_gain(std::span<float> samples, float gain) {
  for (float& sample : samples) sample *= gain;
}

void limit(std::span<float> samples, int channels, int rate, float drive_decibels,
           float ceiling_decibels, LimiterTiming timing) {
  if (channels < 1 || rate < 1 || samples.empty()) return;
  const auto width = static_cast<std::size_t>(channels);
  const std::size_t frames = samples.size() / width;
  if (frames == 0) return;
  const float drive = decibels_to_gain(drive_decibels);
  const float ceiling = decibels_to_gain(ceiling_decibels);

  // The gain each frame may have at most; every later pass only lowers it, so none of them can
  // let a frame past the ceiling.
  std::vector<float> gain(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float peak = 0;
    for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, std::abs(samples[f * width + c]));
    gain[f] = peak * drive > ceiling ? ceiling / (peak * drive) : 1.0f;
  }
  // Backwards: a straight ramp down ahead of each peak. Forwards: a ramp back up after it.
  const float attack_step = 1.0f / std::max(1.0f, timing.attack_seconds * static_cast<float>(rate));
  const float release_step =
      1.0f / std::max(1.0f, timing.release_seconds * static_cast<float>(rate));
  for (std::size_t f = frames - 1; f-- > 0;) {
    gain[f] = std::min(gain[f], gain[f + 1] + attack_step);
  }
  for (std::size_t f = 1; f < frames; ++f) {
    gain[f] = std::min(gain[f], gain[f - 1] + release_step);
  }
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < width; ++c) {
      float& sample = samples[f * width + c];
      // The clamp only catches float rounding at the ceiling itself.
      sample = std::clamp(sample * drive * gain[f], -ceiling, ceiling);
    }
  }
}

} // namespace zc::audio
