// The web client's desktop transport: libcurl's multi interface, advanced by poll(), with the
// content codings decoded here a bounded piece a poll (body_decoder).
#include "engine/net/body_decoder.hpp"
#include "engine/net/curl_setup.hpp"
#include "engine/net/web_transfer.hpp"

#include "engine/core/log.hpp"
#include "engine/core/result.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zc::net {
namespace {

struct CurlTransfer : detail::WebTransfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // The current response's content coding: its decoder (null for none), or why it has none.
  std::unique_ptr<BodyDecoder> decoder;
  std::string coding_error;
  std::size_t coded_bytes = 0;
  bool paused = false;   // holding curl back until the coded bytes kept are decoded
  bool received = false; // curl is done with it; decoding is left
  char curl_error[CURL_ERROR_SIZE] = {};
};

using detail::take_room;

// Coded bytes kept undecoded per transfer before curl is held back.
constexpr std::size_t kMaxCodedPending = std::size_t{64} * 1024;

// Returning anything but `size * count` (or the pause) makes curl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t n = size * count;
  if (!transfer.coding_error.empty()) return 0;
  try {
    if (transfer.decoder) {
      // Kept for the client's decoding, which takes a bounded amount each poll.
      if (transfer.decoder->pending() >= kMaxCodedPending) {
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      if (n > transfer.limit - transfer.coded_bytes) {
        transfer.over_limit = true;
        return 0;
      }
      transfer.coded_bytes += n;
      transfer.decoder->add({data, n});
      return n;
    }
    // Checked per chunk so an oversized body never sits in memory.
    if (!take_room(transfer, transfer.body.size(), n)) return 0;
    transfer.body.append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

bool is_header(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
  }
  return true;
}

// The current response's Content-Encoding; a second one would stack codings, which none asked for.
void take_coding(CurlTransfer& transfer, std::string_view value) {
  if (transfer.decoder) {
    transfer.decoder.reset();
    transfer.coding_error = "a body in more than one content coding";
    return;
  }
  auto decoder = BodyDecoder::for_coding(value.substr(0, value.find_first_of("\r\n")));
  if (!decoder) {
    transfer.coding_error = decoder.error();
  } else {
    transfer.decoder = std::move(decoder).value();
  }
}

// Keeps the reason phrase of each status line ("HTTP/1.1 404 Not Found"); redirects overwrite it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (is_header(line, "content-encoding")) {
    take_coding(transfer, line.substr(std::string_view("content-encoding:").size()));
    return n;
  }
  if (!line.starts_with("HTTP/")) return n;
  // A body and its coding belong to the response that follows this status line.
  transfer.body.clear();
  transfer.decoder.reset();
  transfer.coding_error.clear();
  transfer.coded_bytes = 0;
  transfer.reason.clear();
  const auto code = line.find(' ');
  const auto reason = code == line.npos ? line.npos : line.find(' ', code + 1);
  if (reason == line.npos) return n;
  // Server-supplied text ends up in logs: printable ASCII only, bounded.
  for (const char c : line.substr(reason + 1, 64)) {
    if (c == '\r' || c == '\n') break;
    transfer.reason += (c >= ' ' && c <= '~') ? c : '?';
  }
  return n;
}

class CurlCore : public detail::WebCore {
public:
  explicit CurlCore(WebSettings settings)
      : WebCore(std::move(settings)), owner_(std::this_thread::get_id()) {
    if (!initialise_curl()) log::error("web: curl_global_init failed");
    multi_ = curl_multi_init();
    if (!multi_) log::error("web: curl_multi_init failed");
  }

  ~CurlCore() override {
    assert(on_owner_thread());
    while (!active_.empty()) abort(*active_.begin()->second, "aborted: web client destroyed");
    while (!decoding_.empty()) abort(*decoding_.front(), "aborted: web client destroyed");
    if (multi_) curl_multi_cleanup(multi_);
  }

