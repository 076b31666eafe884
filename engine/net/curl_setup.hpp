#pragma once
// What every HTTP(S) transfer of the engine sets on its curl handle, in one place: peer and host
// always verified (against the given CA file alone when there is one), http and https only,
// timeouts that always end a hung transfer, the response-size limit, no signals, and a quick exit
// so an aborted DNS lookup never waits for its thread.
#include <chrono>
#include <cstddef>
#include <string>

typedef void CURL; // NOLINT: as curl.h declares it

namespace zc::net {

struct TransferLimits {
  // Below 1 ms counts as 1 ms: curl would read 0 as "no limit".
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  // A larger body (after content decoding) aborts the transfer.
  std::size_t max_response_bytes = std::size_t{8} * 1024 * 1024;
  // Certificate bundle (PEM) to trust instead of the system's.
  std::string ca_file;
  // Empty: curl's own.
  std::string user_agent;
};

// Sets the common options; `error_buffer` (CURL_ERROR_SIZE bytes) receives curl's error text.
// False when curl refused one of them.
bool set_http_options(CURL* easy, const TransferLimits& limits, char* error_buffer);

// Peer and host verification against `ca_file` alone, or the system's store when it is empty; for
// transfers of other protocols (mail) too.
bool set_tls_trust(CURL* easy, const std::string& ca_file);

} // namespace zc::net
