/*
 * Makes test signals, plays them through a device and measures the result. A signal goes to a WAV
 * file and comes back as a clip; what the device then renders is appended to the buffers of the
 * Rig, whose indices therefore match device frames for the left channel. The free functions build
 * expected signals and compare them with those buffers.
 */
#include "tests/engine/audio/audio_rig.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zc::audio::test {

std::vector<float> sine(double hz, double seconds, float amplitude, int rate) {
  std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * rate)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = amplitude * static_cast<float>(
                             std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return out;
}

std::vector<float> rise(double seconds) {
  std::vector<float> out(static_cast<std::size_t>(std::lround(seconds * kRate)));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Dividing by the size keeps the last sample just under 0.9: with 960 samples it is 0.9 - 0.8
    // / 960.
    out[i] = 0.1f + 0.8f * static_cast<float>(i) / static_cast<float>(out.size());
  }
  return out;
}

void write_sound(const std::filesystem::path& path, const std::vector<float>& samples, int channels,
                 int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  // A frame holds one sample per channel, so 960 stereo samples make 480 frames.
  const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  // Closed before the count is checked, so a short write does not leak the handle.
  sf_close(file);
  if (written != frames) throw std::runtime_error("short write to " + path.string());
}

std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto bytes = std::as_bytes(std::span(chars));
  return {bytes.begin(), bytes.end()};
}

Rig::Rig(const DeviceOptions& options) {
  auto opened = AudioDevice::open(options);
  if (!opened) throw std::runtime_error("no audio device: " + opened.error());
  device_ = std::move(opened).value();
}

std::shared_ptr<const Clip> Rig::clip(const std::vector<float>& mono) {
  // The counter gives each clip its own file (clip0.wav, clip1.wav), so a later one does not
  // overwrite an earlier one.
  const auto path = dir_ / ("clip" + std::to_string(clips_++) + ".wav");
  write_sound(path, mono, 1, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  auto result = device_->load_clip(path);
  if (!result) throw std::runtime_error(result.error());
  return *result;
}

void Rig::run_until(double seconds) {
  for (;;) {
    // Multiplied from the frame count rather than summed, so rounding errors do not build up.
    // run_until(0.04) renders to 1/60 and 2/60, stops because 3/60 is past 0.04, then renders the
    // remainder below; the next call resumes at 3/60.
    const double next = static_cast<double>(game_frame_ + 1) * kGameFrame;
    if (next > seconds) break;
    ++game_frame_;
    keep(device_->render_until(next));
  }
  keep(device_->render_until(seconds));
}

void Rig::render(std::int64_t frames) { keep(device_->render(frames)); }

void Rig::keep(std::span<const float> block) {
  interleaved_.insert(interleaved_.end(), block.begin(), block.end());
  // Blocks are interleaved stereo, so the even indices are the left channel.
  for (std::size_t i = 0; i < block.size(); i += 2) left_.push_back(block[i]);
}

std::int64_t first_sound(std::span<const float> samples, std::int64_t from) {
  // A `from` past the end is clamped and gives -1. The result counts from the start of `samples`,
  // not from `from`.
  const auto begin = samples.begin() + std::min<std::int64_t>(from, std::ssize(samples));
  const auto found = std::find_if(begin, samples.end(), [](float s) { return s != 0.0f; });
  return found == samples.end() ? -1 : found - samples.begin();
}

std::vector<float> delayed(const std::vector<float>& signal, std::int64_t frames,
                           std::size_t size) {
  // With signal {1, 2}, a delay of 1 and size 4 this gives {0, 1, 2, 0}. `frames` must not be
  // negative.
  std::vector<float> out(size, 0.0f);
  for (std::size_t i = static_cast<std::size_t>(frames); i < size; ++i) {
    const std::size_t from = i - static_cast<std::size_t>(frames);
    if (from < signal.size()) out[i] = signal[from];
  }
  return out;
}

std::vector<float> sum(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out(std::max(a.size(), b.size()), 0.0f);
  for (std::size_t i = 0; i < a.size(); ++i) out[i] += a[i];
  for (std::size_t i = 0; i < b.size(); ++i) out[i] += b[i];
  return out;
}

int zero_crossings(std::span<const float> samples, std::int64_t begin, std::int64_t end) {
  int crossings = 0;
  for (auto i = begin + 1; i < end; ++i) {
    const auto n = static_cast<std::size_t>(i);
    // Zero counts as positive, so -1, 0, 1 is one crossing and 1, 0, 1 is none.
    if ((samples[n - 1] < 0.0f) != (samples[n] < 0.0f)) ++crossings;
  }
  return crossings;
}

float max_difference(std::span<const float> a, std::span<const float> b, std::int64_t begin,
                     std::int64_t end) {
  // A buffer that is too short yields infinity, so missing samples fail the comparison instead of
  // being read out of bounds.
  if (end > std::ssize(a) || end > std::ssize(b)) return INFINITY;
  float worst = 0.0f;
  for (auto i = begin; i < end; ++i) {
    worst =
        std::max(worst, std::abs(a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]));
  }
  return worst;
}

} // namespace zc::audio::test
