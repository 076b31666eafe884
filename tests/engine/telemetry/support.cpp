/*
 * Gives the telemetry tests a scripted HTTP collector on the loopback address, a read-only look
 * into the outbox database, and a spawned helper process. A request enters through handle(), which
 * counts it, may hold it there while hanging is on, then takes the next scripted reply and stores
 * what it received under the same lock. Server threads and the test thread share that state
 * through mutex_, so tests poll the counters with wait_for. A Child is used in order: construct
 * it, read a line that says it is ready, signal it, then wait().
 */
#include "tests/engine/telemetry/support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

extern char** environ;

namespace zc::test {

using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  // The condition is tested before the clock in each round, so it runs at least once even with a
  // zero timeout, and a success during the last sleep still counts.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT", `ahead` from now.
std::string http_date(std::chrono::seconds ahead) {
  const std::time_t at = std::time(nullptr) + ahead.count();
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[64];
  std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

} // namespace

Collector::Collector() {
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    handle(req, res);
  };
  server_.routes().Post("/batch/", handler);
  server_.routes().Post(R"(/api/(\d+)/envelope/)", handler);
}

Collector::~Collector() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a handler between testing its predicate and going to sleep
    // cannot miss the wake-up. Handlers left blocked would otherwise hold up the server's own
    // shutdown.
    closing_ = true;
  }
  released_.notify_all();
}

void Collector::handle(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mutex_);
  ++arrived_;
  // The request is counted before this wait and stored after it, so a held request shows in
  // arrived() but not in count(). Waiting releases the mutex, which lets further requests arrive
  // meanwhile.
  released_.wait(lock, [this] { return !hanging_ || closing_; });
  Reply reply(200);
  if (!replies_.empty()) {
    reply = replies_.front();
    replies_.pop_front();
  }
  // Stored before the response leaves, so count() can rise a moment before the client has read its
  // answer. The time is taken after any hang, at the moment of answering.
  received_.push_back({req.path, req.get_header_value("X-Sentry-Auth"),
                       req.get_header_value("Content-Type"), req.body, reply.status,
                       reply.acknowledges, std::chrono::steady_clock::now()});
  res.status = reply.status;
  if (!reply.retry_after.empty()) res.set_header("Retry-After", reply.retry_after);
  if (reply.retry_at) res.set_header("Retry-After", http_date(*reply.retry_at));
  if (reply.body) {
    res.set_content(*reply.body, reply.body->starts_with("{") ? "application/json" : "text/html");
  } else {
    res.set_content(reply.status < 300 ? R"({"status": 1})" : R"({"error": "no"})",
                    "application/json");
  }
}

void Collector::answer(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces what is left of an earlier script instead of adding to it.
  replies_.assign(replies.begin(), replies.end());
}

void Collector::hang(bool on) {
  {
    std::lock_guard lock(mutex_);
    hanging_ = on;
  }
  released_.notify_all();
}

std::vector<Received> Collector::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t Collector::count() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::size_t Collector::arrived() const {
  std::lock_guard lock(mutex_);
  return arrived_;
}

std::string Collector::url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

std::string Collector::dsn() const {
  return "http://publickey@127.0.0.1:" + std::to_string(server_.port()) + "/42";
}

nlohmann::ordered_json batch_items(const std::string& body) {
  // With exceptions off, a malformed body parses to a discarded value, which is no object and so
  // yields an empty array.
  const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
  return json.is_object() && json.contains("batch") ? json["batch"]
                                                    : nlohmann::ordered_json::array();
}

std::vector<std::string> outbox_names(const std::filesystem::path& data_dir) {
  // An outbox that cannot be read is never taken for an empty one.
  std::vector<std::string> names{"<unreadable outbox>"};
  sqlite3* db = nullptr;
  const auto file = data_dir / "outbox.db";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM events ORDER BY id", -1, &q, nullptr) ==
        SQLITE_OK) {
      std::vector<std::string> read;
      int step = SQLITE_ROW;
      while ((step = sqlite3_step(q)) == SQLITE_ROW)
        read.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
      // A read that stops on a lock or an error leaves the placeholder in place, so a test polling
      // for an empty outbox keeps waiting.
      if (step == SQLITE_DONE) names = std::move(read);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return names;
}

TelemetryConfig test_config(const std::filesystem::path& data_dir, const Collector* collector) {
  TelemetryConfig config;
  config.data_dir = data_dir;
  if (collector) {
    config.analytics_url = collector->url();
    config.crash_report_dsn = collector->dsn();
  }
  config.analytics_key = "phc_test_key";
  config.release = "zorbel-test@1.0.0";
  config.platform = "testos";
  config.connect_timeout = 2s;
  config.total_timeout = 20s;
  config.flush_interval = 0ms;
  config.retry_initial = 40ms;
  config.retry_max = 400ms;
  return config;
}

Child::Child(const std::vector<std::string>& args, const std::filesystem::path& stderr_file) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made onto descriptor 1 loses the
  // flag and stays open there.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> all{ZC_TELEMETRY_CHILD};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  // These pointers reach into the strings of `all`, which must not change until the spawn has
  // returned.
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end gone, the child's exit shows up as end of file in read_line.
  close(pipe_fds[1]);
  out_ = pipe_fds[0];
}

Child::~Child() {
  // A child already reaped is skipped, because its process id may belong to another process by
  // now.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::string Child::read_line(std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, 10) <= 0) continue;
    char c = 0;
    // One byte at a time, so nothing beyond the newline is consumed and the next call starts at
    // the next line. End of file or a timeout gives "", dropping a partial line.
    if (read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

void Child::kill_now() { send(SIGKILL); }

void Child::send(int signal) {
  // The guard matters after a failed spawn: kill() with -1 would signal every process it may
  // reach.
  if (pid_ > 0) ::kill(pid_, signal);
}

ChildExit Child::wait() {
  ChildExit exit;
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return exit;
  reaped_ = true;
  // A child killed by SIGKILL gives signaled true, signal 9 and code -1; one that returns 2 gives
  // signaled false, signal 0 and code 2.
  exit.signaled = WIFSIGNALED(status);
  exit.signal = exit.signaled ? WTERMSIG(status) : 0;
  exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit;
}

} // namespace zc::test
