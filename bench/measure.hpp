#pragma once
// A small timing harness: the best of several batches, in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace zc::bench {

struct Settings {
  int batches = 7;
  double seconds_per_batch = 0.2;
};

inline Settings settings_from_args(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) s = {2, 0.01};
  }
  return s;
}

// Calls `fn` repeatedly; returns the fastest batch's time per call.
template <class Fn> double ns_per_call(const Settings& s, Fn&& fn) {
  using clock = std::chrono::steady_clock;
  double best = 1e300;
  for (int b = 0; b < s.batches; ++b) {
    long calls = 0;
    const auto begin = clock::now();
    auto now = begin;
    do {
      fn();
      ++calls;
      now = clock::now();
    } while (std::chrono::duration<double>(now - begin).count() < s.seconds_per_batch);
    best = std::min(best, std::chrono::duration<double, std::nano>(now - begin).count() /
                              static_cast<double>(calls));
  }
  return best;
}

inline void report(const std::string& what, double ns_per_unit, double baseline_ns_per_unit,
                   const std::string& unit) {
  std::printf("%-52s %10.1f ns/%s   x%.2f of baseline (%.1f ns/%s)\n", what.c_str(), ns_per_unit,
              unit.c_str(), ns_per_unit / baseline_ns_per_unit, baseline_ns_per_unit, unit.c_str());
}

// The value below which a fraction `p` of `values` lies (p in [0, 1]).
inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zc-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

} // namespace zc::bench
