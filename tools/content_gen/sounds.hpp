#pragma once
// Click sounds, the gallery pop and the looping music, synthesised at 48 kHz mono.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zc::content {

constexpr int kSampleRate = 48000;

struct Sound {
  std::string id; // file stem; the app plays clicks by this name
  std::string name;
  std::function<std::vector<float>()> make;
};

// "1" to "6": metal box clicker, soft plastic, high tick, low clack, double click, wooden.
std::vector<Sound> clicks();
Sound pop();
Sound music();

// Frames in one IMA ADPCM block as libsndfile writes them at 48 kHz mono (2048-byte blocks).
constexpr std::size_t kImaBlockFrames = 4089;

// PCM for the short sounds, whose attacks 4-bit ADPCM would blur; IMA ADPCM (a quarter of the
// bytes) for the long music.
enum class WavEncoding { pcm16, ima_adpcm };
// 48 kHz mono WAV.
void write_wav(std::span<const float> samples, const std::filesystem::path& path,
               WavEncoding encoding = WavEncoding::pcm16);

} // namespace zc::content
