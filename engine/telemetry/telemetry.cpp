#include "engine/telemetry/telemetry.hpp"

#include "engine/storage/whole_file.hpp"
#include "engine/telemetry/crash_handler.hpp"
#include "engine/telemetry/crash_report.hpp"
#include "engine/telemetry/detail.hpp"
#include "engine/telemetry/outbox.hpp"
#include "engine/telemetry/poster.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace zc {
namespace {

using namespace telemetry;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchSize = 50;
// Reports kept without a server to send them to; the oldest go first.
constexpr std::size_t kMaxReports = 16;
constexpr const char* kLibrary = "zc.telemetry";

struct PendingEvent {
  std::string uuid;
  std::string name;
  EventParams params;
  std::int64_t timestamp_ms;
};

bool valid_collector_url(const std::string& text) {
  CURLU* url = curl_url();
  if (!url) return false;
  bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
       curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && host[0] &&
       (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(url);
  return ok;
}

bool folder_writable(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto probe = dir / (".probe-" + std::to_string(getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool looks_like_uuid(const std::string& text) {
  return text.size() == 36 && std::all_of(text.begin(), text.end(), [](char c) {
           return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_transient(int status) { return status >= 500 || status == 408 || status == 429; }

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_string(const std::string& text) { return json_text(text); }

} // namespace

const char* to_string(TelemetryCheck check) {
  switch (check) {
  case TelemetryCheck::Available:
    return "Available";
  case TelemetryCheck::Disabled:
    return "Disabled";
  case TelemetryCheck::DataFolderUnwritable:
    return "DataFolderUnwritable";
  case TelemetryCheck::OutboxUnavailable:
    return "OutboxUnavailable";
  case TelemetryCheck::MalformedAnalyticsUrl:
    return "MalformedAnalyticsUrl";
  case TelemetryCheck::MalformedCrashReportDsn:
    return "MalformedCrashReportDsn";
  }
  return "?";
}

struct Telemetry::Worker {
  explicit Worker(TelemetryConfig settings)
      : config(std::move(settings)),
        poster(net::TransferLimits{config.connect_timeout, config.total_timeout,
                                   config.max_response_bytes, config.ca_file, config.user_agent}) {
    report_dir = config.data_dir / "crash";
    armed_name = std::string(kArmedPrefix) + std::to_string(getpid()) + "-" +
                 uuid_v4(main_random).substr(0, 8) + ".tmp";
  }

  void start() {
    writer = std::thread([this] { run_writer(); });
    sender = std::thread([this] { run_sender(); });
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      sender_stopping = true;
    }
    wake_sender.notify_all();
    poster.abort();
    if (sender.joinable()) sender.join();
    {
      std::lock_guard lock(mutex);
      writer_stopping = true;
    }
    wake_writer.notify_all();
    if (writer.joinable()) writer.join();
    for (std::thread& thread : side_threads) thread.join();
  }

  // ---- main thread

  void enqueue(PendingEvent event) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(event));
    }
    wake_writer.notify_one();
  }

  void post_job(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake_writer.notify_one();
  }

  // ---- writer thread

  void run_writer() {
    set_up();
    while (true) {
      std::vector<PendingEvent> events;
      std::deque<std::function<void()>> work;
      bool stop = false;
      {
        std::unique_lock lock(mutex);
        wake_writer.wait(lock,
                         [this] { return writer_stopping || !pending.empty() || !jobs.empty(); });
        events.swap(pending);
        work.swap(jobs);
        stop = writer_stopping && events.empty() && work.empty();
      }
      if (stop) break;
      if (!events.empty()) store(events);
      for (auto& job : work) job();
    }
    if (armed) uninstall_crash_handlers();
    crash_active = false;
    outbox.reset();
  }

  void set_up() {
    std::error_code ec;
    if (config.data_dir.empty()) {
      log.error("telemetry: no data folder is set; events are not kept");
    } else {
      std::filesystem::create_directories(report_dir, ec);
      if (auto opened = Outbox::create(config.data_dir / "outbox.db", log)) {
        outbox = std::move(opened).value();
      } else {
        log.error("telemetry: outbox {} is unavailable: {}; events are not kept",
                  (config.data_dir / "outbox.db").string(), opened.error());
      }
    }
    std::string id = load_install_id();
    {
      std::lock_guard lock(mutex);
      install_id = std::move(id);
      outbox_ok = outbox != nullptr;
      ready = true;
    }
    wake_sender.notify_all();
  }

  std::string load_install_id() {
    if (config.data_dir.empty()) return uuid_v4(writer_random);
    const auto file = config.data_dir / "install_id";
    std::string id = read_text(file);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
      id.pop_back();
    if (looks_like_uuid(id)) return id;
    id = uuid_v4(writer_random);
    // Of processes starting on one folder at once, all take the id written first.
    auto kept = write_whole_file(file, id + "\n", [](const std::string& text) {
      return text.size() == 37 && text.back() == '\n' && looks_like_uuid(text.substr(0, 36));
    });
    if (!kept) {
      log.warning("telemetry: {}; the install id lasts for this run only", kept.error());
      return id;
    }
    return kept->substr(0, 36);
  }

  void store(std::vector<PendingEvent>& events) {
    if (!outbox) {
      if (!warned_unavailable) log.error("telemetry: no outbox; {} events dropped", events.size());
      warned_unavailable = true;
      return;
    }
    std::vector<StoredEvent> rows;
    rows.reserve(events.size());
    for (PendingEvent& event : events) {
      nlohmann::ordered_json params = nlohmann::ordered_json::object();
      for (auto& [key, value] : event.params) params[key] = std::move(value);
      rows.push_back(
          {0, std::move(event.uuid), std::move(event.name), json_text(params), event.timestamp_ms});
    }
    auto dropped = outbox->append(rows);
    if (!dropped) {
      log.error("telemetry: cannot store {} events: {}", rows.size(), dropped.error());
      return;
    }
    if (*dropped > 0 && !warned_full) {
      log.warning("telemetry: outbox full ({} events); dropping the oldest", Outbox::kCapacity);
      warned_full = true;
    }
    stored += rows.size();
    {
      std::lock_guard lock(mutex);
      ++generation;
    }
    wake_sender.notify_all();
  }

  void arm(bool on) {
    if (on && !armed) {
      if (config.data_dir.empty()) {
        log.error("telemetry: crash collection not switched on: no data folder is set");
        return;
      }
      CrashCollection collection{report_dir, armed_name, config.release, config.platform,
                                 event_id(writer_random)};
      if (auto installed = install_crash_handlers(collection); !installed) {
        log.error("telemetry: crash collection not switched on: {}", installed.error());
        return;
      }
      armed = true;
      crash_active = true;
    } else if (!on && armed) {
      uninstall_crash_handlers();
      armed = false;
      crash_active = false;
    }
  }

  TelemetryCheck check() {
    if (!config.analytics_url.empty() && !valid_collector_url(config.analytics_url))
      return TelemetryCheck::MalformedAnalyticsUrl;
    if (!config.crash_report_dsn.empty() && !parse_dsn(config.crash_report_dsn))
      return TelemetryCheck::MalformedCrashReportDsn;
    if (config.data_dir.empty() || !folder_writable(config.data_dir) ||
        !folder_writable(report_dir))
      return TelemetryCheck::DataFolderUnwritable;
    if (!outbox || !outbox->count()) return TelemetryCheck::OutboxUnavailable;
    return TelemetryCheck::Available;
  }

  // ---- sender thread

  bool sender_wait_until(Clock::time_point deadline, std::uint64_t seen_generation) {
    std::unique_lock lock(mutex);
    wake_sender.wait_until(lock, deadline,
                           [&] { return sender_stopping || generation != seen_generation; });
    return !sender_stopping;
  }

  bool stopping_sender() {
    std::lock_guard lock(mutex);
    return sender_stopping;
  }

  void run_sender() {
    {
      std::unique_lock lock(mutex);
      wake_sender.wait(lock, [this] { return ready || sender_stopping; });
      if (sender_stopping) return;
    }
    send_crash_reports();
    if (config.analytics_url.empty() || !outbox_ok) return;
    auto reader = Outbox::attach(config.data_dir / "outbox.db");
    if (!reader) {
      log.error("telemetry: cannot read the outbox: {}", reader.error());
      return;
    }
    // Another process's sender sends this one's events too; this one takes over when it ends.
    for (int tries = 0; !(*reader)->take_sending(); ++tries) {
      if (tries == 0) log.info("telemetry: another process sends the outbox's events");
      std::unique_lock lock(mutex);
      if (wake_sender.wait_for(lock, Outbox::kTakeOverInterval, [this] { return sender_stopping; }))
        return;
    }
    send_events(**reader);
  }

  void send_events(Outbox& reader) {
    std::string base = config.analytics_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = base + "/batch/";
    int failures = 0;
    while (true) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        if (sender_stopping) return;
        seen = generation;
      }
      auto batch = reader.oldest(kBatchSize);
      if (!batch) {
        log.error("telemetry: cannot read the outbox: {}", batch.error());
        if (!sender_wait_until(Clock::now() + backoff(failures++), seen)) return;
        continue;
      }
      if (batch->empty()) {
        if (!sender_wait_until(Clock::time_point::max(), seen)) return;
        continue;
      }
      // A small batch waits for company, unless its oldest event has waited long enough.
      const auto age = std::chrono::milliseconds(unix_ms_now() - batch->front().timestamp_ms);
      if (batch->size() < kBatchSize && age < config.flush_interval) {
        // An event stamped in the future (the clock was set back) waits one interval, no more.
        const auto wait = std::min(config.flush_interval, config.flush_interval - age);
        if (!sender_wait_until(Clock::now() + wait, seen)) return;
        continue;
      }
      const PostOutcome outcome =
          poster.post(url, {"Content-Type: application/json"}, batch_body(*batch));
      if (outcome.kind == PostOutcome::aborted) return;
      const std::int64_t first = batch->front().id;
      const std::int64_t last = batch->back().id;
      if (outcome.kind == PostOutcome::answered && outcome.status >= 200 && outcome.status < 300) {
        failures = 0;
        if (auto removed = reader.remove(first, last); !removed)
          log.error("telemetry: cannot remove sent events: {}", removed.error());
        continue;
      }
      if (outcome.kind == PostOutcome::answered && outcome.status >= 400 &&
          !is_transient(outcome.status)) {
        failures = 0;
        log.warning("telemetry: the collector refused {} events (HTTP {}); dropped them",
                    batch->size(), outcome.status);
        if (auto removed = reader.remove(first, last); !removed)
          log.error("telemetry: cannot remove refused events: {}", removed.error());
        continue;
      }
      const auto delay = backoff(failures++);
      log.info("telemetry: upload failed ({}); retrying in {} ms",
               outcome.kind == PostOutcome::answered ? "HTTP " + std::to_string(outcome.status)
                                                     : outcome.error,
               delay.count());
      if (!sender_wait_until(Clock::now() + delay, seen)) return;
    }
  }

  // Exponential, capped, with jitter over the upper half so clients that failed together spread.
  std::chrono::milliseconds backoff(int failures) {
    const auto initial = std::max<std::int64_t>(1, config.retry_initial.count());
    const auto cap = std::max<std::int64_t>(initial, config.retry_max.count());
    std::int64_t delay = initial;
    for (int i = 0; i < failures && delay < cap; ++i) delay *= 2;
    delay = std::min(delay, cap);
    return std::chrono::milliseconds(sender_random.between(delay / 2, delay));
  }

  // Built as text: the stored parameters are already a JSON object, and this runs per batch.
  std::string batch_body(const std::vector<StoredEvent>& batch) {
    // Anonymous events: no person profile behind the install id. Ours come last, so they win.
    std::string ours = R"("$process_person_profile":false,"$lib":")" + std::string(kLibrary) + '"';
    if (!config.release.empty()) ours += R"(,"$app_version":)" + json_string(config.release);
    if (!config.platform.empty()) ours += R"(,"$os":)" + json_string(config.platform);
    const std::string distinct_id = json_string(install_id);
    std::string body = R"({"api_key":)" + json_string(config.analytics_key) + R"(,"batch":[)";
    for (const StoredEvent& event : batch) {
      if (&event != &batch.front()) body += ',';
      body += R"({"event":)";
      body += json_string(event.name);
      body += R"(,"distinct_id":)";
      body += distinct_id;
      body += R"(,"uuid":")";
      body += event.uuid;
      body += R"(","timestamp":")";
      body += iso8601_utc(event.timestamp_ms);
      body += R"(","properties":{)";
      const std::string& params = event.params;
      if (params.size() > 2 && params.front() == '{' && params.back() == '}') {
        body.append(params, 1, params.size() - 2);
        body += ',';
      }
      body += ours;
      body += "}}";
    }
    body += R"(],"sent_at":")" + iso8601_utc(unix_ms_now()) + "\"}";
    return body;
  }

  static std::string event_id(Random& random) {
    std::string id = uuid_v4(random);
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
  }

  // Reports that earlier runs left: sent once each start while a server is configured.
  void send_crash_reports() {
    if (config.data_dir.empty()) return;
    std::error_code ec;
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(report_dir, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(kReportExtension)) {
        reports.push_back(entry.path());
      } else if (name.starts_with(kArmedPrefix) && name != armed_name) {
        settle_armed_file(entry.path(), name);
      }
    }
    std::sort(reports.begin(), reports.end());
    if (reports.size() > kMaxReports) {
      log.warning("telemetry: {} crash reports waiting; deleting the oldest {}", reports.size(),
                  reports.size() - kMaxReports);
      for (std::size_t i = 0; i + kMaxReports < reports.size(); ++i)
        std::filesystem::remove(reports[i], ec);
      reports.erase(reports.begin(), reports.end() - kMaxReports);
    }
    if (reports.empty() || config.crash_report_dsn.empty()) return;
    const auto dsn = parse_dsn(config.crash_report_dsn);
    if (!dsn) {
      log.error("telemetry: crash report DSN unusable ({}); reports kept", dsn.error());
      return;
    }
    Symbolizer symbolizer;
    for (const auto& path : reports) {
      if (stopping_sender()) return;
      auto report = parse_crash_report(read_text(path));
      if (!report) {
        log.warning("telemetry: {} is not a crash report ({}); deleted it", path.string(),
                    report.error());
        std::filesystem::remove(path, ec);
        continue;
      }
      if (report->event_id.size() != 32) report->event_id = event_id(sender_random);
      const nlohmann::json event = sentry_event(*report, report->event_id, symbolizer);
      const std::string envelope = sentry_envelope(event, report->event_id, config.crash_report_dsn,
                                                   iso8601_utc(unix_ms_now()));
      const PostOutcome outcome =
          poster.post(dsn->envelope_url(),
                      {"Content-Type: application/x-sentry-envelope",
                       "X-Sentry-Auth: " + dsn->auth(std::string(kLibrary) + "/1")},
                      envelope);
      if (outcome.kind == PostOutcome::aborted) return;
      if (outcome.kind == PostOutcome::answered && outcome.status >= 200 && outcome.status < 300) {
        std::filesystem::remove(path, ec);
        log.info("telemetry: sent crash report {} as event {}", path.filename().string(),
                 report->event_id);
        continue;
      }
      // The server is down or refuses: the rest waits for the next start too.
      log.warning("telemetry: crash report {} not sent ({}); kept for the next start",
                  path.filename().string(),
                  outcome.kind == PostOutcome::answered ? "HTTP " + std::to_string(outcome.status)
                                                        : outcome.error);
      return;
    }
  }

  // The open report file of a process that is gone: empty means it never crashed; anything in it
  // is a report its handler did not finish.
  void settle_armed_file(const std::filesystem::path& path, const std::string& name) {
    const std::string rest = name.substr(std::string_view(kArmedPrefix).size());
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    // Alive, or not ours to judge: its owner settles it.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 || ec) {
      std::filesystem::remove(path, ec);
      return;
    }
    auto target = path.parent_path() / (std::to_string(unix_ms_now() / 1000) + "-" +
                                        std::to_string(pid) + kReportExtension);
    std::filesystem::rename(path, target, ec);
  }

  TelemetryConfig config;
  ServiceLog log;
  std::filesystem::path report_dir;
  std::string armed_name;
  Random main_random;
  Random writer_random;
  Random sender_random;

  std::mutex mutex;
  std::condition_variable wake_writer;
  std::condition_variable wake_sender;
  std::vector<PendingEvent> pending;
  std::deque<std::function<void()>> jobs;
  bool writer_stopping = false;
  bool sender_stopping = false;
  bool ready = false;
  bool outbox_ok = false;
  std::uint64_t generation = 0;
  std::string install_id; // set before ready

  std::atomic<std::uint64_t> stored{0};
  std::atomic<bool> crash_active{false};
  bool stack_prepared = false; // main thread

  // Writer thread only.
  std::unique_ptr<Outbox> outbox;
  bool armed = false;
  bool warned_full = false;
  bool warned_unavailable = false;

  Poster poster; // sender thread; abort() from any
  std::thread writer;
  std::thread sender;
  std::vector<std::thread> side_threads;
};

