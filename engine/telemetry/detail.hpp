#pragma once
// Pieces shared by the telemetry service's threads.
#include "engine/core/log.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace zc::telemetry {

// The client's name towards the collector and the crash server.
inline constexpr const char* kLibrary = "zc.telemetry";

// The service's own log lines, below a level that any thread may change.
class ServiceLog {
public:
  void set_level(log::Level level) { level_.store(static_cast<int>(level)); }
  bool enabled(log::Level level) const { return static_cast<int>(level) >= level_.load(); }

  template <class... Args> void info(fmt::format_string<Args...> fmt, Args&&... args) const {
    if (enabled(log::Level::info)) log::info(fmt, std::forward<Args>(args)...);
  }
  template <class... Args> void warning(fmt::format_string<Args...> fmt, Args&&... args) const {
    if (enabled(log::Level::warning)) log::warning(fmt, std::forward<Args>(args)...);
  }
  template <class... Args> void error(fmt::format_string<Args...> fmt, Args&&... args) const {
    if (enabled(log::Level::error)) log::error(fmt, std::forward<Args>(args)...);
  }

private:
  std::atomic<int> level_{static_cast<int>(log::Level::info)};
};

// Random bits seeded once from the system's entropy source; not shared between threads.
class Random {
public:
  Random();
  std::uint64_t next() { return engine_(); }
  // Uniform in [low, high].
  std::int64_t between(std::int64_t low, std::int64_t high);

private:
  std::mt19937_64 engine_;
};

// A UUID of version 7 (time-ordered, as PostHog's own clients make them).
std::string uuid_v7(std::int64_t unix_ms, Random& random);
// A UUID of version 4 (random).
std::string uuid_v4(Random& random);
// A Sentry event id: 32 hex digits, random.
std::string new_event_id(Random& random);

std::int64_t unix_ms_now();
// "2024-05-22T17:09:29.220Z"
std::string iso8601_utc(std::int64_t unix_ms);

// Compact, with invalid UTF-8 replaced rather than thrown about.
std::string json_text(const nlohmann::ordered_json& value);

} // namespace zc::telemetry
