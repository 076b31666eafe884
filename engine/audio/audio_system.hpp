#pragma once
// The audio device as a runtime service, the clip asset loader and the AudioSource component.
// Loopback devices (headless runs, capture) are mixed at the start of every frame up to the frame's
// game time, so a sound started during the frame at time t begins at sample t * rate.
#include "engine/audio/audio_device.hpp"
#include "engine/audio/clip.hpp"
#include "engine/audio/source.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/runtime.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zc {

class AssetDatabase;

class AudioSystem : public RuntimeService {
public:
  explicit AudioSystem(std::unique_ptr<audio::AudioDevice> device);
  ~AudioSystem() override;

  audio::AudioDevice& device() { return *device_; }
  // One volume shared by every source; 0 silences everything without stopping anything.
  void set_listener_volume(float volume) { device_->set_volume(volume); }
  float listener_volume() const { return device_->volume(); }

  // Sees every block a loopback device mixes (interleaved stereo); for measurements and tests.
  void set_mix_observer(std::function<void(std::span<const float>)> observer) {
    observer_ = std::move(observer);
  }

  // A copy of a loaded clip with its samples changed by `process`, decoded again from its file
  // (clips keep no samples of their own). The asset keeps the original's path and name. Fails
  // naming the file when it cannot be read or decoded again.
  Result<Asset<audio::Clip>> processed_clip(const Asset<audio::Clip>& clip,
                                            const std::function<void(audio::Samples&)>& process);

  void on_frame_begin(Runtime& runtime) override;

private:
  friend void register_audio_assets(AssetDatabase& db, AudioSystem& audio);

  std::unique_ptr<audio::AudioDevice> device_;
  std::function<void(std::span<const float>)> observer_;
  // The file behind a clip's content path, from the asset database that loaded it.
  std::function<std::filesystem::path(const std::string&)> resolve_;
};

// Clips load from WAV, OGG or FLAC files under content/.
void register_audio_assets(AssetDatabase& db, AudioSystem& audio);

class AudioSource : public Component {
public:
  static void describe(Describer<AudioSource>& d);

  const Asset<audio::Clip>& clip() const { return clip_; }
  void set_clip(Asset<audio::Clip> clip);
  float volume() const { return volume_; }
  void set_volume(float volume);
  float pitch() const { return pitch_; }
  void set_pitch(float pitch);
  bool loop() const { return loop_; }
  void set_loop(bool loop);

  // Starts the clip from its beginning, also when it is already playing.
  void play();
  void stop();
  // Plays `clip` (or the source's own clip) over whatever the source plays.
  void play_one_shot(const Asset<audio::Clip>& clip);
  bool is_playing() const;

protected:
  void awake() override;
  void on_disable() override;

private:
  audio::Source* voice();

  Asset<audio::Clip> clip_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool play_on_awake_ = false;
  std::optional<audio::Source> source_;
};

void register_audio_components();

} // namespace zc
