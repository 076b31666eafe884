#include "engine/audio/audio_system.hpp"

#include "engine/assets/asset_database.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/content_error.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"

namespace zc {

AudioSystem::AudioSystem(std::unique_ptr<audio::AudioDevice> device) : device_(std::move(device)) {}

AudioSystem::~AudioSystem() {
  if (!device_ || !device_->capturing()) return;
  if (const Status finished = device_->finish_capture(); !finished) {
    log::error("audio: {}", finished.error());
  }
}

void AudioSystem::on_frame_begin(Runtime& runtime) {
  if (!device_->is_loopback()) return;
  const std::span<const float> mixed = device_->render_until(runtime.time().time());
  if (observer_ && !mixed.empty()) observer_(mixed);
}

Result<Asset<audio::Clip>>
AudioSystem::processed_clip(const Asset<audio::Clip>& clip,
                            const std::function<void(audio::Samples&)>& process) {
  const std::string path = clip.path;
  if (!clip || path.empty() || !resolve_) {
    return Error{"clip '" + std::string(clip.name) + "' was not loaded from a file"};
  }
  std::filesystem::path file;
  try {
    file = resolve_(path);
  } catch (const ContentError& e) {
    return Error{e.what()};
  }
  auto samples = audio::AudioDevice::load_samples(file);
  if (!samples) return Error{samples.error()};
  process(*samples);
  auto made = device_->make_clip(*samples, file.filename().string());
  if (!made) return Error{made.error()};
  return Asset<audio::Clip>{std::const_pointer_cast<audio::Clip>(*made), clip.path, clip.name};
}

void register_audio_assets(AssetDatabase& db, AudioSystem& audio) {
  audio.resolve_ = [&db](const std::string& path) { return db.resolve(path); };
  db.register_loader<audio::Clip>(
      [&audio](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        auto loaded = audio.device().load_clip(file);
        if (!loaded) content_fail("audio clip '" + path + "': " + loaded.error());
        return std::const_pointer_cast<audio::Clip>(*loaded);
      });
}

void AudioSource::describe(Describer<AudioSource>& d) {
  d.field("clip", &AudioSource::clip_)
      .field("volume", &AudioSource::volume_)
      .field("pitch", &AudioSource::pitch_)
      .field("loop", &AudioSource::loop_)
      .field("playOnAwake", &AudioSource::play_on_awake_);
  d.operation("Play", &AudioSource::play).operation("Stop", &AudioSource::stop);
}

audio::Source* AudioSource::voice() {
  if (source_) return &*source_;
  AudioSystem* system = object().runtime() ? runtime().service<AudioSystem>() : nullptr;
  if (!system) return nullptr;
  source_.emplace(system->device());
  source_->set_volume(volume_);
  source_->set_pitch(pitch_);
  source_->set_loop(loop_);
  if (clip_) source_->set_clip(clip_.ptr);
  return &*source_;
}

void AudioSource::awake() {
  if (!voice()) {
    log::warning("AudioSource on '{}': no audio device, it stays silent", object().path());
    return;
  }
  if (play_on_awake_) play();
}

void AudioSource::on_disable() {
  if (source_) source_->stop();
}

void AudioSource::set_clip(Asset<audio::Clip> clip) {
  clip_ = std::move(clip);
  if (source_) source_->set_clip(clip_.ptr);
}

void AudioSource::set_volume(float volume) {
  volume_ = volume;
  if (source_) source_->set_volume(volume);
}

void AudioSource::set_pitch(float pitch) {
  pitch_ = pitch;
  if (source_) source_->set_pitch(pitch);
}

void AudioSource::set_loop(bool loop) {
  loop_ = loop;
  if (source_) source_->set_loop(loop);
}

void AudioSource::play() {
  if (audio::Source* v = voice(); v && clip_) v->play();
}

void AudioSource::stop() {
  if (source_) source_->stop();
}

void AudioSource::play_one_shot(const Asset<audio::Clip>& clip) {
  if (audio::Source* v = voice()) v->play_one_shot(clip ? clip.ptr : clip_.ptr);
}

bool AudioSource::is_playing() const { return source_ && source_->is_playing(); }

void register_audio_components() { register_component<AudioSource>("AudioSource"); }

} // namespace zc
