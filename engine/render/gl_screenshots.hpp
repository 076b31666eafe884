#pragma once
// Screenshots asked for by game time: the first frame drawn at or after that time is read back
// and saved as a PNG, and the log says so (tests and tools look for that line).
#include "engine/core/runtime.hpp"

#include <string>
#include <vector>

namespace zc::gl {

class Screenshots {
public:
  void capture_at(std::string file, double game_time);
  std::vector<std::string> pending() const;
  bool empty() const { return captures_.empty(); }
  // Whether a capture is due this frame.
  bool due(const Runtime& runtime) const;

  // After drawing a frame of `width` x `height` pixels, before it is presented.
  void take_due(const Runtime& runtime, int width, int height);

private:
  struct Capture {
    std::string file;
    double at = 0;
  };
  std::vector<Capture> captures_;
};

} // namespace zc::gl
