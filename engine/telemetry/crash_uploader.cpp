/*
 * Clears the report folder and posts what is left in it. One directory pass collects finished
 * reports and hands the leftover armed files of other processes to a helper that deletes or
 * renames them. The folder is cut to its limit before the DSN is looked at, so it stays bounded
 * with no server configured. Each remaining report is then read, parsed, symbolised, wrapped in an
 * envelope and posted, and its file goes only once it is accepted or proves unreadable as a
 * report.
 */
#include "engine/telemetry/crash_uploader.hpp"

#include "engine/core/text_file.hpp"
#include "engine/net/poster.hpp"
#include "engine/telemetry/crash_handler.hpp"
#include "engine/telemetry/crash_report.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zc::telemetry {

CrashUploader::CrashUploader(const TelemetryConfig& config, std::filesystem::path report_dir,
                             std::string own_armed_name, net::Poster& poster, const ServiceLog& log)
    : config_(config), report_dir_(std::move(report_dir)),
      own_armed_name_(std::move(own_armed_name)), poster_(poster), log_(log) {}

void CrashUploader::upload(const std::function<bool()>& stop_requested) {
  if (config_.data_dir.empty()) return;
  std::error_code ec;
  std::vector<std::filesystem::path> reports;
  // With `ec` passed, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(report_dir_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(kReportExtension)) {
      reports.push_back(entry.path());
    } else if (name.starts_with(kArmedPrefix) && name != own_armed_name_) {
      settle_armed_file(entry.path(), name);
    }
  }
  // Names start with the time in seconds, so path order is age order as long as the digit counts
  // match.
  std::sort(reports.begin(), reports.end());
  if (reports.size() > kMaxReports) {
    log_.warning("telemetry: {} crash reports waiting; deleting the oldest {}", reports.size(),
                 reports.size() - kMaxReports);
    // With 20 reports and a limit of 16, this removes indices 0 to 3; the erase below then drops
    // the same four from the list.
    for (std::size_t i = 0; i + kMaxReports < reports.size(); ++i)
      std::filesystem::remove(reports[i], ec);
    reports.erase(reports.begin(), reports.end() - kMaxReports);
  }
  if (reports.empty() || config_.crash_report_dsn.empty()) return;
  const auto dsn = parse_dsn(config_.crash_report_dsn);
  if (!dsn) {
    log_.error("telemetry: crash report DSN unusable ({}); reports kept", dsn.error());
    return;
  }
  // Shared by the whole loop, so a module that several reports name is read from disk once.
  Symbolizer symbolizer;
  for (const auto& path : reports) {
    if (stop_requested()) return;
    Result<std::string> text = read_text_file(path, kMaxReportBytes);
    auto report = text ? parse_crash_report(*text) : Result<CrashReport>(Error{text.error()});
    if (!report) {
      log_.warning("telemetry: {} is not a crash report ({}); deleted it", path.string(),
                   report.error());
      std::filesystem::remove(path, ec);
      continue;
    }
    // A truncated report may lack its id. It is settled here because event and envelope must carry
    // the same one.
    if (report->event_id.size() != 32) report->event_id = new_event_id(random_);
    const nlohmann::json event = sentry_event(*report, report->event_id, symbolizer);
    const std::string envelope = sentry_envelope(event, report->event_id, config_.crash_report_dsn,
                                                 iso8601_utc(unix_ms_now()));
    const net::PostOutcome outcome =
        poster_.post(dsn->envelope_url(),
                     {"Content-Type: application/x-sentry-envelope",
                      "X-Sentry-Auth: " + dsn->auth(std::string(kLibrary) + "/1")},
                     envelope);
    // An aborted post says nothing about the report, so the file stays and no warning is logged.
    if (outcome.kind == net::PostOutcome::Kind::aborted) return;
    if (outcome.accepted()) {
      std::filesystem::remove(path, ec);
      log_.info("telemetry: sent crash report {} as event {}", path.filename().string(),
                report->event_id);
      continue;
    }
    // The server is down or refuses: the rest waits for the next start too.
    log_.warning("telemetry: crash report {} not sent ({}); kept for the next start",
                 path.filename().string(), outcome.summary());
    return;
  }
}

// The open report file of a process that is gone: empty means it never crashed; anything in it
// is a report its handler did not finish.
void CrashUploader::settle_armed_file(const std::filesystem::path& path, const std::string& name) {
  const std::string rest = name.substr(std::string_view(kArmedPrefix).size());
  // Parsing stops at the first non-digit, and a name without digits gives 0. Zero and negative
  // values must not reach kill(), where they address process groups; signal 0 only tests for
  // existence, and just ESRCH proves the process gone.
  const long pid = std::strtol(rest.c_str(), nullptr, 10);
  // Alive, or not ours to judge: its owner settles it.
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 || ec) {
    std::filesystem::remove(path, ec);
    return;
  }
  // Process 4242 settled at 1716397769220 ms becomes "1716397769-4242" plus the extension, in the
  // same folder.
  auto target = path.parent_path() / (std::to_string(unix_ms_now() / 1000) + "-" +
                                      std::to_string(pid) + kReportExtension);
  std::filesystem::rename(path, target, ec);
}

} // namespace zc::telemetry
