#pragma once
// The bounds and the trust every transfer of the engine runs under: web requests, telemetry posts
// and mail. Each client's settings are these limits plus their own; the deployment settings hold
// them too.
#include <chrono>
#include <cstddef>
#include <string>

namespace zc {
template <class T> class Describer;
} // namespace zc

namespace zc::net {

struct TransferLimits {
  // Declared, so no aggregate: GCC 12 at -O3 calls an aggregate's strings uninitialised when a
  // record holding it is built from {} (a false -Wmaybe-uninitialized).
  TransferLimits() = default;

  // HTTP(S) counts a timeout below 1 ms as 1 ms (there is no way to wait forever); mail takes a
  // non-positive one as its default.
  std::chrono::milliseconds connect_timeout{10'000};
  // The whole transfer, redirects included: a server that stops answering becomes a failure.
  std::chrono::milliseconds total_timeout{30'000};
  // HTTP(S): a larger answer body (after content decoding) aborts the transfer.
  std::size_t max_response_bytes = std::size_t{8} * 1024 * 1024;
  // Certificate bundle (PEM) to trust instead of the system's. Peer and host are always verified.
  std::string ca_file;
  // HTTP(S); empty: curl's own.
  std::string user_agent = "ZorbelClicker/0.1";

  bool operator==(const TransferLimits&) const = default;

  // The keys a settings file may set (connectTimeoutMs, totalTimeoutMs, maxResponseBytes); the CA
  // file and the user agent are not among them.
  static void describe(Describer<TransferLimits>& d);
};

} // namespace zc::net
