#include "engine/core/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <string>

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

// Control characters (C0, DEL, C1) and the Unicode line and paragraph separators, which some
// viewers break lines at: the length of the one at `at`, else 0.
std::size_t control_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && at + 1 < text.size() && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return 2;
  if (c == 0xE2 && at + 2 < text.size() && byte(at + 1) == 0x80 &&
      (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
    return 3;
  }
  return 0;
}

// The text with every control character written as an escape ("\n", "\x1B", "\u2028").
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = control_at(text, i);
    if (length == 0) {
      out += text[i++];
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (length == 1) {
      out += fmt::format("\\x{:02X}", c);
    } else if (length == 2) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[i + 1]));
    } else {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    }
    i += length;
  }
  return out;
}

} // namespace

// One call is one line whatever the text holds: a language name, a file name or a server's answer
// may carry line breaks or terminal commands, and would otherwise write lines of their own.
void write(Level level, std::string_view text) {
  std::string safe;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (control_at(text, i) != 0) {
      safe = escaped(text);
      text = safe;
      break;
    }
  }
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
