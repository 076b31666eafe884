#include "engine/app/options.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zc {
namespace {

template <class T> bool parse_number(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// What from_chars takes for a double, decimal only, through strtod: libc++ 13 (the web build's)
// has no floating from_chars. No sign but '-', no spaces, no hex, inf or nan.
bool parse_number(std::string_view text, double& out) {
  if (text.empty() || text.size() > 64 || text.front() == '+') return false;
  if (text.find_first_not_of("0123456789.-+eE") != std::string_view::npos) return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  out = std::strtod(copy.c_str(), &end);
  return errno == 0 && end == copy.c_str() + copy.size();
}

// Game time is counted in doubles: a run of ten days or frames of 0.1 ms to 1 s keep its
// sums exact enough, and nan or inf would never end a run.
constexpr long kMaxRunSeconds = 864'000;
constexpr double kMinFixedDt = 1e-4;
constexpr double kMaxFixedDt = 1.0;

bool parse_seconds(std::string_view text, double min, double max, double& out) {
  return parse_number(text, out) && out >= min && out <= max; // false for nan
}

bool parse_size(std::string_view text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  constexpr int kMaxSide = 16384; // beyond any screen; the headless screen is allocated
  return parse_number(text.substr(0, x), w) && parse_number(text.substr(x + 1), h) && w > 0 &&
         h > 0 && w <= kMaxSide && h <= kMaxSide;
}

} // namespace

std::string usage_text(const std::string& program) {
  return "usage: " + program + R"( [options]
  --headless          no window, no GPU, no audio device needed
  --frames N          run N frames, then exit 0
  --seconds S         run S seconds of game time, then exit 0
  --fixed-dt S        every frame lasts exactly S seconds of game time
  --content DIR       the content folder (default: the built-in content)
  --data-dir DIR      where preferences and other user data live
  --log FILE          also write every log line to FILE
  --dump-scene FILE   at exit, write the live scene and the preferences as JSON
  --script FILE       scripted input: JSON lines of timed touches, keys and tilt
  --audio-capture F   write the mixed audio of the run to the WAV file F
  --settings FILE     deployment settings over content/settings.json (secrets: environment)
  --language NAME     use this language (e.g. German) instead of the system's
  --size WxH          window (and headless screen) size, default 540x960
  --screenshot F.png  save a drawn frame as PNG (needs a window); repeatable
  --screenshot-at S   game time of the frame the --screenshot before it saves, default 0
  --fps               show a frame-rate overlay
  --compose N         lay out store screenshot N over the app (with --screenshot)
  --frame-stamp F     write the steady clock (ns) when the first frame was shown to F
  --help              this text
)";
}

Result<Options> parse_options(int argc, const char* const* argv) {
  Options o;
  bool screenshot_timed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    auto bad = [&](const std::string& why) { return Error{std::string(arg) + ": " + why}; };
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--fps") {
      o.fps = true;
    } else if (arg == "--compose") {
      int shot = 0;
      if (!value(v) || !parse_number(v, shot) || shot < 0) return bad("expects a shot number >= 0");
      o.compose = shot;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--frames") {
      long n = 0;
      if (!value(v) || !parse_number(v, n) || n < 0) return bad("expects a whole number >= 0");
      o.frames = n;
    } else if (arg == "--seconds") {
      double s = 0;
      if (!value(v) || !parse_seconds(v, 0, kMaxRunSeconds, s)) {
        return bad("expects a number of seconds from 0 to " + std::to_string(kMaxRunSeconds));
      }
      o.seconds = s;
    } else if (arg == "--fixed-dt") {
      double s = 0;
      if (!value(v) || !parse_seconds(v, kMinFixedDt, kMaxFixedDt, s)) {
        return bad("expects a frame length in seconds from 0.0001 to 1");
      }
      o.fixed_dt = s;
    } else if (arg == "--screenshot") {
      if (!value(v) || v.empty()) return bad("expects a path");
      o.screenshots.push_back({std::string(v), 0});
      screenshot_timed = false;
    } else if (arg == "--screenshot-at") {
      double s = 0;
      if (!value(v) || !parse_seconds(v, 0, kMaxRunSeconds, s)) {
        return bad("expects a number of seconds");
      }
      if (o.screenshots.empty() || screenshot_timed) return bad("follows a --screenshot FILE");
      o.screenshots.back().at = s;
      screenshot_timed = true;
    } else if (arg == "--size") {
      if (!value(v) || !parse_size(v, o.width, o.height)) return bad("expects WxH, e.g. 540x960");
    } else if (arg == "--content" || arg == "--data-dir" || arg == "--log" ||
               arg == "--dump-scene" || arg == "--script" || arg == "--audio-capture" ||
               arg == "--settings" || arg == "--language" || arg == "--frame-stamp") {
      if (!value(v) || v.empty()) return bad("expects a path");
      std::string& target = arg == "--content"         ? o.content_dir
                            : arg == "--data-dir"      ? o.data_dir
                            : arg == "--log"           ? o.log_file
                            : arg == "--script"        ? o.script
                            : arg == "--audio-capture" ? o.audio_capture
                            : arg == "--settings"      ? o.settings_file
                            : arg == "--language"      ? o.language
                            : arg == "--dump-scene"    ? o.dump_scene
                                                       : o.first_frame_stamp;
      target = std::string(v);
    } else {
      return bad("unknown option");
    }
  }
  if (o.headless && !o.screenshots.empty()) {
    return Error{"--screenshot: a headless run draws nothing; drop --headless"};
  }
  return o;
}

} // namespace zc
