#include "engine/audio/detail.hpp"

#include "engine/audio/al_ext.hpp"
#include "engine/core/log.hpp"

#include <algorithm>

namespace zc::audio::detail {

Context::~Context() {
  if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

void Context::bind() const {
  if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
}

void make_plain_2d(ALuint source) {
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  // Stereo clips go straight to the left and right outputs instead of being placed as two
  // virtual speakers; mono clips are unaffected.
  alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

std::string al_error_text(ALenum error) {
  switch (error) {
  case AL_NO_ERROR:
    return "no error";
  case AL_INVALID_NAME:
    return "invalid name";
  case AL_INVALID_ENUM:
    return "invalid enum";
  case AL_INVALID_VALUE:
    return "invalid value";
  case AL_INVALID_OPERATION:
    return "invalid operation";
  case AL_OUT_OF_MEMORY:
    return "out of memory";
  default:
    return "error " + std::to_string(error);
  }
}

bool source_playing(ALuint source) {
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

Pool::~Pool() {
  context->bind();
  for (Voice& voice : voices) alDeleteSources(1, &voice.source);
}

Pool::Voice* Pool::free_voice() {
  // Finished voices let go of their clips here rather than when they end: nothing watches them.
  Voice* free = nullptr;
  for (Voice& voice : voices) {
    if (voice.clip && !source_playing(voice.source)) {
      alSourcei(voice.source, AL_BUFFER, 0);
      voice.clip.reset();
      voice.owner = 0;
    }
    if (!voice.clip && !free) free = &voice;
  }
  if (free) return free;

  if (voices.size() < capacity) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
      make_plain_2d(source);
      voices.push_back({source, nullptr, 0, 0});
      return &voices.back();
    }
    log::warning("audio: no source for another one-shot voice ({}); cutting the oldest",
                 al_error_text(error));
  }
  if (voices.empty()) return nullptr;
  Voice& oldest =
      *std::min_element(voices.begin(), voices.end(),
                        [](const Voice& a, const Voice& b) { return a.started < b.started; });
  alSourceStop(oldest.source);
  alSourcei(oldest.source, AL_BUFFER, 0);
  oldest.clip.reset();
  return &oldest;
}

void Pool::play(std::shared_ptr<const Clip> clip, std::uint64_t owner, float gain, float pitch) {
  context->bind();
  Voice* voice = free_voice();
  if (!voice) return;
  alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(clip->buffer_));
  alSourcef(voice->source, AL_GAIN, gain);
  alSourcef(voice->source, AL_PITCH, pitch);
  alSourcePlay(voice->source);
  voice->clip = std::move(clip);
  voice->owner = owner;
  voice->started = ++starts;
}

void Pool::set_gain(std::uint64_t owner, float gain) {
  context->bind();
  for (const Voice& voice : voices) {
    if (voice.clip && voice.owner == owner) alSourcef(voice.source, AL_GAIN, gain);
  }
}

void Pool::set_pitch(std::uint64_t owner, float pitch) {
  context->bind();
  for (const Voice& voice : voices) {
    if (voice.clip && voice.owner == owner) alSourcef(voice.source, AL_PITCH, pitch);
  }
}

void Pool::stop(std::uint64_t owner) {
  context->bind();
  for (const Voice& voice : voices) {
    if (voice.clip && voice.owner == owner) alSourceStop(voice.source);
  }
}

bool Pool::is_playing(std::uint64_t owner) const {
  context->bind();
  return std::any_of(voices.begin(), voices.end(), [owner](const Voice& voice) {
    return voice.clip && voice.owner == owner && detail::source_playing(voice.source);
  });
}

} // namespace zc::audio::detail
