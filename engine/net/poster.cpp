#include "engine/net/poster.hpp"

#include "engine/net/curl_setup.hpp"

#include <curl/curl.h>

#include <ctime>
#include <memory>

namespace zc::net {
namespace {

struct Transfer {
  std::size_t limit = 0;
  bool over_limit = false;
  const std::atomic<bool>* aborted = nullptr;
  std::string body;
  std::string retry_after; // the header's value, of the last response
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > transfer.limit - transfer.body.size()) {
    transfer.over_limit = true;
    return 0;
  }
  transfer.body.append(data, n);
  return n;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  constexpr std::string_view kRetryAfter = "retry-after:";
  if (line.starts_with("HTTP/")) {
    transfer.retry_after.clear(); // headers belong to the response this status line begins
  } else if (starts_with_ignoring_case(line, kRetryAfter)) {
    transfer.retry_after = trimmed(line.substr(kRetryAfter.size())).substr(0, 64);
  }
  return n;
}

// A second way out besides the wake-up: curl calls this inside its own waits too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->aborted->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

struct Poster::Native {
  Native() : multi(curl_multi_init()) {}
  ~Native() {
    if (multi) curl_multi_cleanup(multi);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  CURLM* const multi;
};

Poster::Poster(const TransferLimits& limits) : limits_(limits) {
  initialise_curl();
  native_ = std::make_unique<Native>();
}

Poster::~Poster() = default;

void Poster::abort() {
  aborted_ = true;
  if (native_->multi) curl_multi_wakeup(native_->multi);
}

PostOutcome Poster::post(const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body) {
  if (aborted_) return PostOutcome::stopped();
  CURLM* const multi = native_->multi;
  if (!multi) return PostOutcome::failed("libcurl could not start");
  // Bodies over 1 KiB would otherwise wait for a "100 Continue" first: a round trip per batch.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : headers) {
    curl_slist* grown = curl_slist_append(list, header.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      return PostOutcome::failed("out of memory");
    }
    list = grown;
  }
  std::unique_ptr<curl_slist, SlistDeleter> header_list(list);
  Transfer transfer{limits_.max_response_bytes, false, &aborted_, {}, {}};
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return PostOutcome::failed("libcurl could not start");
  CURL* const easy = handle.get();

  bool ok = set_http_options(easy, limits_, error_buffer);
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  // A collector that redirects a POST is misconfigured; its 3xx is the answer.
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get()));
  set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data()));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
  if (!ok) return PostOutcome::failed("libcurl lacks an option this client needs");
  if (curl_multi_add_handle(multi, easy) != CURLM_OK)
    return PostOutcome::failed("libcurl could not start");

  int running = 1;
  CURLMcode polled = CURLM_OK;
  while (!aborted_) {
    polled = curl_multi_perform(multi, &running);
    if (polled != CURLM_OK || !running) break;
    // Returns early on socket activity or on abort()'s wake-up.
    polled = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (polled != CURLM_OK) break;
  }
  bool finished = false;
  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      finished = true;
      result = message->data.result;
    }
  }
  curl_multi_remove_handle(multi, easy);

  if (aborted_ && (!finished || result != CURLE_OK)) return PostOutcome::stopped();
  if (!finished) return PostOutcome::failed(curl_multi_strerror(polled));
  if (result != CURLE_OK) {
    if (transfer.over_limit || result == CURLE_FILESIZE_EXCEEDED) {
      return PostOutcome::failed("answer larger than " + std::to_string(transfer.limit) + " bytes");
    }
    return PostOutcome::failed(error_buffer[0] ? error_buffer : curl_easy_strerror(result));
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  PostOutcome outcome;
  outcome.kind = PostOutcome::Kind::answered;
  outcome.status = static_cast<int>(status);
  outcome.body = std::move(transfer.body);
  outcome.retry_after = parse_retry_after(transfer.retry_after, std::time(nullptr));
  return outcome;
}

} // namespace zc::net
