#include "engine/net/curl_setup.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace zc::net {

namespace {
long milliseconds(std::chrono::milliseconds value) {
  return std::max(1L, static_cast<long>(value.count()));
}
} // namespace

bool initialise_curl() {
  // A function-local static is initialised once, and other callers wait for it.
  static const bool kInitialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return kInitialised;
}

bool set_tls_trust(CURL* easy, const std::string& ca_file) {
  bool ok = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ca_file.empty()) {
    ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
    // Only the named file: the system's CA folder would widen the trust again.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  return ok;
}

bool set_http_options(CURL* easy, const TransferLimits& limits, char* error_buffer) {
  bool ok = true;
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  // Without it, aborting or timing out during a DNS lookup joins the resolver thread and stalls
  // the caller until the lookup ends; with it, the thread is detached and frees itself.
  set(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connect_timeout)));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(limits.total_timeout)));
  set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(limits.max_response_bytes)));
  if (!limits.user_agent.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, limits.user_agent.c_str()));
  }
  return ok && set_tls_trust(easy, limits.ca_file);
}

} // namespace zc::net
