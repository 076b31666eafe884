#pragma once
// Telemetry: analytics events and crash reports, as a runtime service.
//
// Events: record() hands an event to a background writer, which commits it to a durable outbox
// (SQLite in the data folder) within a few milliseconds; a background sender uploads the outbox in
// batches of up to 50 to a PostHog collector (POST <analytics_url>/batch/) and removes an event
// only once the collector acknowledged it or called it malformed (AnalyticsUploader has the
// rules). A batch cut short by a killed process goes again with the same uuids and timestamps,
// which the collector de-duplicates. The outbox keeps at most 10,000 events, dropping the oldest.
// Events carry a random install id kept in the data folder, and nothing else that identifies the
// user.
//
// Crash reports: with collection on, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// writes a report into the data folder from the signal handler; the next start symbolises it and
// sends it to a Sentry (or GlitchTip) DSN as an envelope, deleting it once the server took it.
//
// Threads: every member function is for the main thread. record() and set_crash_collection()
// never touch the disk or the network there; the writer and sender threads do, and never call
// back into components. Destroying the service aborts an upload in flight and returns once every
// event record() accepted is in the outbox; stop_threads() starts the same without waiting.
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/transfer_limits.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zc {

// The uploads' limits are those of web requests, but for the answer's size (the collector's
// acknowledgement is small).
struct TelemetryConfig : net::TransferLimits {
  TelemetryConfig() { max_response_bytes = std::size_t{64} * 1024; }

  // false: no outbox, no reports, nothing sent; record() does nothing.
  bool enabled = true;
  // The outbox, the install id and crash reports live here.
  std::filesystem::path data_dir;
  // Collector base address (e.g. https://eu.i.posthog.com); empty: keep events, send nothing.
  std::string analytics_url;
  // PostHog project API key; empty: keep events, send nothing.
  std::string analytics_key;
  // Sentry DSN; empty: keep crash reports, send nothing.
  std::string crash_report_dsn;
  // The app's version ("zorbel-clicker@0.1.0") and platform ("linux", "android").
  std::string release;
  std::string platform;
  // A batch smaller than 50 waits this long after its oldest event for company.
  std::chrono::milliseconds flush_interval{10'000};
  // Back-off after a failed upload: doubles from the first to the last, with jitter.
  std::chrono::milliseconds retry_initial{1'000};
  std::chrono::milliseconds retry_max{300'000};
  // The longest wait a collector's Retry-After gets (a longer one is cut to this).
  std::chrono::milliseconds retry_after_max{3'600'000};
};

// The result of check_dependencies().
enum class TelemetryCheck {
  available,                  // everything configured can work
  disabled,                   // telemetry is switched off
  data_folder_unwritable,     // the data folder (or its crash report folder) cannot be written
  outbox_unavailable,         // the outbox database does not open
  malformed_analytics_url,    // analytics_url is not an http(s) address
  missing_analytics_key,      // analytics_url is set, analytics_key is empty
  malformed_crash_report_dsn, // crash_report_dsn is not a DSN (scheme://key@host/project)
};
const char* to_string(TelemetryCheck check);

// Text name → text value, in the order given.
using EventParams = std::vector<std::pair<std::string, std::string>>;

struct RecordedEvent {
  std::string name;
  EventParams params;
  bool operator==(const RecordedEvent&) const = default;
};

class Telemetry : public RuntimeService {
public:
  explicit Telemetry(TelemetryConfig config);
  ~Telemetry() override;
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  // Queues the event for the outbox; never waits for the disk.
  void record(std::string name, EventParams params = {});
  // Every event recorded in this run, in order (for the scene dump).
  const std::vector<RecordedEvent>& recorded() const { return recorded_; }
  // Events of this run committed to the outbox so far.
  std::uint64_t stored_count() const;

  // Lines of the service's own below `level` are not written.
  void set_log_level(log::Level level);

  // Installs (or removes) the fatal-signal handlers. Installing finishes in the background (the
  // report file is opened there); crash_collection_active() tells when it has.
  void set_crash_collection(bool on);
  bool crash_collection_active() const;

  // Checks in the background that the outbox opens, the report folder is writable and the
  // configured addresses are well formed. `done` runs on the service's writer thread: it must not
  // touch components (write a log line, set an atomic).
  void check_dependencies(std::function<void(TelemetryCheck)> done);

  // The threads told to stop as the destructor does (the events accepted are stored), without
  // waiting for them.
  void stop_threads() override;
  bool threads_stopped() const override;

  struct Worker;

private:
  std::vector<RecordedEvent> recorded_;
  std::unique_ptr<Worker> worker_;
};

} // namespace zc
