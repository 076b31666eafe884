#pragma once
// HTTP(S) GET requests driven by the frame loop: WebClient::poll() advances every transfer without
// waiting, and a WebRequest reports done() once its outcome is known.
//
// Ownership: a WebRequest shares its transfer's state with the client. Destroying a request that is
// still in progress aborts its transfer at once. Destroying the client aborts every transfer still
// in progress; their requests stay valid and report a network error. Either may outlive the other.
// Both must be used from one thread (the one calling poll()); debug builds assert it.
//
// The client logs nothing about a transfer: its outcome and error text are the request's, and the
// caller decides what is worth a line.
//
// Bodies may come gzip- or deflate-coded (the only codings asked for); the client decodes them
// itself, at most `max_decoded_per_poll` bytes a poll over all transfers, so a body that inflates
// a thousandfold never holds up a frame, and the size limits count decoded bytes.
#include "engine/net/transfer_limits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zc::net {

namespace detail {
struct WebTransfer;
class WebCore;
} // namespace detail

struct WebSettings : TransferLimits {
  WebSettings() = default;
  explicit WebSettings(const TransferLimits& limits) : TransferLimits(limits) {}

  // Redirects followed (http and https only); one more is a network error. With 0 none is
  // followed and the 3xx response itself is the result.
  int max_redirects = 5;
  // Decoding of coded bodies per poll, shared by the transfers that have some to decode: about
  // 3 ms of a frame at zlib's pace.
  std::size_t max_decoded_per_poll = std::size_t{512} * 1024;
};

// Bytes that several requests draw from together, so that a set of downloads (a document and the
// pictures it names) stays within one bound however many there are. Each body's bytes, counted
// after decoding, are taken as they arrive (a failed request's too: they were received); a request
// that finds too few left fails as too large. Main thread only, as the client is.
class ByteBudget {
public:
  explicit ByteBudget(std::size_t bytes) : left_(bytes) {}
  std::size_t left() const { return left_; }
  // A request has failed for want of bytes.
  bool spent() const { return spent_; }
  // Takes `n` bytes; false, and spent, when fewer are left.
  bool take(std::size_t n);

private:
  std::size_t left_;
  bool spent_ = false;
};

struct WebHeader {
  std::string name;
  std::string value;
};

enum class WebResult {
  in_progress,
  network_error, // no usable response: DNS, connect, TLS, timeout, size limit, aborted...
  http_error,    // a response with status >= 400; its body is kept
  success,       // final status 2xx or 3xx
};

const char* to_string(WebResult result);

class WebRequest {
public:
  // An empty request: done(), a network error. Also what a moved-from request becomes.
  WebRequest() = default;
  ~WebRequest();
  WebRequest(WebRequest&& other) noexcept = default;
  // Aborts this request's own transfer if it is still in progress.
  WebRequest& operator=(WebRequest&& other) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  bool done() const { return result() != WebResult::in_progress; }
  WebResult result() const;
  // Final HTTP status for success and http_error; 0 otherwise.
  int status() const;
  // The response body once done (success and http_error); empty otherwise.
  const std::string& text() const;
  std::span<const std::uint8_t> bytes() const;
  // The body moved out, once done; text() is empty afterwards.
  std::string take_text();
  // A network error because the body was larger than the client's size limit (after decoding),
  // or than what was left of the request's budget.
  bool too_large() const;
  // Why it failed (network_error and http_error); empty otherwise.
  const std::string& error() const;
  const std::string& url() const;

private:
  friend class WebClient;
  WebRequest(std::shared_ptr<detail::WebTransfer> transfer, std::weak_ptr<detail::WebCore> core);
  const detail::WebTransfer& state() const;
  void abort();

  std::shared_ptr<detail::WebTransfer> transfer_;
  std::weak_ptr<detail::WebCore> core_;
};

class WebClient {
public:
  explicit WebClient(WebSettings settings = {});
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Starts a GET. Failures found up front (an empty URL, a bad header, an unsupported scheme...)
  // come back already done.
  // Header values are sent as given and never logged. Custom headers follow redirects to other
  // hosts, so credentials belong in "Authorization", which curl drops when the host changes.
  [[nodiscard]] WebRequest get(std::string url, const std::vector<WebHeader>& headers = {});
  // A GET whose body's bytes are also taken from `budget`, shared with other requests.
  [[nodiscard]] WebRequest get(std::string url, std::shared_ptr<ByteBudget> budget);

  // Advances every transfer and settles the finished ones. Never waits for the network.
  void poll();
  // Transfers still in progress.
  std::size_t active_count() const;
  const WebSettings& settings() const;

private:
  std::shared_ptr<detail::WebCore> core_;
};

} // namespace zc::net
