// Telemetry costs the main thread one record() per event and the background the upload:
//  - record(): each call timed on its own, median and p99, against one frame at 300 fps; and how
//    long until the writer has the event in the outbox, against the same frame;
//  - a full outbox (10,000 events) uploaded in batches of 50 to a loopback collector, in events a
//    second, against the same request bodies posted by a bare libcurl loop to the same server;
//  - turning a crash report into a Sentry event at the next start (frames symbolised from the
//    modules' ELF symbol tables), with every module read afresh and with them read once.
#include "engine/telemetry/telemetry.hpp"
#include "bench/measure.hpp"
#include "engine/net/curl_setup.hpp"
#include "engine/telemetry/crash_report.hpp"

#include <curl/curl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kFrameAt300FpsNs = 1e9 / 300;

double ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Counts the events of every /batch/ it accepts.
class Collector {
public:
  Collector() {
    server_.Post("/batch/", [this](const httplib::Request& req, httplib::Response& res) {
      std::size_t n = 0;
      for (auto at = req.body.find("\"uuid\""); at != std::string::npos;
           at = req.body.find("\"uuid\"", at + 1))
        ++n;
      events += n;
      res.set_content(R"({"status": 1})", "application/json");
    });
    // Else the answer's body waits for the client's delayed ACK of its headers (Nagle).
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Collector() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<std::size_t> events{0};

private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

zc::TelemetryConfig config(const std::filesystem::path& dir, const Collector* collector) {
  zc::TelemetryConfig c;
  c.data_dir = dir;
  if (collector) c.analytics_url = collector->url();
  c.analytics_key = "phc_bench";
  c.release = "bench@1";
  c.platform = "linux";
  c.flush_interval = 0ms;
  return c;
}

const zc::EventParams kParams{{"screen", "main"}, {"item", "sound_12"}};

void bench_record(int calls) {
  zc::bench::TempFolder folder;
  zc::Telemetry telemetry(config(folder.path, nullptr));
  // More events than the outbox keeps: its one warning is expected here.
  telemetry.set_log_level(zc::log::Level::error);
  std::vector<double> each;
  each.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const auto began = Clock::now();
    telemetry.record("gallery_item_chosen", kParams);
    each.push_back(ns(Clock::now() - began));
    // A tap rate well above a person's, still leaving the writer room between events.
    if (i % 64 == 63) std::this_thread::sleep_for(200us);
  }
  const double median = zc::bench::percentile(each, 0.5);
  std::printf("%-52s %10.1f ns/event   x%.5f of one frame at 300 fps (%.0f ns)\n",
              "record(), median", median, median / kFrameAt300FpsNs, kFrameAt300FpsNs);
  std::printf("%-52s %10.1f ns/event   x%.5f of one frame\n", "record(), p99",
              zc::bench::percentile(each, 0.99),
              zc::bench::percentile(each, 0.99) / kFrameAt300FpsNs);

  // Each commit alternates with a bare 4 KiB write + fsync in the same folder, so both see the
  // disk in the same mood: that fsync is the floor of a durable commit.
  std::vector<double> durable;
  std::vector<double> synced;
  const auto probe = folder.path / "fsync-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'x');
  for (int i = 0; i < std::max(20, calls / 100); ++i) {
    const auto before = telemetry.stored_count();
    auto began = Clock::now();
    telemetry.record("gallery_item_chosen", kParams);
    while (telemetry.stored_count() == before) std::this_thread::yield();
    durable.push_back(ns(Clock::now() - began));
    began = Clock::now();
    if (pwrite(fd, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size()) &&
        fsync(fd) == 0)
      synced.push_back(ns(Clock::now() - began));
  }
  close(fd);
  const double durable_median = zc::bench::percentile(durable, 0.5);
  std::printf("%-52s %10.1f ns/event   x%.3f of one frame\n",
              "record() to committed in the outbox, median", durable_median,
              durable_median / kFrameAt300FpsNs);
  if (!synced.empty()) {
    const double fsync_median = zc::bench::percentile(synced, 0.5);
    std::printf("%-52s %10.1f ns/write   x%.3f of one frame; the commit is x%.2f of it\n",
                "  the disk alone: 4 KiB write + fsync, median", fsync_median,
                fsync_median / kFrameAt300FpsNs, durable_median / fsync_median);
  }
}

// The bodies the service would send, posted by one reused libcurl handle.
double baseline_events_per_second(const Collector& collector, int events) {
  std::string item =
      R"({"event":"gallery_item_chosen","distinct_id":"0b8e6a52-4a0e-4d2c-9d7c-)"
      R"(0f4f3c9a1b2e","uuid":"018f0c1e-7a3b-7c44-9a55-0d1e2f3a4b5c","timestamp":)"
      R"("2024-05-22T17:09:29.220Z","properties":{"screen":"main","item":"sound_12",)"
      R"("$process_person_profile":false,"$lib":"zc.telemetry","$app_version":)"
      R"("bench@1","$os":"linux"}})";
  std::string body = R"({"api_key":"phc_bench","batch":[)";
  for (int i = 0; i < 50; ++i) body += (i ? "," : "") + item;
  body += R"(],"sent_at":"2024-05-22T17:09:30.000Z"})";
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  const std::string url = collector.url() + "/batch/";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION,
      +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  const auto began = Clock::now();
  for (int sent = 0; sent < events; sent += 50) curl_easy_perform(easy);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return events / seconds;
}

