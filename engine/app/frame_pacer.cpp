/*
 * Sleeps the calling thread until the next deadline of a schedule kept between calls.
 */
#include "engine/app/frame_pacer.hpp"

#include <thread>

namespace zc {

void FramePacer::wait(int fps) {
  if (fps <= 0) {
    next_ = {};
    return;
  }
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto now = Clock::now();
  // A zero next_ means no schedule yet, as after a call with fps 0.
  if (period != period_ || next_ == Clock::time_point{} || now - next_ > period) {
    period_ = period;
    next_ = now;
  }
  next_ += period;
  std::this_thread::sleep_until(next_);
}

} // namespace zc
