/*
 * Changes click loudness by swapping the clips of the audio sources instead of their playback
 * volume. awake() reads the stored step, start() collects the sources with their original clips,
 * and apply() derives new clips from those originals. A set_volume() before start() is stored but
 * finds no sources yet; start() then applies it.
 */
#include "app/training/click_volume.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/audio/audio_manager.hpp"
#include "app/shell/config.hpp"
#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/audio/dynamics.hpp"
#include "engine/core/log.hpp"
#include "engine/storage/prefs.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

namespace zc::app {

Handle<ClickVolume> ClickVolume::Instance;

void ClickVolume::describe(Describer<ClickVolume>& d) {
  d.state("volume", &ClickVolume::volume_);
  d.instance(&ClickVolume::Instance);
}

void ClickVolume::awake() {
  if (!claim_instance(Instance, *this)) return;
  // A stored value outside the range is pulled in: -50 becomes -30 and 7 becomes 1, which means
  // "loud" and not one decibel.
  volume_ = std::clamp(require<Prefs>().get_int(pref::kClickVolume, kFull), kSoftest, kLoud);
}

void ClickVolume::start() {
  // The click sounds are the sound gallery's items, played by their numbers ("1", "2"...).
  const ZorbelConfig* config = app_config();
  const AudioManager* audio = manager<AudioManager>();
  if (!config || !audio || config->Shops_SO.size() <= kSounds || !config->Shops_SO[kSounds]) {
    log::warning("no click sounds to set the volume of");
    return;
  }
  const std::size_t count = config->Shops_SO[kSounds]->shopInventory.size();
  for (std::size_t id = 1; id <= count; ++id) {
    const std::string name = std::to_string(id);
    for (const auto& entry : audio->audioFiles) {
      if (entry && entry->source && entry->audioName == name) {
        // The original clip has to be captured here, before apply() first replaces it. A number
        // with no matching sound is skipped.
        clicks_.push_back({entry->source, entry->source->clip()});
        break; // the first of a name is the one played
      }
    }
  }
  // At full volume the sources still hold their original clips, so there is nothing to do.
  if (volume_ != kFull) apply();
}

void ClickVolume::set_volume(int volume) {
  volume = std::clamp(volume, kSoftest, kLoud);
  // Compared after clamping, so asking for 5 while already at 1 neither writes nor processes.
  if (volume == volume_) return;
  volume_ = volume;
  require<Prefs>().set_int(pref::kClickVolume, volume_);
  apply();
}

void ClickVolume::apply() {
  AudioSystem& audio = require<AudioSystem>();
  const int volume = volume_;
  for (const Click& click : clicks_) {
    if (!click.source) continue;
    if (volume == kFull) {
      click.source->set_clip(click.original);
      continue;
    }
    // Starts from the original each time, so steps do not add up: going from -10 to -20 gives -20,
    // not -30.
    auto processed = audio.processed_clip(click.original, [volume](audio::Samples& samples) {
      if (volume == kLoud) {
        audio::limit(samples.data, samples.channels, samples.rate, kLoudDriveDecibels,
                     kCeilingDecibels);
      } else {
        audio::apply_gain(samples.data, audio::decibels_to_gain(static_cast<float>(volume)));
      }
    });
    if (!processed) {
      log::error("click volume: {}", processed.error());
      // On failure this source keeps the clip it has, and the remaining ones are still processed.
      continue;
    }
    click.source->set_clip(*processed);
  }
}

} // namespace zc::app
