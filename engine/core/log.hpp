#pragma once
// The engine's debug log: information, warning and error lines. Every module and component logs
// through these functions; sinks (console, --log file, test capture) are attached in one place.
//
// Only fmt's core is included here: spdlog stays in log.cpp, which keeps every file that logs quick
// to compile and to analyse.
#include <fmt/core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zc::log {

enum class Level { info, warning, error };

// One finished line to every sink; safe from any thread.
void write(Level level, std::string_view text);

template <class... Args> void info(fmt::format_string<Args...> fmt, Args&&... args) {
  write(Level::info, fmt::vformat(fmt, fmt::make_format_args(args...)));
}
template <class... Args> void warning(fmt::format_string<Args...> fmt, Args&&... args) {
  write(Level::warning, fmt::vformat(fmt, fmt::make_format_args(args...)));
}
template <class... Args> void error(fmt::format_string<Args...> fmt, Args&&... args) {
  write(Level::error, fmt::vformat(fmt, fmt::make_format_args(args...)));
}

// Installs the engine's logger (console sink, pattern "[level] message"). Idempotent.
void init();
// Every further line also goes to `path`, one line each: "[level] message".
bool add_file(const std::string& path);

struct Line {
  Level level;
  std::string text;
};

// Collects every line logged while it lives; for tests.
class Capture {
public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  bool contains(Level level, const std::string& text) const;
  // Lines of `level` whose text is exactly `text`.
  int count(Level level, const std::string& text) const;
  void clear();

private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

} // namespace zc::log