Telemetry::Telemetry(TelemetryConfig config)
    : worker_(std::make_unique<Worker>(std::move(config))) {
  if (worker_->config.enabled) worker_->start();
}

Telemetry::~Telemetry() {
  worker_->stop();
  if (worker_->stack_prepared) release_signal_stack();
}

void Telemetry::record(std::string name, EventParams params) {
  Worker& w = *worker_;
  if (!w.config.enabled) return;
  recorded_.push_back({name, params});
  const std::int64_t now = unix_ms_now();
  w.enqueue({uuid_v7(now, w.main_random), std::move(name), std::move(params), now});
}

std::uint64_t Telemetry::stored_count() const { return worker_->stored.load(); }

void Telemetry::set_log_level(log::Level level) { worker_->log.set_level(level); }

void Telemetry::set_crash_collection(bool on) {
  Worker& w = *worker_;
  if (!w.config.enabled) return;
  if (on && !w.stack_prepared) {
    prepare_signal_stack();
    w.stack_prepared = true;
  }
  w.post_job([&w, on] { w.arm(on); });
}

bool Telemetry::crash_collection_active() const { return worker_->crash_active.load(); }

void Telemetry::check_dependencies(std::function<void(TelemetryCheck)> done) {
  Worker& w = *worker_;
  if (!w.config.enabled) {
    // No writer runs; the answer still comes from off the main thread.
    w.side_threads.emplace_back([done = std::move(done)] { done(TelemetryCheck::Disabled); });
    return;
  }
  w.post_job([&w, done = std::move(done)] { done(w.check()); });
}

} // namespace zc
