#pragma once
// Shared state behind AudioDevice, Clip and Source; not for use outside engine/audio.
// Ownership runs one way (Source -> Pool -> Clip -> Context), so the OpenAL context is closed
// only after the last buffer and source made in it are gone, whatever order owners die in.
#include "engine/audio/clip.hpp"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zc::audio::detail {

struct Context {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::uint64_t next_source_id = 1;

  Context(ALCdevice* dev, ALCcontext* ctx) : device(dev), context(ctx) {}
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Makes this context current; every AL call goes through here first, so a second device (or
  // one outliving another) never sends its calls to the wrong context.
  void bind() const;
};

// Sources without positional audio: relative to the listener, at its position, no rolloff.
void make_plain_2d(ALuint source);
bool source_playing(ALuint source);
std::string al_error_text(ALenum error);

// Voices for one-shots, made on demand up to a fixed count and reused once finished.
struct Pool {
  struct Voice {
    ALuint source = 0;
    std::shared_ptr<const Clip> clip; // kept while attached: its buffer must outlive the voice
    std::uint64_t owner = 0;
    std::uint64_t started = 0;
  };

  std::shared_ptr<Context> context;
  std::vector<Voice> voices;
  std::size_t capacity = 0;
  std::uint64_t starts = 0;

  Pool(std::shared_ptr<Context> ctx, std::size_t max_voices)
      : context(std::move(ctx)), capacity(max_voices) {}
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void play(std::shared_ptr<const Clip> clip, std::uint64_t owner, float gain, float pitch);
  void set_gain(std::uint64_t owner, float gain);
  void set_pitch(std::uint64_t owner, float pitch);
  void stop(std::uint64_t owner);
  bool is_playing(std::uint64_t owner) const;

private:
  Voice* free_voice();
};

} // namespace zc::audio::detail
