#include "app/audio/audio_manager.hpp"

#include "app/shell/manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/shell/pop_message.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"

#include <algorithm>

namespace zc::app {

Handle<AudioManager> AudioManager::instance;

namespace {
// Raises a fade flag for as long as its routine lives, so the flag comes down however the fade
// ends: run to its end, its track gone, or the routine stopped while it waits.
class FadeFlag {
public:
  explicit FadeFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~FadeFlag() { flag_ = false; }
  FadeFlag(const FadeFlag&) = delete;
  FadeFlag& operator=(const FadeFlag&) = delete;

private:
  bool& flag_;
};
} // namespace

void AudioManager::describe(Describer<AudioManager>& d) {
  d.field("SoundIcon", &AudioManager::SoundIcon)
      .field("VibrationButton", &AudioManager::VibrationButton)
      .field("mutedMark", &AudioManager::mutedMark)
      .field("soundSwitch", &AudioManager::soundSwitch)
      .field("vibrationSwitch", &AudioManager::vibrationSwitch)
      .field("sound_on", &AudioManager::sound_on)
      .field("sound_off", &AudioManager::sound_off)
      .field("vibration_on", &AudioManager::vibration_on)
      .field("vibration_off", &AudioManager::vibration_off)
      .field("audioFiles", &AudioManager::audioFiles)
      .field("musicFiles", &AudioManager::musicFiles)
      .state("fadeOut", &AudioManager::fadeOut)
      .state("fadeIn", &AudioManager::fadeIn)
      .state("fadeInUsedString", &AudioManager::fadeInUsedString)
      .state("fadeOutUsedString", &AudioManager::fadeOutUsedString)
      .state("mute", &AudioManager::mute)
      .field("vibrate", &AudioManager::vibrate);
  d.operation("Play", static_cast<void (AudioManager::*)(std::string)>(&AudioManager::Play))
      .operation("PlayRandomPitch", &AudioManager::PlayRandomPitch)
      .operation("PlayMusic", &AudioManager::PlayMusic)
      .operation("StopMusic", &AudioManager::StopMusic)
      .operation("StopAllMusic", &AudioManager::StopAllMusic)
      .operation("StopAllSounds", &AudioManager::StopAllSounds)
      .operation("FadeOut", &AudioManager::FadeOut)
      .operation("FadeIn", &AudioManager::FadeIn)
      .operation("Mute", &AudioManager::Mute)
      .operation("Vibration", &AudioManager::Vibration)
      .operation("MuteON", &AudioManager::MuteON)
      .operation("MuteOFF", &AudioManager::MuteOFF);
  d.instance(&AudioManager::instance);
}

void AudioManager::awake() {
  if (!claim_instance(instance, *this)) return;
  if (const ZorbelConfig* found = app_config()) {
    const ZorbelConfig& config = *found;
    audioFiles.insert(audioFiles.end(), config.audioFiles.begin(), config.audioFiles.end());
    musicFiles.insert(musicFiles.end(), config.musicFiles.begin(), config.musicFiles.end());
  } else {
    log::error("AudioManager: no app configuration; only the scene's own sounds are known");
  }
  for (auto* list : {&audioFiles, &musicFiles}) {
    for (auto& entry : *list) {
      // The manager plays its own copy of each entry: the source and name it fills in are its
      // own run-time state, and the configuration stays as authored.
      if (entry) entry = std::make_shared<AudioFile>(*entry);
      if (!entry || !entry->audioClip) {
        log::error("AudioManager: an audio entry without a clip is skipped");
        continue;
      }
      AudioSource& source = object().add_component<AudioSource>();
      entry->source = &source;
      entry->audioName = entry->audioClip.name;
      source.set_clip(entry->audioClip);
      source.set_volume(entry->volume);
      source.set_loop(entry->isLooping);
    }
  }
}

Handle<AudioSource> AudioManager::find(const std::vector<std::shared_ptr<AudioFile>>& list,
                                       const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const auto& e) { return e && e->source && e->audioName == name; });
  if (it == list.end()) {
    log::error("Sound name {} not found!", name);
    return nullptr;
  }
  return (*it)->source;
}

void AudioManager::Play(std::string name) { start_routine(PlayRoutine(std::move(name))); }

void AudioManager::Play(const Asset<audio::Clip>& clip) {
  auto* first = get_component<AudioSource>();
  if (!first) {
    log::error("AudioManager: no audio source to play '{}' on", clip ? clip.name : "");
    return;
  }
  first->play_one_shot(clip);
}

void AudioManager::PlayRandomPitch(std::string name) {
  start_routine(PlayRandomPitchRoutine(std::move(name)));
}
void AudioManager::PlayMusic(std::string name) { start_routine(PlayMusicRoutine(std::move(name))); }
void AudioManager::StopMusic(std::string name) { start_routine(StopMusicRoutine(std::move(name))); }

void AudioManager::StopAllMusic() {
  for (const auto& e : musicFiles) {
    if (e && e->source) e->source->stop();
  }
}

