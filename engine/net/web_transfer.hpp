#pragma once
// What the web client shares between its requests and its transport (web_transport_curl.cpp on
// the desktop, web_transport_fetch.cpp in the browser): a transfer's outcome and the rules that
// decide it, so that both transports report the same results, errors and limits.
#include "engine/core/result.hpp"
#include "engine/net/web_client.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zc::net::detail {

struct WebTransfer {
  virtual ~WebTransfer() = default;

  std::string url;
  std::size_t limit = 0;
  std::shared_ptr<ByteBudget> budget; // may be null
  bool over_limit = false;
  bool over_budget = false;
  std::string body;
  std::string reason; // reason phrase of the final status line
  WebResult result = WebResult::in_progress;
  int status = 0;
  std::string error;
};

// Room for `n` more body bytes after `held` ones under the transfer's own limit and its budget's;
// marks which one ran out otherwise.
bool take_room(WebTransfer& transfer, std::size_t held, std::size_t n);
// Why a request cannot start (no address, a bad header), before any transport sees it.
Status check_request(const std::string& url, const std::vector<WebHeader>& headers);
// The outcome of a whole response with `transfer.status`: http_error for >= 400 (body kept),
// success otherwise.
void settle_response(WebTransfer& transfer);
// A network error; whatever was received is dropped.
void set_failed(WebTransfer& transfer, std::string error);
// A network error for a body past the transfer's limit or its budget.
void set_too_large(WebTransfer& transfer);

// The transfers of one client. Main thread only.
class WebCore {
public:
  explicit WebCore(WebSettings settings) : settings_(std::move(settings)) {}
  virtual ~WebCore() = default;
  WebCore(const WebCore&) = delete;
  WebCore& operator=(const WebCore&) = delete;

  const WebSettings& settings() const { return settings_; }
  virtual std::size_t active_count() const = 0;
  // A transfer in progress, or one already failed for a request that cannot start.
  virtual std::shared_ptr<WebTransfer> start(std::string url, const std::vector<WebHeader>& headers,
                                             std::shared_ptr<ByteBudget> budget) = 0;
  virtual void poll() = 0;
  // The caller's choice rather than a failure: a network error with `why`.
  virtual void abort(WebTransfer& transfer, const char* why = "aborted") = 0;

private:
  WebSettings settings_;
};

// The platform's transport.
std::shared_ptr<WebCore> make_web_core(WebSettings settings);

} // namespace zc::net::detail