  CurlCore(const CurlCore&) = delete;
  CurlCore& operator=(const CurlCore&) = delete;

  std::size_t active_count() const override { return active_.size() + decoding_.size(); }

  std::shared_ptr<detail::WebTransfer> start(std::string url, const std::vector<WebHeader>& headers,
                                             std::shared_ptr<ByteBudget> budget) override {
    assert(on_owner_thread());
    auto transfer = std::make_shared<CurlTransfer>();
    transfer->url = std::move(url);
    transfer->limit = settings().max_response_bytes;
    transfer->budget = std::move(budget);
    if (const Status started = setup(*transfer, headers); !started) {
      settle_failed_setup(*transfer, started.error());
    } else {
      active_.emplace(transfer->easy, transfer);
    }
    return transfer;
  }

  void poll() override {
    assert(on_owner_thread());
    if (active_.empty() && decoding_.empty()) return;
    int running = 0;
    if (!active_.empty()) {
      if (const CURLMcode code = curl_multi_perform(multi_, &running); code != CURLM_OK) {
        log::error("web: curl_multi_perform failed: {}", curl_multi_strerror(code));
      }
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // `message` dies with the handle; take what is needed first.
      CURL* const easy = message->easy_handle;
      const CURLcode code = message->data.result;
      if (const auto found = active_.find(easy); found != active_.end()) {
        finish(*found->second, code);
      }
    }
    decode();
  }

  // The caller's choice rather than a failure, hence information level.
  void abort(detail::WebTransfer& transfer, const char* why = "aborted") override {
    assert(on_owner_thread());
    if (transfer.result != WebResult::in_progress) return;
    transfer.result = WebResult::network_error;
    transfer.error = why;
    transfer.body = {};
    release(static_cast<CurlTransfer&>(transfer));
  }

private:
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

