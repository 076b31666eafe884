#pragma once
// Blocking HTTP(S) POSTs for worker threads, configured like the engine's web requests (peer and
// host verified, http and https only, bounded time and answer size) and abortable from another
// thread at once.
#include "engine/net/transfer_limits.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zc::net {

struct PostOutcome {
  enum class Kind { network_error, answered, aborted };
  Kind kind = Kind::network_error;
  int status = 0;    // for answered
  std::string error; // for network_error; never contains the body sent
  std::string body;  // for answered: the answer's body (within the response limit)
  // For answered: how long the server asked the client to wait (Retry-After), never negative.
  std::optional<std::chrono::seconds> retry_after;

  // No usable answer, for `error`.
  static PostOutcome failed(std::string error) {
    PostOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
  }
  // Ended by Poster::abort().
  static PostOutcome stopped() {
    PostOutcome outcome;
    outcome.kind = Kind::aborted;
    outcome.error = "aborted";
    return outcome;
  }

  // The server took it: an answer with a 2xx status.
  bool accepted() const { return kind == Kind::answered && status >= 200 && status < 300; }
  // "HTTP <status>" for an answer, the error otherwise; for log lines.
  std::string summary() const {
    return kind == Kind::answered ? "HTTP " + std::to_string(status) : error;
  }
};

// A Retry-After value, delay-seconds or an HTTP date, as a wait from `now_unix_s`; a date in the
// past is no wait. Nothing for a value that is neither.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value,
                                                      std::int64_t now_unix_s);

class Poster {
public:
  explicit Poster(const TransferLimits& limits);
  ~Poster();
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  // Header lines are "Name: value".
  PostOutcome post(const std::string& url, const std::vector<std::string>& headers,
                   const std::string& body);
  // Any thread: ends the post in flight at once, and every later one before it starts.
  void abort();

private:
  struct Native; // curl's multi handle (poster.cpp), or the post in flight (poster_fetch.cpp)
  TransferLimits limits_;
  std::unique_ptr<Native> native_;
  std::atomic<bool> aborted_{false};
};

} // namespace zc::net
