#pragma once
// Small fixtures for rendering through a headless device and looking at what came out.
#include "engine/audio/audio_device.hpp"
#include "engine/audio/source.hpp"
#include "tests/support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace zc::audio::test {

constexpr int kRate = 48000;
constexpr double kGameFrame = 1.0 / 60.0;

inline DeviceOptions headless() {
  DeviceOptions options;
  options.headless = true;
  return options;
}

// Mono signals, at kRate unless told.
std::vector<float> sine(double hz, double seconds, float amplitude = 0.5f, int rate = kRate);
// Rises from 0.1 to 0.9: never zero and never repeating, so a sample tells how far the clip got.
std::vector<float> rise(double seconds);

// Writes interleaved samples through libsndfile; `format` is SF_FORMAT_* major | subtype.
void write_sound(const std::filesystem::path& path, const std::vector<float>& samples, int channels,
                 int rate, int format);
std::vector<std::byte> read_bytes(const std::filesystem::path& path);

// A device and the left channel of everything it rendered (mono clips play alike on both sides).
class Rig {
public:
  explicit Rig(const DeviceOptions& options = headless());

  AudioDevice& device() { return *device_; }
  const std::vector<float>& left() const { return left_; }
  const std::vector<float>& interleaved() const { return interleaved_; }
  std::int64_t frame() const { return device_->frames_rendered(); }

  // A float WAV of `mono` at kRate, loaded as a clip.
  std::shared_ptr<const Clip> clip(const std::vector<float>& mono);
  // Renders in game frames of kGameFrame up to `seconds`, as the game loop does.
  void run_until(double seconds);
  void render(std::int64_t frames);

private:
  void keep(std::span<const float> block);

  zc::test::TempDir dir_;
  std::unique_ptr<AudioDevice> device_;
  std::vector<float> left_;
  std::vector<float> interleaved_;
  std::int64_t game_frame_ = 0;
  int clips_ = 0;
};

// Index of the first sample at or after `from` that is not silence; -1 when there is none.
std::int64_t first_sound(std::span<const float> samples, std::int64_t from = 0);
// `signal` delayed by `frames` and cut (or zero-padded) to `size`.
std::vector<float> delayed(const std::vector<float>& signal, std::int64_t frames, std::size_t size);
std::vector<float> sum(const std::vector<float>& a, const std::vector<float>& b);
int zero_crossings(std::span<const float> samples, std::int64_t begin, std::int64_t end);
// Largest |a[i] - b[i]| over i in [begin, end).
float max_difference(std::span<const float> a, std::span<const float> b, std::int64_t begin,
                     std::int64_t end);

} // namespace zc::audio::test
