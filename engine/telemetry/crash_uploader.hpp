#pragma once
// The crash-report upload: reports that earlier runs left in the report folder go once each start
// to the Sentry DSN as envelopes, and are deleted once the server took them. Runs on the sender
// thread, before the analytics upload.
#include "engine/telemetry/detail.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace zc {
struct TelemetryConfig;
} // namespace zc

namespace zc::net {
class Poster;
} // namespace zc::net

namespace zc::telemetry {

class CrashUploader {
public:
  // Reports kept without a server to send them to; the oldest go first.
  static constexpr std::size_t kMaxReports = 16;
  // A report is a header, the frames and the process's memory map: far below this. A larger file
  // (or one that is no regular file) is no report and is deleted unread.
  static constexpr std::size_t kMaxReportBytes = std::size_t{16} * 1024 * 1024;

  // `own_armed_name` is this process's open report file, which stays. `config`, `poster` and
  // `log` outlive the uploader.
  CrashUploader(const TelemetryConfig& config, std::filesystem::path report_dir,
                std::string own_armed_name, net::Poster& poster, const ServiceLog& log);

  // Turns the open report files of processes that are gone into reports, keeps the newest
  // kMaxReports, and sends them oldest first until one is not taken (the rest wait for the next
  // start), the poster is aborted, or `stop_requested` says so between two.
  void upload(const std::function<bool()>& stop_requested);

private:
  void settle_armed_file(const std::filesystem::path& path, const std::string& name);

  const TelemetryConfig& config_;
  const std::filesystem::path report_dir_;
  const std::string own_armed_name_;
  net::Poster& poster_;
  const ServiceLog& log_;
  Random random_;
};

} // namespace zc::telemetry
