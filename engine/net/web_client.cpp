/*
 * Holds the part of the web client that does not depend on the transport. WebClient::get() hands
 * the URL to the core's start() and wraps the transfer it returns in a WebRequest; poll() then
 * advances the core, and the request reads its outcome from that shared transfer. The detail
 * functions are the rules that write this outcome: what may start, how many bytes fit, and how a
 * status or failure is recorded. A request holds its core only weakly, so it does not keep a
 * destroyed client's core alive.
 */
#include "engine/net/web_client.hpp"

#include "engine/net/web_transfer.hpp"

#include <string_view>
#include <utility>

namespace zc::net {

namespace detail {

bool take_room(WebTransfer& transfer, std::size_t held, std::size_t n) {
  // Subtracting avoids the overflow that held + n could have, but needs held <= limit, or the
  // unsigned difference wraps. With limit 100 and held 90, n = 10 fits and 11 does not.
  if (n > transfer.limit - held) {
    transfer.over_limit = true;
    return false;
  }
  // Asked only after the transfer's own limit has passed, so bytes refused there are not drawn
  // from the shared budget.
  if (transfer.budget && !transfer.budget->take(n)) {
    transfer.over_limit = true;
    transfer.over_budget = true;
    return false;
  }
  return true;
}

namespace {

bool valid_header(const WebHeader& header) {
  if (header.name.empty()) return false;
  for (const char c : header.name) {
    if (c <= ' ' || c == ':' || c > '~') return false;
  }
  // CR or LF would end the header line early. The explicit length 3 keeps the NUL in the set,
  // which a plain C string would lose.
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

} // namespace

Status check_request(const std::string& url, const std::vector<WebHeader>& headers) {
  // An address setting left empty: nothing goes to the resolver or the network.
  if (url.empty()) return Error{"no address is set (empty URL)"};
  for (const auto& header : headers) {
    if (!valid_header(header)) return Error{"invalid request header"};
  }
  return {};
}

void settle_response(WebTransfer& transfer) {
  if (transfer.status >= 400) {
    transfer.result = WebResult::http_error;
    transfer.error = "HTTP " + std::to_string(transfer.status);
    // A response may have no reason phrase, as in HTTP/2; the text is then just "HTTP 404".
    if (!transfer.reason.empty()) transfer.error += " " + transfer.reason;
  } else {
    transfer.result = WebResult::success;
  }
}

void set_failed(WebTransfer& transfer, std::string error) {
  transfer.result = WebResult::network_error;
  transfer.status = 0; // a response that was received but could not be decoded
  transfer.error = std::move(error);
  transfer.body = {};
}

void set_too_large(WebTransfer& transfer) {
  // Set here too, since too_large() needs this flag beside the network error, whether or not
  // take_room() was what refused the bytes.
  transfer.over_limit = true;
  set_failed(transfer, transfer.over_budget
                           ? "response larger than what is left of its budget"
                           : "response larger than " + std::to_string(transfer.limit) + " bytes");
}

} // namespace detail

const char* to_string(WebResult result) {
  switch (result) {
  case WebResult::in_progress:
    return "in progress";
  case WebResult::network_error:
    return "network error";
  case WebResult::http_error:
    return "HTTP error";
  case WebResult::success:
    return "success";
  }
  return "?";
}

// A refusal takes nothing but marks the budget spent for good: with 100 left, take(150) fails, and
// take(60) still succeeds and leaves 40.
bool ByteBudget::take(std::size_t n) {
  if (n > left_) {
    spent_ = true;
    return false;
  }
  left_ -= n;
  return true;
}

// ---- WebRequest

WebRequest::WebRequest(std::shared_ptr<detail::WebTransfer> transfer,
                       std::weak_ptr<detail::WebCore> core)
    : transfer_(std::move(transfer)), core_(std::move(core)) {}

WebRequest::~WebRequest() { abort(); }

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    // Must come before the moves, which overwrite the only pointers this request has to its old
    // transfer and core.
    abort();
    transfer_ = std::move(other.transfer_);
    core_ = std::move(other.core_);
  }
  return *this;
}

void WebRequest::abort() {
  if (!transfer_ || transfer_->result != WebResult::in_progress) return;
  // An expired core has already settled every transfer it had.
  if (const auto core = core_.lock()) core->abort(*transfer_);
}

// Stands in for a null transfer, so the getters need no check. Its result is network_error, which
// makes done() true and lets a wait on an empty request end.
const detail::WebTransfer& WebRequest::state() const {
  static const detail::WebTransfer kEmpty = [] {
    detail::WebTransfer transfer;
    transfer.result = WebResult::network_error;
    transfer.error = "empty request";
    return transfer;
  }();
  return transfer_ ? *transfer_ : kEmpty;
}

WebResult WebRequest::result() const { return state().result; }
int WebRequest::status() const { return state().status; }

const std::string& WebRequest::text() const {
  // Not the partial body of a transfer in progress.
  static const std::string kNone;
  return done() ? state().body : kNone;
}

std::string WebRequest::take_text() {
  // done() is also true for an empty request, so the pointer needs its own test before it is
  // dereferenced.
  if (!transfer_ || !done()) return {};
  return std::exchange(transfer_->body, {});
}

bool WebRequest::too_large() const {
  // over_limit alone is not enough: take_room() sets it while the result may still be in_progress.
  return state().result == WebResult::network_error && state().over_limit;
}

const std::string& WebRequest::error() const { return state().error; }
const std::string& WebRequest::url() const { return state().url; }

// A view into the transfer's body, not a copy: take_text() leaves it dangling or stale.
std::span<const std::uint8_t> WebRequest::bytes() const {
  const std::string& body = text();
  return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

// ---- WebClient

WebClient::WebClient(WebSettings settings) : core_(detail::make_web_core(std::move(settings))) {}

WebClient::~WebClient() = default;

WebRequest WebClient::get(std::string url, const std::vector<WebHeader>& headers) {
  // The null budget leaves the transfer's own limit as the only bound take_room() applies.
  return WebRequest(core_->start(std::move(url), headers, nullptr), core_);
}

WebRequest WebClient::get(std::string url, std::shared_ptr<ByteBudget> budget) {
  return WebRequest(core_->start(std::move(url), {}, std::move(budget)), core_);
}

void WebClient::poll() { core_->poll(); }
std::size_t WebClient::active_count() const { return core_->active_count(); }
const WebSettings& WebClient::settings() const { return core_->settings(); }

} // namespace zc::net
