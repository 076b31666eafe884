#pragma once
// Holds the main loop to a frame rate when vsync does not.
#include <chrono>

namespace zc {

class FramePacer {
public:
  // Waits for the next tick of a steady `fps` schedule; 0 or less returns at once. Deadlines
  // advance by whole periods, so sleep overshoot does not accumulate; a frame that ran more than
  // a period late restarts the schedule instead of rushing to catch up. It sleeps the whole
  // wait: spinning out the timer slack (tens of microseconds) would keep a core busy at every
  // tick of an idle screen.
  void wait(int fps);

private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_{};
  Clock::duration period_{};
};

} // namespace zc
