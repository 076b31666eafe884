#pragma once
// Who drives the frames: the desktop's paced blocking loop, or the browser, which asks for one
// frame per animation frame and gets control back in between.
#include "engine/core/json_fwd.hpp"

#include <memory>

namespace zc {

// One run's frames and its end, in the same order on every platform.
class FrameLoop {
public:
  virtual ~FrameLoop() = default;
  // One frame; false once the run is over (no more frames).
  virtual bool frame() = 0;
  // Waits until the next frame is due (the desktop's pacing; the browser paces by itself).
  virtual void wait_for_next_frame() = 0;
  // After the last frame: what the run leaves (screenshots, the scene dump); the exit status.
  virtual int finish() = 0;
  // After finish(), where the main thread must not block (the browser's): the run's end in
  // steps, one a frame, in the order destroying the loop keeps; true once nothing is left that
  // destroying it would wait for.
  virtual bool tear_down_step() = 0;
  // The live app as --dump-scene writes it.
  virtual Json dump() const = 0;
};

// Runs the frames to the end and returns the exit status. In the browser it returns 0 at once
// with the browser driving the frames; the page learns the status when the run has ended
// (window.zorbel.exitStatus), after finish() and the teardown (main_loop_web.cpp).
int run_main_loop(std::unique_ptr<FrameLoop> loop);

} // namespace zc
