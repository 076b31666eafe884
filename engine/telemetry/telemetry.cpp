#include "engine/telemetry/telemetry.hpp"

#include "engine/net/url.hpp"

#include "engine/net/poster.hpp"
#include "engine/storage/durability.hpp"
#include "engine/telemetry/analytics_uploader.hpp"
#include "engine/telemetry/crash_handler.hpp"
#include "engine/telemetry/crash_report.hpp"
#include "engine/telemetry/crash_uploader.hpp"
#include "engine/telemetry/detail.hpp"
#include "engine/telemetry/install_id.hpp"
#include "engine/telemetry/outbox.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zc {
namespace {

using namespace telemetry;
using Clock = std::chrono::steady_clock;

struct PendingEvent {
  std::string uuid;
  std::string name;
  EventParams params;
  std::int64_t timestamp_ms;
};

bool valid_collector_url(const std::string& text) {
  const auto url = net::split_url(text);
  return url && (url->scheme == "http" || url->scheme == "https");
}

// Every commit is durable already; where this thread cannot close the connection it stays open.
void close_on_this_thread(std::unique_ptr<Outbox> outbox) {
  if (!storage::threads_close_connections()) (void)outbox.release();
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

} // namespace

const char* to_string(TelemetryCheck check) {
  switch (check) {
  case TelemetryCheck::available:
    return "Available";
  case TelemetryCheck::disabled:
    return "Disabled";
  case TelemetryCheck::data_folder_unwritable:
    return "DataFolderUnwritable";
  case TelemetryCheck::outbox_unavailable:
    return "OutboxUnavailable";
  case TelemetryCheck::malformed_analytics_url:
    return "MalformedAnalyticsUrl";
  case TelemetryCheck::missing_analytics_key:
    return "MissingAnalyticsKey";
  case TelemetryCheck::malformed_crash_report_dsn:
    return "MalformedCrashReportDsn";
  }
  return "?";
}

// The writer and sender threads and what they share. The writer keeps the outbox and the crash
// collection; the sender runs the crash-report upload, then the analytics upload, whose protocols
// are CrashUploader's and AnalyticsUploader's.
struct Telemetry::Worker {
  explicit Worker(TelemetryConfig settings) : config(std::move(settings)), poster(config) {
    report_dir = config.data_dir / "crash";
    armed_name = std::string(kArmedPrefix) + std::to_string(getpid()) + "-" +
                 uuid_v4(main_random).substr(0, 8) + ".tmp";
  }

  void start() {
    writer_done = false;
    sender_done = false;
    writer = std::thread([this] {
      run_writer();
      writer_done = true;
    });
    sender = std::thread([this] {
      run_sender();
      sender_done = true;
    });
  }

  // The sender stops first, then the writer, which stores what is still pending.
  void stop() {
    tell_sender_to_stop();
    if (sender.joinable()) sender.join();
    tell_writer_to_stop();
    if (writer.joinable()) writer.join();
    for (std::thread& thread : side_threads) thread.join();
  }

  // stop() without waiting: true once every thread has finished, so stop() then waits for
  // nothing. Called again until then.
  bool stopped_without_waiting() {
    tell_sender_to_stop();
    if (!sender_done) return false;
    tell_writer_to_stop();
    return writer_done && side_threads_running == 0;
  }

  void tell_sender_to_stop() {
    {
      std::lock_guard lock(mutex);
      if (sender_stopping) return;
      sender_stopping = true;
    }
    wake_sender.notify_all();
    poster.abort();
  }

  void tell_writer_to_stop() {
    {
      std::lock_guard lock(mutex);
      writer_stopping = true;
    }
    wake_writer.notify_all();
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
    close_on_this_thread(std::move(outbox));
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
    std::string id = load_install_id(config.data_dir, writer_random, log);
    {
      std::lock_guard lock(mutex);
      install_id = std::move(id);
      outbox_ok = outbox != nullptr;
      ready = true;
    }
    wake_sender.notify_all();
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
                                 new_event_id(writer_random)};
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
      return TelemetryCheck::malformed_analytics_url;
    if (!config.analytics_url.empty() && config.analytics_key.empty())
      return TelemetryCheck::missing_analytics_key;
    if (!config.crash_report_dsn.empty() && !parse_dsn(config.crash_report_dsn))
      return TelemetryCheck::malformed_crash_report_dsn;
    if (config.data_dir.empty() || !folder_writable(config.data_dir) ||
        !folder_writable(report_dir))
      return TelemetryCheck::data_folder_unwritable;
    if (!outbox || !outbox->count()) return TelemetryCheck::outbox_unavailable;
    return TelemetryCheck::available;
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
    CrashUploader(config, report_dir, armed_name, poster, log).upload([this] {
      return stopping_sender();
    });
    // Without a key every batch would be refused: the events wait for a deployment that has one.
    if (config.analytics_url.empty() || config.analytics_key.empty() || !outbox_ok) return;
    auto reader = Outbox::attach(config.data_dir / "outbox.db");
    if (!reader) {
      log.error("telemetry: cannot read the outbox: {}", reader.error());
      return;
    }
    // Another process's sender sends this one's events too; this one takes over when it ends.
    for (int tries = 0; !(*reader)->take_sending(); ++tries) {
      if (tries == 0) log.info("telemetry: another process sends the outbox's events");
      std::unique_lock lock(mutex);
      if (wake_sender.wait_for(lock, Outbox::kTakeOverInterval,
                               [this] { return sender_stopping; })) {
        lock.unlock();
        close_on_this_thread(std::move(*reader));
        return;
      }
    }
    send_events(**reader);
    close_on_this_thread(std::move(*reader));
  }

  // Until stopped; a wait ends early when the writer stores new events.
  void send_events(Outbox& reader) {
    AnalyticsUploader uploader(config, install_id, poster, log);
    while (true) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        if (sender_stopping) return;
        seen = generation;
      }
      const AnalyticsUploader::Next next = uploader.upload_next(reader);
      if (next.kind == AnalyticsUploader::Next::Kind::stop) return;
      if (next.kind == AnalyticsUploader::Next::Kind::at && !sender_wait_until(next.time, seen))
        return;
    }
  }

  TelemetryConfig config;
  ServiceLog log;
  std::filesystem::path report_dir;
  std::string armed_name;
  Random main_random;
  Random writer_random;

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
  // Not started counts as finished.
  std::atomic<bool> writer_done{true};
  std::atomic<bool> sender_done{true};
  std::atomic<int> side_threads_running{0};
  std::atomic<bool> crash_active{false};
  bool stack_prepared = false; // main thread

  // Writer thread only.
  std::unique_ptr<Outbox> outbox;
  bool armed = false;
  bool warned_full = false;
  bool warned_unavailable = false;

  net::Poster poster; // sender thread; abort() from any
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

void Telemetry::stop_threads() { worker_->stopped_without_waiting(); }

bool Telemetry::threads_stopped() const { return worker_->stopped_without_waiting(); }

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
    ++w.side_threads_running;
    w.side_threads.emplace_back([&w, done = std::move(done)] {
      done(TelemetryCheck::disabled);
      --w.side_threads_running;
    });
    return;
  }
  w.post_job([&w, done = std::move(done)] { done(w.check()); });
}

} // namespace zc
