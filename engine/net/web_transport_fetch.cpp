// The web client's browser transport: emscripten_fetch (an XMLHttpRequest) per transfer. The
// browser follows redirects and undoes content codings itself; the client counts what arrives
// and aborts a transfer once it is past its limit. Callbacks come from the browser's event loop
// between frames, on the main thread, and only record; poll() hands the outcomes over.
#include "engine/net/web_transfer.hpp"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zc::net {
namespace {

struct FetchTransfer : detail::WebTransfer {
  emscripten_fetch_t* fetch = nullptr;
  // Received bytes already drawn from the budget.
  std::size_t counted = 0;
  bool finished = false; // the browser is done with it; poll() settles it
};

class FetchCore;

// The core a callback belongs to, through the transfer it carries.
struct Link {
  FetchCore* core;
  FetchTransfer* transfer;
};

class FetchCore : public detail::WebCore {
public:
  explicit FetchCore(WebSettings settings) : WebCore(std::move(settings)) {}
  ~FetchCore() override {
    while (!active_.empty()) abort(*active_.front(), "aborted: web client destroyed");
  }
  FetchCore(const FetchCore&) = delete;
  FetchCore& operator=(const FetchCore&) = delete;

  std::size_t active_count() const override { return active_.size(); }

  std::shared_ptr<detail::WebTransfer> start(std::string url, const std::vector<WebHeader>& headers,
                                             std::shared_ptr<ByteBudget> budget) override {
    auto transfer = std::make_shared<FetchTransfer>();
    transfer->url = std::move(url);
    transfer->limit = settings().max_response_bytes;
    transfer->budget = std::move(budget);
    if (Status valid = detail::check_request(transfer->url, headers); !valid) {
      detail::set_failed(*transfer, valid.error());
      return transfer;
    }
    std::vector<const char*> header_list;
    for (const auto& header : headers) {
      header_list.push_back(header.name.c_str());
      header_list.push_back(header.value.c_str());
    }
    header_list.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = header_list.data(); // copied by emscripten_fetch
    // The browser has one clock for a request: the whole of it.
    attr.timeoutMSecs = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(settings().total_timeout).count());
    attr.userData = new Link{this, transfer.get()};
    attr.onsuccess = &FetchCore::on_done;
    attr.onerror = &FetchCore::on_done;
    attr.onprogress = &FetchCore::on_progress;
    transfer->fetch = emscripten_fetch(&attr, transfer->url.c_str());
    if (!transfer->fetch) {
      delete static_cast<Link*>(attr.userData);
      detail::set_failed(*transfer, "cannot start transfer");
      return transfer;
    }
    active_.push_back(transfer);
    return transfer;
  }

  void poll() override {
    const auto finished = std::partition(active_.begin(), active_.end(),
                                         [](const auto& transfer) { return !transfer->finished; });
    std::vector<std::shared_ptr<FetchTransfer>> settle(std::make_move_iterator(finished),
                                                       std::make_move_iterator(active_.end()));
    active_.erase(finished, active_.end());
    for (const auto& transfer : settle) settle_finished(*transfer);
  }

  void abort(detail::WebTransfer& base, const char* why = "aborted") override {
    auto& transfer = static_cast<FetchTransfer&>(base);
    if (transfer.result != WebResult::in_progress) return;
    close(transfer);
    transfer.result = WebResult::network_error;
    transfer.error = why;
    transfer.body = {};
    std::erase_if(active_, [&](const auto& held) { return held.get() == &transfer; });
  }

private:
  static void on_progress(emscripten_fetch_t* fetch) {
    auto* link = static_cast<Link*>(fetch->userData);
    if (!link) return;
    // dataOffset is what has arrived so far (nothing is streamed to us before the end).
    if (!link->core->count(*link->transfer, static_cast<std::size_t>(fetch->dataOffset))) {
      link->core->stop_too_large(*link->transfer);
    }
  }

  static void on_done(emscripten_fetch_t* fetch) {
    auto* link = static_cast<Link*>(fetch->userData);
    if (!link) return;
    FetchTransfer& transfer = *link->transfer;
    transfer.finished = true;
    transfer.status = fetch->readyState == 4 ? fetch->status : 0;
    if (transfer.status > 0 && fetch->statusText[0]) {
      // Server-supplied text ends up in logs: printable ASCII only, bounded.
      for (const char* c = fetch->statusText; *c && transfer.reason.size() < 64; ++c) {
        transfer.reason += (*c >= ' ' && *c <= '~') ? *c : '?';
      }
    }
    if (transfer.status > 0 && link->core->count(transfer, fetch->numBytes)) {
      transfer.body.assign(fetch->data, fetch->numBytes);
    } else if (transfer.status > 0) {
      transfer.over_limit = true;
    }
    link->core->close(transfer);
  }

  // Draws the bytes received beyond those counted from the limit and the budget.
  bool count(FetchTransfer& transfer, std::size_t received) {
    if (received <= transfer.counted) return !transfer.over_limit;
    const std::size_t n = received - transfer.counted;
    if (!detail::take_room(transfer, transfer.counted, n)) return false;
    transfer.counted = received;
    return true;
  }

  void stop_too_large(FetchTransfer& transfer) {
    close(transfer);
    transfer.finished = true;
    transfer.over_limit = true;
  }

  void settle_finished(FetchTransfer& transfer) {
    if (transfer.over_limit) {
      detail::set_too_large(transfer);
    } else if (transfer.status == 0) {
      // The browser tells a script no more than this (CORS, DNS, refused, offline, timeout).
      detail::set_failed(transfer, "network error (the browser gives no detail)");
    } else {
      detail::settle_response(transfer);
    }
  }

  // Ends the browser's side; its callbacks stop reaching the transfer.
  void close(FetchTransfer& transfer) {
    emscripten_fetch_t* fetch = std::exchange(transfer.fetch, nullptr);
    if (!fetch) return;
    delete static_cast<Link*>(fetch->userData);
    fetch->userData = nullptr;
    emscripten_fetch_close(fetch);
  }

  std::vector<std::shared_ptr<FetchTransfer>> active_;
};

} // namespace

namespace detail {

std::shared_ptr<WebCore> make_web_core(WebSettings settings) {
  return std::make_shared<FetchCore>(std::move(settings));
}

} // namespace detail

} // namespace zc::net
