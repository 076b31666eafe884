#include "engine/core/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace zc::log {
namespace {

constexpr const char* kPattern = "[%l] %v";

Level to_level(spdlog::level::level_enum level) {
  if (level >= spdlog::level::err) return Level::error;
  if (level == spdlog::level::warn) return Level::warning;
  return Level::info;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
  case Level::info:
    return spdlog::level::info;
  case Level::warning:
    return spdlog::level::warn;
  case Level::error:
    break;
  }
  return spdlog::level::err;
}

} // namespace

void write(Level level, std::string_view text) {
  spdlog::default_logger_raw()->log(to_spdlog(level),
                                    spdlog::string_view_t(text.data(), text.size()));
}

struct Capture::Sink final : spdlog::sinks::base_sink<std::mutex> {
  std::vector<Line> lines;
  std::vector<Line> snapshot() {
    std::lock_guard lock(mutex_);
    return lines;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    lines.clear();
  }

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({to_level(msg.level), std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}
};

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("zc", console);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
  });
}

bool add_file(const std::string& path) {
  init();
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    sink->set_pattern(kPattern);
    spdlog::default_logger_raw()->sinks().push_back(sink);
    return true;
  } catch (const spdlog::spdlog_ex& e) {
    error("cannot open log file {}: {}", path, e.what());
    return false;
  }
}

Capture::Capture() : sink_(std::make_shared<Sink>()) {
  init();
  sink_->set_pattern(kPattern);
  spdlog::default_logger_raw()->sinks().push_back(sink_);
}

Capture::~Capture() {
  auto& sinks = spdlog::default_logger_raw()->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<Line> Capture::lines() const { return sink_->snapshot(); }

bool Capture::contains(Level level, const std::string& text) const {
  return count(level, text) > 0;
}

int Capture::count(Level level, const std::string& text) const {
  auto all = lines();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Line& line) {
    return line.level == level && line.text == text;
  }));
}

void Capture::clear() { sink_->reset(); }

} // namespace zc::log
