#pragma once
// The click sounds' volume, from very soft to full, and "loud": the clicks raised and held under
// a fixed ceiling by a limiter, so they carry outdoors without clipping. The clips are processed
// once when the volume changes (and at the start for a stored one), never while they play; at full
// volume the sounds are the original clips.
#include "engine/audio/clip.hpp"
#include "engine/core/reflect.hpp"

#include <cstdint>
#include <vector>

namespace zc {
class AudioSource;
}

namespace zc::app {

class ClickVolume : public Component {
public:
  static Handle<ClickVolume> Instance;

  // Steps of the volume: decibels, then one step past full for "loud".
  static constexpr int kSoftest = -30;
  static constexpr int kFull = 0;
  static constexpr int kLoud = 1;
  // How far "loud" raises the clicks into the limiter, and the ceiling it holds them under.
  static constexpr float kLoudDriveDecibels = 12;
  static constexpr float kCeilingDecibels = -1;

  static void describe(Describer<ClickVolume>& d);

  int volume() const { return volume_; }
  // Clamped to kSoftest..kLoud, stored, and applied to every click sound.
  void set_volume(int volume);

protected:
  void awake() override;
  void start() override;

private:
  void apply();

  struct Click {
    Handle<AudioSource> source;
    Asset<audio::Clip> original;
  };
  std::vector<Click> clicks_;
  std::int32_t volume_ = kFull;
};

} // namespace zc::app
