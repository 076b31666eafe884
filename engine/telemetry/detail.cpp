#include "engine/telemetry/detail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace zc::telemetry {
namespace {

std::string format_uuid(std::uint64_t high, std::uint64_t low) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF,
                     high & 0xFFFF, low >> 48, low & 0xFFFF'FFFF'FFFFULL);
}

} // namespace

Random::Random() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

std::int64_t Random::between(std::int64_t low, std::int64_t high) {
  if (high <= low) return low;
  return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
}

std::string uuid_v7(std::int64_t unix_ms, Random& random) {
  const std::uint64_t r1 = random.next();
  const std::uint64_t r2 = random.next();
  const std::uint64_t high = (static_cast<std::uint64_t>(unix_ms) << 16) | 0x7000 | (r1 & 0x0FFF);
  const std::uint64_t low = (r2 & 0x3FFF'FFFF'FFFF'FFFFULL) | 0x8000'0000'0000'0000ULL;
  return format_uuid(high, low);
}

std::string uuid_v4(Random& random) {
  const std::uint64_t high = (random.next() & ~0xF000ULL) | 0x4000;
  const std::uint64_t low = (random.next() & 0x3FFF'FFFF'FFFF'FFFFULL) | 0x8000'0000'0000'0000ULL;
  return format_uuid(high, low);
}

std::string new_event_id(Random& random) {
  std::string id = uuid_v4(random);
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

std::int64_t unix_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso8601_utc(std::int64_t unix_ms) {
  const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     unix_ms % 1000);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace zc::telemetry
