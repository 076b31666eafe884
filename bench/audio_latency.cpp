// Frames from Source::play() to the first sound leaving the mixer, with the loopback device
// rendered in period-sized chunks as an output device's mixer thread renders them. A play()
// can only land between two mixes, here as there; on a real device add the wait for the next
// period to begin (under one) and the periods already queued (the latency logged at open).
#include "engine/audio/audio_device.hpp"
#include "engine/audio/source.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using zc::audio::AudioDevice;
using zc::audio::DeviceOptions;
using zc::audio::Source;

void put(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

// A 16-bit mono WAV of a click: full swing at once, then a 20 ms decaying 2 kHz ring.
std::vector<std::byte> click_wav(int rate) {
  const auto frames = static_cast<std::uint32_t>(rate / 50);
  std::vector<std::byte> out;
  const auto text = [&out](const char* s) {
    for (std::size_t i = 0; i < std::strlen(s); ++i) out.push_back(static_cast<std::byte>(s[i]));
  };
  text("RIFF");
  put(out, 36 + frames * 2, 4);
  text("WAVEfmt ");
  put(out, 16, 4);
  put(out, 1, 2); // PCM
  put(out, 1, 2); // mono
  put(out, static_cast<std::uint32_t>(rate), 4);
  put(out, static_cast<std::uint32_t>(rate) * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  text("data");
  put(out, frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double s = std::cos(2 * std::numbers::pi * 2000 * t) * std::exp(-t * 200);
    put(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(s * 26000))), 2);
  }
  return out;
}

void BM_PlayToFirstSound(benchmark::State& state) {
  const auto period = static_cast<std::int64_t>(state.range(0));
  const auto clip_rate = static_cast<int>(state.range(1));
  const bool one_shot = state.range(2) != 0;
  DeviceOptions options;
  options.headless = true;
  auto opened = AudioDevice::open(options);
  if (!opened) return state.SkipWithError(opened.error().c_str());
  const auto& device = *opened;
  const auto clip = device->decode_clip(click_wav(clip_rate), "click.wav");
  if (!clip) return state.SkipWithError(clip.error().c_str());
  Source source(*device);
  source.set_clip(*clip);

  std::int64_t total = 0;
  std::int64_t worst = 0;
  std::int64_t taps = 0;
  for (auto _ : state) {
    source.stop();
    device->render(period);
    const std::int64_t asked = device->frames_rendered();
    one_shot ? source.play_one_shot() : source.play();
    std::int64_t latency = -1;
    while (latency < 0 && device->frames_rendered() - asked < device->rate()) {
      const auto block = device->render(period);
      for (std::size_t i = 0; i < block.size(); i += 2) {
        if (block[i] != 0.0f) {
          latency = device->frames_rendered() - period + static_cast<std::int64_t>(i / 2) - asked;
          break;
        }
      }
    }
    if (latency < 0) return state.SkipWithError("no sound within a second");
    total += latency;
    worst = std::max(worst, latency);
    ++taps;
  }
  const double mean =
      static_cast<double>(total) / static_cast<double>(std::max<std::int64_t>(taps, 1));
  state.counters["latency_frames"] = mean;
  state.counters["worst_frames"] = static_cast<double>(worst);
  state.counters["latency_periods"] = mean / static_cast<double>(period);
  state.counters["worst_periods"] = static_cast<double>(worst) / static_cast<double>(period);
}

BENCHMARK(BM_PlayToFirstSound)
    ->ArgNames({"period", "clip_rate", "one_shot"})
    ->ArgsProduct({{64, 256, 1024}, {48000, 44100}, {0, 1}});

} // namespace

BENCHMARK_MAIN();
