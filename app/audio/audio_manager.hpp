#pragma once
// Every sound and music track of the app, played by name: one audio source per configured
// entry, play on the next frame, random pitch, music with linear fades, and the sound and
// vibration switches.
#include "app/appearance/state_switch.hpp"
#include "app/shell/config.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zc::app {

class AudioManager : public Component {
public:
  static Handle<AudioManager> instance;

  Handle<Image> SoundIcon;
  // Shown on the main screen while sound is muted.
  Handle<SceneObject> mutedMark;
  // The switches beside the sound and vibration captions.
  Handle<StateSwitch> soundSwitch;
  Handle<StateSwitch> vibrationSwitch;
  Handle<Image> VibrationButton;
  Asset<Sprite> sound_on;
  Asset<Sprite> sound_off;
  Asset<Sprite> vibration_on;
  Asset<Sprite> vibration_off;
  // Entries placed on the manager in the scene come first, then copies of the configuration's.
  std::vector<std::shared_ptr<AudioFile>> audioFiles;
  std::vector<std::shared_ptr<AudioFile>> musicFiles;
  bool vibrate = true;

  static void describe(Describer<AudioManager>& d);

  void Play(std::string name);
  void Play(const Asset<audio::Clip>& clip);
  void PlayRandomPitch(std::string name);
  void PlayMusic(std::string name);
  void StopMusic(std::string name);
  void StopAllMusic();
  void StopAllSounds();
  void FadeOut(std::string name, float duration);
  void FadeIn(std::string name, float targetVolume, float duration);

  // The sound and vibration switches.
  void Mute();
  void Vibration();
  void MuteON();
  void MuteOFF();

  bool muted() const { return mute; }
  bool fading_out() const { return fadeOut; }
  bool fading_in() const { return fadeIn; }

protected:
  void awake() override;

private:
  Routine PlayRoutine(std::string file);
  Routine PlayRandomPitchRoutine(std::string file);
  Routine PlayMusicRoutine(std::string file);
  Routine StopMusicRoutine(std::string file);
  Routine IFadeOut(std::string fname, float duration);
  Routine IFadeIn(std::string dname, float targetVolume, float duration);

  // The first entry named `name`, or null after logging the miss. Routines check it again after
  // every wait: the source may be gone by then.
  static Handle<AudioSource> find(const std::vector<std::shared_ptr<AudioFile>>& list,
                                  const std::string& name);
  void set_listener_volume(float volume);
  void toast(const std::string& key);

  bool fadeOut = false;          // NOLINT(readability-identifier-naming): the product's field name
  bool fadeIn = false;           // NOLINT(readability-identifier-naming): the product's field name
  std::string fadeInUsedString;  // NOLINT(readability-identifier-naming): the product's field name
  std::string fadeOutUsedString; // NOLINT(readability-identifier-naming): the product's field name
  bool mute = false;             // NOLINT(readability-identifier-naming): the product's field name
};

} // namespace zc::app
