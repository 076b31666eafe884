#pragma once
// Blocking HTTP(S) POSTs for the sender thread, configured like the engine's web requests (peer and
// host verified, http and https only, bounded time and answer size) and abortable from another
// thread at once.
#include "engine/net/transfer_limits.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

typedef void CURLM; // NOLINT: as curl.h declares it

namespace zc::telemetry {

struct PostOutcome {
  enum Kind { network_error, answered, aborted } kind = network_error;
  int status = 0;    // for answered
  std::string error; // for network_error; never contains the body sent

  // The server took it: an answer with a 2xx status.
  bool accepted() const { return kind == answered && status >= 200 && status < 300; }
  // "HTTP <status>" for an answer, the error otherwise; for log lines.
  std::string summary() const {
    return kind == answered ? "HTTP " + std::to_string(status) : error;
  }
};

class Poster {
public:
  explicit Poster(const net::TransferLimits& limits);
  ~Poster();
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  // Header lines are "Name: value".
  PostOutcome post(const std::string& url, const std::vector<std::string>& headers,
                   const std::string& body);
  // Any thread: ends the post in flight at once, and every later one before it starts.
  void abort();

private:
  net::TransferLimits limits_;
  CURLM* multi_ = nullptr;
  std::atomic<bool> aborted_{false};
};

} // namespace zc::telemetry
