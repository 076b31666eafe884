#pragma once
// What the telemetry tests share: a loopback collector that answers as told and keeps every
// request, a look into the outbox file, and child processes.
#include "engine/telemetry/telemetry.hpp"
#include "tests/support/http_server.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zc::test {

// Calls `ready` every millisecond until it holds or `timeout` passes.
bool wait_for(const std::function<bool()>& ready,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct Received {
  std::string path;
  std::string auth; // X-Sentry-Auth
  std::string content_type;
  std::string body;
  int answered = 0;
  bool acknowledged = false; // the answer was the service's own acknowledgement
  std::chrono::steady_clock::time_point at;
};

// One answer of the collector. From a status alone: the service's own body for it.
struct Reply {
  Reply(int code) : status(code), acknowledges(code == 200) {} // NOLINT: as a status
  Reply(int code, std::string text, bool acknowledgement)
      : status(code), body(std::move(text)), acknowledges(acknowledgement) {}
  Reply& retrying_after(std::string value) {
    retry_after = std::move(value);
    return *this;
  }
  // Retry-After as the HTTP date this far ahead of the moment of answering.
  Reply& retrying_at(std::chrono::seconds ahead) {
    retry_at = ahead;
    return *this;
  }

  int status;
  std::optional<std::string> body;
  bool acknowledges;
  std::string retry_after; // a Retry-After header's value, when not empty
  std::optional<std::chrono::seconds> retry_at;
};

// PostHog's /batch/ and Sentry's /api/<project>/envelope/ on 127.0.0.1.
class Collector {
public:
  Collector();
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // The next requests get these answers, in order; later ones 200.
  void answer(std::vector<Reply> replies);
  // Requests wait unanswered until hang(false) (or the collector goes).
  void hang(bool on);

  std::vector<Received> received() const;
  // Requests answered so far; arrived() counts those still waiting too.
  std::size_t count() const;
  std::size_t arrived() const;
  std::string url() const;
  std::string dsn() const; // public key "publickey", project 42

private:
  void handle(const httplib::Request& req, httplib::Response& res);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool hanging_ = false;
  bool closing_ = false;
  std::size_t arrived_ = 0;
  std::deque<Reply> replies_;
  std::vector<Received> received_;
  // Last, so it stops (and lets go of the handlers) before the state they use goes.
  TestServer server_;
};

// The events of a /batch/ body, keys in the order sent.
nlohmann::ordered_json batch_items(const std::string& body);

// Straight from the outbox file: event names, oldest first.
std::vector<std::string> outbox_names(const std::filesystem::path& data_dir);

// A service configuration for tests: quick retries, no waiting for a full batch.
TelemetryConfig test_config(const std::filesystem::path& data_dir, const Collector* collector);

struct ChildExit {
  bool signaled = false;
  int signal = 0;
  int code = 0;
};

class Child {
public:
  // Runs the test helper with `args`; its stderr goes to `stderr_file`.
  Child(const std::vector<std::string>& args, const std::filesystem::path& stderr_file);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its standard output, or "" after `timeout`.
  std::string read_line(std::chrono::milliseconds timeout);
  void kill_now();
  void send(int signal);
  ChildExit wait();

private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

} // namespace zc::test
