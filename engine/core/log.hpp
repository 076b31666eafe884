#pragma once
// The engine's debug log: information, warning and error lines. Every module and component logs
// through these functions; sinks (console, --log file, test capture) are attached in one place.
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zc::log {

enum class Level { info, warning, error };

template <class... Args> void info(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::default_logger_raw()->info(fmt, std::forward<Args>(args)...);
}
template <class... Args> void warning(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::default_logger_raw()->warn(fmt, std::forward<Args>(args)...);
}
template <class... Args> void error(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  spdlog::default_logger_raw()->error(fmt, std::forward<Args>(args)...);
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
