#pragma once
// One sound emitter: an OpenAL source with a clip, volume, pitch and loop. Plain 2-D sound:
// relative to the listener, at its position, never attenuated or panned by distance.
#include "engine/audio/clip.hpp"

#include <cstdint>
#include <memory>

namespace zc::audio {

class AudioDevice;

class Source {
public:
  explicit Source(AudioDevice& device);
  ~Source();
  Source(Source&& other) noexcept;
  Source& operator=(Source&& other) noexcept;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // False when OpenAL had no source left to give (logged); every call is then a no-op.
  bool valid() const { return source_ != 0; }

  // Stops what the source plays (not its one-shots) and holds `clip` for the next play().
  void set_clip(std::shared_ptr<const Clip> clip);
  const std::shared_ptr<const Clip>& clip() const { return clip_; }

  // Volume and pitch also reach one-shots already playing from this source.
  void set_volume(float volume);
  float volume() const { return volume_; }
  // Playback speed: 2 is an octave up and half as long. Clamped to at least 0.01.
  void set_pitch(float pitch);
  float pitch() const { return pitch_; }
  void set_loop(bool loop);
  bool loop() const { return loop_; }

  // Plays the clip from its start, restarting it when it is already playing. No clip: nothing.
  void play();
  // Plays `clip` (default: this source's clip) once on a pooled voice, over whatever this source
  // is playing, with this source's volume and pitch, never looping. It plays to its end even if
  // this Source is destroyed first.
  void play_one_shot(std::shared_ptr<const Clip> clip = nullptr);
  // Silences the clip and this source's one-shots.
  void stop();
  // The clip or any of this source's one-shots is playing.
  bool is_playing() const;

private:
  bool accepts(const Clip& clip) const;
  void release();

  std::shared_ptr<detail::Context> context_;
  std::shared_ptr<detail::Pool> pool_;
  std::shared_ptr<const Clip> clip_;
  unsigned source_ = 0;
  std::uint64_t id_ = 0; // tags the pooled voices this source started
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
};

} // namespace zc::audio