void AudioManager::StopAllSounds() {
  for (const auto& e : audioFiles) {
    if (e && e->source) e->source->stop();
  }
}

void AudioManager::FadeOut(std::string name, float duration) {
  if (instance) instance->start_routine(instance->IFadeOut(std::move(name), duration));
}

void AudioManager::FadeIn(std::string name, float targetVolume, float duration) {
  if (instance) instance->start_routine(instance->IFadeIn(std::move(name), targetVolume, duration));
}

Routine AudioManager::PlayRoutine(std::string file) {
  const Handle<AudioSource> source = find(audioFiles, file);
  co_await next_frame();
  if (source) source->play();
}

Routine AudioManager::PlayRandomPitchRoutine(std::string file) {
  const Handle<AudioSource> source = find(audioFiles, file);
  co_await next_frame();
  if (!source) co_return;
  source->set_pitch(Random::range(0.9f, 1.1f));
  source->play();
}

Routine AudioManager::PlayMusicRoutine(std::string file) {
  const Handle<AudioSource> source = find(musicFiles, file);
  co_await next_frame();
  if (!source) co_return;
  source->set_volume(1.0f);
  source->play();
}

Routine AudioManager::StopMusicRoutine(std::string file) {
  const Handle<AudioSource> source = find(musicFiles, file);
  co_await next_frame();
  if (source) source->stop();
}

Routine AudioManager::IFadeOut(std::string fname, float duration) {
  const Handle<AudioSource> source = find(musicFiles, fname);
  if (!source) {
    co_await next_frame();
    co_return;
  }
  if (fadeOut) {
    log::info("Could not handle two fade outs at once : {} , {}! Stopped the music {}", fname,
              fadeOutUsedString, fname);
    start_routine(StopMusicRoutine(fname));
    co_return;
  }
  const FadeFlag fading(fadeOut);
  const float start_volume = source->volume();
  fadeOutUsedString = fname;
  // A fade of no duration (or a negative one) reaches its target at once, not at infinity.
  while (duration > 0 && source->volume() > 0) {
    source->set_volume(source->volume() - start_volume * time().delta() / duration);
    co_await next_frame();
    if (!source) co_return;
  }
  source->stop();
  source->set_volume(1.0f);
  co_await wait_seconds(duration);
}

Routine AudioManager::IFadeIn(std::string dname, float targetVolume, float duration) {
  const Handle<AudioSource> source = find(musicFiles, dname);
  if (!source) {
    co_await next_frame();
    co_return;
  }
  if (fadeIn) {
    log::info("Could not handle two fade ins at once: {} , {}! Played the music {}", dname,
              fadeInUsedString, dname);
    start_routine(StopMusicRoutine(fadeInUsedString));
    start_routine(PlayMusicRoutine(dname));
    co_return;
  }
  const FadeFlag fading(fadeIn);
  fadeInUsedString = dname;
  source->set_volume(0);
  source->play();
  if (!(duration > 0)) source->set_volume(targetVolume);
  while (source->volume() < targetVolume) {
    source->set_volume(source->volume() + time().delta() / duration);
    co_await next_frame();
    if (!source) co_return;
  }
  co_await wait_seconds(duration);
}

void AudioManager::set_listener_volume(float volume) {
  require<AudioSystem>().set_listener_volume(volume);
}

void AudioManager::toast(const std::string& key) {
  const std::string text = require<Platform>().text(key);
  if (PopMessage* toasts = manager<PopMessage>()) {
    toasts->Show(text);
  } else {
    log::warning("no toast spawner for \"{}\"", text);
  }
}

void AudioManager::Mute() {
  const bool was_muted = mute;
  mute = !mute;
  if (was_muted) {
    if (SoundIcon) SoundIcon->sprite = sound_on;
    if (mutedMark) mutedMark->set_active(false);
    if (soundSwitch) soundSwitch->Show(true);
    set_listener_volume(1.0f);
    toast("Sound ON");
  } else {
    if (SoundIcon) SoundIcon->sprite = sound_off;
    if (mutedMark) mutedMark->set_active(true);
    if (soundSwitch) soundSwitch->Show(false);
    set_listener_volume(0);
    toast("Sound OFF");
  }
}

void AudioManager::Vibration() {
  const bool was_on = vibrate;
  vibrate = !vibrate;
  if (was_on) {
    if (VibrationButton) VibrationButton->sprite = vibration_off;
    if (vibrationSwitch) vibrationSwitch->Show(false);
    toast("Vibration OFF");
  } else {
    if (VibrationButton) VibrationButton->sprite = vibration_on;
    if (vibrationSwitch) vibrationSwitch->Show(true);
    toast("Vibration ON");
  }
}

void AudioManager::MuteON() { set_listener_volume(0); }

void AudioManager::MuteOFF() {
  if (!mute) set_listener_volume(1.0f);
}

} // namespace zc::app