double upload_events_per_second(Collector& collector, int events) {
  zc::bench::TempFolder folder;
  {
    zc::Telemetry fill(config(folder.path, nullptr));
    for (int i = 0; i < events; ++i) fill.record("gallery_item_chosen", kParams);
  }
  collector.events = 0;
  const auto began = Clock::now();
  zc::Telemetry telemetry(config(folder.path, &collector));
  while (collector.events < static_cast<std::size_t>(events)) std::this_thread::sleep_for(100us);
  return events / std::chrono::duration<double>(Clock::now() - began).count();
}

// A report of this very process, as the signal handler would have written it.
[[gnu::noinline]] zc::telemetry::CrashReport report_of_this_process() {
  zc::telemetry::CrashReport report;
  report.signal = 11;
  report.signal_name = "SIGSEGV";
  void* frames[64];
  const int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i)
    report.frames.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  report.pc = report.frames.front();
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << "zc-crash 1\nsignal 11 SIGSEGV\nmaps\n" << maps.rdbuf() << "end\n";
  const auto parsed = zc::telemetry::parse_crash_report(text.str());
  if (parsed) report.maps = parsed->maps;
  report.exe = std::filesystem::read_symlink("/proc/self/exe").string();
  return report;
}

void bench_symbolise(const zc::bench::Settings& settings) {
  const auto report = report_of_this_process();
  std::size_t named = 0;
  const double cold = zc::bench::ns_per_call(settings, [&] {
    zc::telemetry::Symbolizer symbolizer;
    const auto event = zc::telemetry::sentry_event(report, "0", symbolizer);
    named = 0;
    for (const auto& frame : event["exception"]["values"][0]["stacktrace"]["frames"])
      named += frame.contains("function");
  });
  zc::telemetry::Symbolizer cached;
  (void)zc::telemetry::sentry_event(report, "0", cached);
  const double warm = zc::bench::ns_per_call(
      settings, [&] { (void)zc::telemetry::sentry_event(report, "0", cached); });
  std::printf("crash report to Sentry event (%zu frames, %zu named, %zu mapped regions)\n",
              report.frames.size(), named, report.maps.size());
  zc::bench::report("  modules' symbol tables read afresh", cold, warm, "report");
  std::printf("  = x%.2f of one frame at 300 fps, once per report at the next start, off the main "
              "thread\n",
              cold / kFrameAt300FpsNs);
}

} // namespace

int main(int argc, char** argv) {
  const auto settings = zc::bench::settings_from_args(argc, argv);
  const bool quick = settings.batches < 7;
  zc::log::init();
  signal(SIGPIPE, SIG_IGN);
  setenv("no_proxy", "127.0.0.1", 1);
  zc::net::initialise_curl();

  bench_record(quick ? 2'000 : 50'000);

  bench_symbolise(settings);

  const int events = quick ? 1'000 : 10'000;
  Collector collector;
  const double baseline = baseline_events_per_second(collector, events);
  const double uploaded = upload_events_per_second(collector, events);
  std::printf("upload %d queued events in batches of 50           %10.0f events/s   x%.2f of "
              "baseline (%.0f events/s, bare libcurl posts)\n",
              events, uploaded, uploaded / baseline, baseline);
  return 0;
}
