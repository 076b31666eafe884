/*
 * Drives one OpenAL source for the held clip and hands one-shots to the device's shared pool under
 * this source's id, so volume, pitch and stop reach both. A source name of zero marks an emitter
 * that was never made, was moved from or was released, and playback calls and setters return early
 * on it. The context is bound before AL calls here, because OpenAL's current context is global
 * state.
 */
#include "engine/audio/source.hpp"

#include "engine/audio/audio_device.hpp"
#include "engine/audio/detail.hpp"
#include "engine/core/log.hpp"

#include <algorithm>
#include <utility>

namespace zc::audio {

namespace {
constexpr float kMinPitch = 0.01f;
} // namespace

Source::Source(AudioDevice& device) : context_(device.context_), pool_(device.pool_) {
  context_->bind();
  // Clears any error left by an earlier call, so the check below judges only alGenSources.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    log::error("audio: cannot make a source: {}", detail::al_error_text(error));
    return;
  }
  detail::make_plain_2d(source);
  source_ = source;
  // Ids count up from 1 within a context, so an emitter that failed keeps 0, which no voice
  // started here carries.
  id_ = context_->next_source_id++;
}

Source::~Source() { release(); }

// The id moves too, so one-shots already playing answer to the new owner.
Source::Source(Source&& other) noexcept
    : context_(std::move(other.context_)), pool_(std::move(other.pool_)),
      clip_(std::move(other.clip_)), source_(std::exchange(other.source_, 0)), id_(other.id_),
      volume_(other.volume_), pitch_(other.pitch_), loop_(other.loop_) {}

Source& Source::operator=(Source&& other) noexcept {
  if (this != &other) {
    release();
    context_ = std::move(other.context_);
    pool_ = std::move(other.pool_);
    clip_ = std::move(other.clip_);
    source_ = std::exchange(other.source_, 0);
    id_ = other.id_;
    volume_ = other.volume_;
    pitch_ = other.pitch_;
    loop_ = other.loop_;
  }
  return *this;
}

// The source goes before the clip reference, since the clip's buffer must outlive its use. Pooled
// voices are left to finish.
void Source::release() {
  if (source_ == 0) return;
  context_->bind();
  alDeleteSources(1, &source_);
  source_ = 0;
  clip_.reset();
}

bool Source::accepts(const Clip& clip) const {
  // A buffer name means nothing in another device's context, or worse, names another buffer.
  if (clip.context_ == context_) return true;
  log::error("audio: clip '{}' belongs to another audio device; not played", clip.name());
  return false;
}

void Source::set_clip(std::shared_ptr<const Clip> clip) {
  if (!valid() || (clip && !accepts(*clip))) return;
  context_->bind();
  // A static buffer cannot be swapped under a playing source.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, clip ? static_cast<ALint>(clip->buffer_) : 0);
  // Replaced only after the old buffer is detached; dropping the old clip sooner could free a
  // buffer still in use.
  clip_ = std::move(clip);
}

void Source::set_volume(float volume) {
  if (!valid()) return;
  volume_ = std::max(volume, 0.0f);
  context_->bind();
  alSourcef(source_, AL_GAIN, volume_);
  pool_->set_gain(id_, volume_);
}

void Source::set_pitch(float pitch) {
  if (!valid()) return;
  // Zero and negative values become 0.01, and pitch() then reports that.
  pitch_ = std::max(pitch, kMinPitch);
  context_->bind();
  alSourcef(source_, AL_PITCH, pitch_);
  pool_->set_pitch(id_, pitch_);
}

void Source::set_loop(bool loop) {
  if (!valid()) return;
  loop_ = loop;
  context_->bind();
  alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void Source::play() {
  if (!valid() || !clip_) return;
  context_->bind();
  // OpenAL restarts a playing source from its start.
  alSourcePlay(source_);
}

void Source::play_one_shot(std::shared_ptr<const Clip> clip) {
  if (!valid()) return;
  if (!clip) clip = clip_;
  if (!clip || !accepts(*clip)) return;
  pool_->play(std::move(clip), id_, volume_, pitch_);
}

void Source::stop() {
  if (!valid()) return;
  context_->bind();
  alSourceStop(source_);
  pool_->stop(id_);
}

bool Source::is_playing() const {
  if (!valid()) return false;
  context_->bind();
  return detail::source_playing(source_) || pool_->is_playing(id_);
}

} // namespace zc::audio
