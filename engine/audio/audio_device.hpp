#pragma once
// The app's one audio device: OpenAL Soft playing to the system's output, or its loopback device
// mixed by the caller in step with the game clock (headless runs, tests, captures).
#include "engine/audio/clip.hpp"
#include "engine/core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zc::audio {

namespace detail {
struct Context;
struct Pool;
struct Capture;
} // namespace detail

enum class DeviceKind {
  output,   // the system's output device; OpenAL mixes on its own thread
  loopback, // headless: mixed only by render() / render_until()
  discard,  // no output device opened: a loopback device, mixed the same way, output dropped
};

enum class CaptureFormat { pcm16, float32 };

struct DeviceOptions {
  bool headless = false;
  std::string output_name; // empty: the system's default output
  int rate = 48000;
  // Mixer period asked of the output device. OpenAL Soft reads it once per process, on the first
  // device opened, so later devices keep what the first one set up.
  int period_frames = 256;
  // Voices shared by every Source's play_one_shot(); the oldest is cut when all are busy.
  int one_shot_voices = 16;
};

class AudioDevice {
public:
  // Fails only when not even a loopback device can be opened. An output device that cannot be
  // opened is logged as an error and replaced by a DeviceKind::discard one.
  static Result<std::unique_ptr<AudioDevice>> open(const DeviceOptions& options = {});
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  DeviceKind kind() const { return kind_; }
  bool is_loopback() const { return kind_ != DeviceKind::output; }
  const std::string& name() const { return name_; }
  int rate() const { return rate_; }
  // Output: the period OpenAL Soft reports (from ALC_REFRESH, so to within a frame or so).
  // Loopback: 0; the caller's render calls are the periods.
  int period_frames() const { return period_frames_; }

  // Listener gain over every source. 0 silences without stopping anything.
  void set_volume(float volume);
  float volume() const { return volume_; }

  // Loopback and discard devices only; no-ops returning nothing on an output device. Their
  // sources move on only as far as these have mixed, so a discard device needs them too.
  // Mixes `frames` more frames and returns them, interleaved stereo floats, valid until the next
  // render call.
  std::span<const float> render(std::int64_t frames);
  // Mixes up to round(seconds * rate) frames in all. Called once a game frame with the game
  // clock, a sound started at game time t begins exactly at frame round(t * rate).
  std::span<const float> render_until(double seconds);
  std::int64_t frames_rendered() const { return frames_rendered_; }

  // Writes everything rendered from now on to a stereo WAV file at rate(). Loopback only:
  // an output device mixes on OpenAL's thread and its output cannot be read back.
  Status start_capture(const std::filesystem::path& path,
                       CaptureFormat format = CaptureFormat::pcm16);
  // Closes the file; fails if anything failed to be written (a failed write is also logged when
  // it happens).
  Status finish_capture();
  bool capturing() const { return capture_ != nullptr; }

  // Undecodable or unsupported data fails with the reason, naming the file.
  Result<std::shared_ptr<const Clip>> load_clip(const std::filesystem::path& path);
  // `file_name` names the clip (its stem) and only that: the format is read from the bytes.
  Result<std::shared_ptr<const Clip>> decode_clip(std::span<const std::byte> bytes,
                                                  std::string_view file_name);
  // The same decoding, as floats to process; the clip made of them keeps them as floats.
  static Result<Samples> decode_samples(std::span<const std::byte> bytes,
                                        std::string_view file_name);
  static Result<Samples> load_samples(const std::filesystem::path& path);
  Result<std::shared_ptr<const Clip>> make_clip(const Samples& samples, std::string_view name);

private:
  friend class Source;
  AudioDevice() = default;

  std::shared_ptr<detail::Context> context_;
  std::shared_ptr<detail::Pool> pool_;
  std::unique_ptr<detail::Capture> capture_;
  DeviceKind kind_ = DeviceKind::loopback;
  std::string name_;
  int rate_ = 0;
  int period_frames_ = 0;
  float volume_ = 1.0f;
  std::int64_t frames_rendered_ = 0;
  std::vector<float> block_;
};

} // namespace zc::audio
