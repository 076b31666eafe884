#include "engine/telemetry/poster.hpp"

#include "engine/net/curl_setup.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace zc::telemetry {
namespace {

struct Transfer {
  std::size_t limit = 0;
  std::size_t received = 0;
  bool over_limit = false;
  const std::atomic<bool>* aborted = nullptr;
};

// The answer's body is not needed, only its size is bounded.
std::size_t on_body(char*, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > transfer.limit - transfer.received) {
    transfer.over_limit = true;
    return 0;
  }
  transfer.received += n;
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

Poster::Poster(const net::TransferLimits& limits) : limits_(limits) {
  net::initialise_curl();
  multi_ = curl_multi_init();
}

Poster::~Poster() {
  if (multi_) curl_multi_cleanup(multi_);
}

void Poster::abort() {
  aborted_ = true;
  if (multi_) curl_multi_wakeup(multi_);
}

PostOutcome Poster::post(const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body) {
  if (aborted_) return {PostOutcome::aborted, 0, "aborted"};
  if (!multi_) return {PostOutcome::network_error, 0, "libcurl could not start"};
  // Bodies over 1 KiB would otherwise wait for a "100 Continue" first: a round trip per batch.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : headers) {
    curl_slist* grown = curl_slist_append(list, header.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      return {PostOutcome::network_error, 0, "out of memory"};
    }
    list = grown;
  }
  std::unique_ptr<curl_slist, SlistDeleter> header_list(list);
  Transfer transfer{limits_.max_response_bytes, 0, false, &aborted_};
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return {PostOutcome::network_error, 0, "libcurl could not start"};
  CURL* const easy = handle.get();

  bool ok = net::set_http_options(easy, limits_, error_buffer);
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  // A collector that redirects a POST is misconfigured; its 3xx is the answer.
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get()));
  set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data()));
  set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
  if (!ok) return {PostOutcome::network_error, 0, "libcurl lacks an option this client needs"};
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
    return {PostOutcome::network_error, 0, "libcurl could not start"};

  int running = 1;
  CURLMcode polled = CURLM_OK;
  while (!aborted_) {
    polled = curl_multi_perform(multi_, &running);
    if (polled != CURLM_OK || !running) break;
    // Returns early on socket activity or on abort()'s wake-up.
    polled = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    if (polled != CURLM_OK) break;
  }
  bool finished = false;
  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
      finished = true;
      result = message->data.result;
    }
  }
  curl_multi_remove_handle(multi_, easy);

  if (aborted_ && (!finished || result != CURLE_OK)) return {PostOutcome::aborted, 0, "aborted"};
  if (!finished) return {PostOutcome::network_error, 0, curl_multi_strerror(polled)};
  if (result != CURLE_OK) {
    if (transfer.over_limit || result == CURLE_FILESIZE_EXCEEDED) {
      return {PostOutcome::network_error, 0,
              "answer larger than " + std::to_string(transfer.limit) + " bytes"};
    }
    return {PostOutcome::network_error, 0,
            error_buffer[0] ? error_buffer : curl_easy_strerror(result)};
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return {PostOutcome::answered, static_cast<int>(status), {}};
}

} // namespace zc::telemetry
