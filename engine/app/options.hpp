#pragma once
// The command line of the binary.
#include "engine/core/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zc {

// A picture of the frame drawn at `at` seconds of game time, or the first frame after it.
struct ScreenshotRequest {
  std::string file;
  double at = 0;
};

struct Options {
  bool headless = false;
  std::optional<long> frames;
  std::optional<double> seconds;
  std::optional<double> fixed_dt;
  std::string content_dir;
  std::string data_dir;
  std::string log_file;
  std::string dump_scene;
  std::string script;
  std::string audio_capture;
  std::string settings_file;
  std::string language;
  // Benchmarks: where to write when the first frame was shown (steady clock, ns).
  std::string first_frame_stamp;
  std::vector<ScreenshotRequest> screenshots;
  int width = 540;
  int height = 960;
  bool help = false;
  // Authoring: a frame-rate overlay; store-screenshot layout N.
  bool fps = false;
  std::optional<int> compose;
};

// A bad command line gives "--option: what is wrong".
Result<Options> parse_options(int argc, const char* const* argv);
std::string usage_text(const std::string& program);

} // namespace zc
