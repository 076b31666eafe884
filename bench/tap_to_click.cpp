// Tap to audible click through the whole app: the real binary runs headless under a fixed frame
// delta with a scripted tap on the clicker (or a key press, or a controller's button) and captures
// its mix. The click's first sample minus the sample of the press's frame, as a ratio to one
// frame, for a few frame rates.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measure.hpp"

namespace {

struct Result {
  long first_sample = -1;
  long tap_sample = 0;
  double frame_samples = 0;
};

struct Press {
  const char* name;
  const char* action; // the script line's action
};
constexpr Press kPresses[] = {{"tap", R"("touch": "began", "x": 270, "y": 480)"},
                              {"key", R"("key": "space")"},
                              {"button", R"("button": "a")"}};

Result measure(const std::filesystem::path& dir, double fps, double tap_at, const Press& press) {
  const double dt = 1.0 / fps;
  std::ofstream(dir / "tap.jsonl") << "{\"t\": " << tap_at << ", " << press.action << "}\n";
  const auto wav = dir / "mix.wav";
  char dt_text[32];
  std::snprintf(dt_text, sizeof dt_text, "%.17g", dt); // to_string would round the frame time
  const std::string command =
      std::string(ZC_BINARY) + " --headless --fixed-dt " + dt_text + " --seconds " +
      std::to_string(tap_at + 0.3) + " --data-dir " + (dir / "data").string() + " --script " +
      (dir / "tap.jsonl").string() + " --audio-capture " + wav.string() + " > /dev/null 2>&1";
  Result r;
  if (std::system(command.c_str()) != 0) return r;
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  if (!file) return r;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  // The tap applies in the first frame whose time is at or after it.
  const long tap_frame = static_cast<long>(std::ceil(tap_at / dt - 1e-9));
  r.tap_sample = std::lround(static_cast<double>(tap_frame) * dt * info.samplerate);
  r.frame_samples = dt * info.samplerate;
  for (long i = r.tap_sample; i < info.frames; ++i) {
    if (std::abs(samples[static_cast<std::size_t>(i * info.channels)]) > 1e-4f) {
      r.first_sample = i;
      break;
    }
  }
  return r;
}

} // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // A folder of its own: other builds on the machine run this benchmark at the same time.
  const zc::bench::TempFolder folder;
  const auto& dir = folder.path;
  std::vector<double> rates = quick ? std::vector<double>{60} : std::vector<double>{60, 120, 300};
  int status = 0;
  for (const Press& press : kPresses) {
    for (double fps : rates) {
      const Result r = measure(dir, fps, 2.0, press);
      if (r.first_sample < 0) {
        std::printf("%-6s %4.0f fps: no click heard\n", press.name, fps);
        status = 1;
        continue;
      }
      const long latency = r.first_sample - r.tap_sample;
      std::printf("%-6s %4.0f fps: click %ld samples after the press's frame = x%.2f of one frame "
                  "(%.0f samples)\n",
                  press.name, fps, latency, static_cast<double>(latency) / r.frame_samples,
                  r.frame_samples);
    }
  }
  return status;
}