  // Adds the transfer to the multi handle, or fails with why it cannot start.
  Status setup(CurlTransfer& transfer, const std::vector<WebHeader>& headers) {
    if (Status valid = detail::check_request(transfer.url, headers); !valid) return valid;
    if (!multi_) return Error{"web client unavailable"};
    for (const auto& header : headers) {
      // "Name;" is curl's way to send a header with an empty value.
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      curl_slist* appended = curl_slist_append(transfer.headers, line.c_str());
      if (!appended) return Error{"out of memory"};
      transfer.headers = appended;
    }
    transfer.easy = curl_easy_init();
    if (!transfer.easy) return Error{"curl_easy_init failed"};
    CURL* const easy = transfer.easy;
    bool ok = set_http_options(easy, settings(), transfer.curl_error);
    const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    // A negative MAXREDIRS would mean unbounded.
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, settings().max_redirects > 0 ? 1L : 0L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(settings().max_redirects)));
    // The codings the client decodes itself (curl would decode a whole read at once).
    set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str()));
    if (!ok) return Error{"cannot configure transfer"};
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return Error{"cannot start transfer"};
    return {};
  }

  void settle_failed_setup(CurlTransfer& transfer, const std::string& problem) {
    detail::set_failed(transfer, problem);
    free_handles(transfer);
  }

  void finish(CurlTransfer& transfer, CURLcode code) {
    if (code != CURLE_OK) {
      if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
        fail_too_large(transfer);
      } else if (!transfer.coding_error.empty()) {
        fail(transfer, transfer.coding_error);
      } else {
        fail(transfer, transfer.curl_error[0] ? transfer.curl_error : curl_easy_strerror(code));
      }
      return;
    }
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.status = static_cast<int>(status);
    if (transfer.decoder && transfer.decoder->pending() > 0) {
      // Received whole; the rest of its decoding waits for the polls to come.
      transfer.received = true;
      const std::shared_ptr<CurlTransfer> keep = active_.at(transfer.easy);
      release(transfer);
      decoding_.push_back(keep);
      return;
    }
    settle(transfer);
  }

  void settle(CurlTransfer& transfer) {
    if (transfer.decoder && transfer.decoder->started() && !transfer.decoder->ended()) {
      fail(transfer, "the coded body is cut short");
      return;
    }
    detail::settle_response(transfer);
    release(transfer);
  }

  void fail(CurlTransfer& transfer, std::string error) {
    detail::set_failed(transfer, std::move(error));
    release(transfer);
  }

  void fail_too_large(CurlTransfer& transfer) {
    detail::set_too_large(transfer);
    release(transfer);
  }

  // Decodes what the transfers hold coded, each its share of this poll's allowance; lets curl go
  // on with those it held back once they have room again, and settles those received whole.
  void decode() {
    std::vector<std::shared_ptr<CurlTransfer>> coded;
    for (const auto& [easy, transfer] : active_) {
      if (transfer->decoder && transfer->decoder->pending() > 0) coded.push_back(transfer);
    }
    coded.insert(coded.end(), decoding_.begin(), decoding_.end());
    if (coded.empty()) return;
    const std::size_t share =
        std::max<std::size_t>(settings().max_decoded_per_poll / coded.size(), 1);
    for (const auto& transfer : coded) {
      if (transfer->result == WebResult::in_progress) decode(*transfer, share);
    }
  }

  void decode(CurlTransfer& transfer, std::size_t share) {
    // One byte past the room left tells a body that is too large from one that just fits.
    std::size_t room = transfer.limit - transfer.body.size();
    if (transfer.budget) room = std::min(room, transfer.budget->left());
    if (room < std::numeric_limits<std::size_t>::max()) ++room;
    const std::size_t held = transfer.body.size();
    Result<std::size_t> decoded = Error{"out of memory"};
    try {
      decoded = transfer.decoder->decode(transfer.body, std::min(share, room));
    } catch (const std::bad_alloc&) {
      transfer.body.resize(held);
    }
    if (!decoded) {
      fail(transfer, decoded.error());
      return;
    }
    if (!take_room(transfer, held, *decoded)) {
      fail_too_large(transfer);
      return;
    }
    if (transfer.received) {
      if (transfer.decoder->pending() == 0) settle(transfer);
      return;
    }
    if (transfer.paused && transfer.decoder->pending() < kMaxCodedPending) {
      transfer.paused = false;
      // Hands curl's held bytes to on_body at once, which may refuse them.
      if (curl_easy_pause(transfer.easy, CURLPAUSE_CONT) != CURLE_OK) {
        if (transfer.over_limit) {
          fail_too_large(transfer);
        } else {
          fail(transfer, transfer.coding_error.empty() ? "cannot resume the transfer"
                                                       : transfer.coding_error);
        }
      }
    }
  }

  // Frees the transfer's curl resources now; its result stays with the request.
  void release(CurlTransfer& transfer) {
    const auto keep_alive = active_.find(transfer.easy);
    std::shared_ptr<CurlTransfer> owner;
    if (keep_alive != active_.end()) {
      owner = std::move(keep_alive->second);
      active_.erase(keep_alive);
    }
    if (transfer.easy) curl_multi_remove_handle(multi_, transfer.easy);
    free_handles(transfer);
    if (transfer.result != WebResult::in_progress) {
      std::erase_if(decoding_, [&](const auto& held) { return held.get() == &transfer; });
    }
  }

  static void free_handles(CurlTransfer& transfer) {
    if (transfer.easy) curl_easy_cleanup(transfer.easy);
    transfer.easy = nullptr;
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
  }

  std::thread::id owner_;
  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> active_;
  // Received whole by curl, with coded bytes still to decode.
  std::vector<std::shared_ptr<CurlTransfer>> decoding_;
};

} // namespace

namespace detail {

std::shared_ptr<WebCore> make_web_core(WebSettings settings) {
  return std::make_shared<CurlCore>(std::move(settings));
}

} // namespace detail

} // namespace zc::net
