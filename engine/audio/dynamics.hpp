#pragma once
// Level changes on decoded sample buffers (interleaved floats, 1.0 = full scale), made once on a
// clip's samples rather than per sample while it plays.
#include <span>

namespace zc::audio {

float decibels_to_gain(float decibels);

// Multiplies every sample by `gain`.
void apply_gain(std::span<float> samples, float gain);

struct LimiterTiming {
  // The gain reaches its value for a peak over this long before the peak (look-ahead).
  float attack_seconds = 0.0005f;
  // and returns to unity over this long after it.
  float release_seconds = 0.008f;
};

// Raises the sound by `drive_decibels` and keeps every sample within `ceiling_decibels` dBFS:
// one gain for all channels of a frame, lowered ahead of each peak and raised again after it, so
// the loud part is turned down instead of being clipped and the rest keeps the full raise.
void limit(std::span<float> samples, int channels, int rate, float drive_decibels,
           float ceiling_decibels, LimiterTiming timing = {});

} // namespace zc::audio
