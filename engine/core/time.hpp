#pragma once
#include <cstdint>
#include <optional>

namespace zc {

// Frame clock. Frame 1 runs at time 0; every later frame's time is the previous one's plus its own
// delta (the time since the previous frame). Scaled values follow time_scale.
class Time {
public:
  float delta() const { return delta_; }
  float unscaled_delta() const { return unscaled_delta_; }
  double time() const { return time_; }
  double unscaled_time() const { return unscaled_time_; }
  std::uint64_t frame_count() const { return frame_count_; }

  float time_scale() const { return time_scale_; }
  void set_time_scale(float scale) { time_scale_ = scale < 0 ? 0 : scale; }

  // Frames per second the main loop paces to; 0 means unpaced.
  int target_frame_rate() const { return target_frame_rate_; }
  void set_target_frame_rate(int fps) { target_frame_rate_ = fps < 0 ? 0 : fps; }

  // When set, every frame lasts exactly this long in game time, whatever the wall clock says.
  const std::optional<double>& fixed_delta() const { return fixed_delta_; }
  void set_fixed_delta(std::optional<double> dt) { fixed_delta_ = dt; }

  // Starts the next frame, `measured` seconds of wall-clock time after the previous one.
  void begin_frame(double measured) {
    const double unscaled = fixed_delta_ ? *fixed_delta_ : measured;
    ++frame_count_;
    unscaled_delta_ = static_cast<float>(unscaled);
    delta_ = static_cast<float>(unscaled * time_scale_);
    if (frame_count_ > 1) {
      unscaled_time_ += unscaled;
      time_ += unscaled * time_scale_;
    }
  }

private:
  float delta_ = 0;
  float unscaled_delta_ = 0;
  double time_ = 0;
  double unscaled_time_ = 0;
  std::uint64_t frame_count_ = 0;
  float time_scale_ = 1;
  int target_frame_rate_ = 60;
  std::optional<double> fixed_delta_;
};

} // namespace zc
