#pragma once
// Click sounds, the gallery pop and the looping music, synthesised at 48 kHz mono.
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

// 16-bit PCM WAV, 48 kHz mono.
void write_wav(std::span<const float> samples, const std::filesystem::path& path);

} // namespace zc::content
