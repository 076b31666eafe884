#include "engine/net/url.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

namespace zc::net {
namespace {

// The parts as libcurl's URL parser gives them, which the engine used before it had its own.
std::optional<UrlParts> curl_parts(const std::string& text) {
  CURLU* url = curl_url();
  const bool parsed = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  const auto part = [url](CURLUPart which) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(url, which, &value, 0) == CURLUE_OK && value) out = value;
    curl_free(value);
    return out;
  };
  std::optional<UrlParts> parts;
  if (parsed) {
    parts = UrlParts{part(CURLUPART_SCHEME), part(CURLUPART_USER), part(CURLUPART_HOST),
                     part(CURLUPART_PORT), part(CURLUPART_PATH)};
  }
  curl_url_cleanup(url);
  return parts;
}

TEST(SplitUrl, ReadsSettingsAddressesAsCurlDoes) {
  for (const char* text : {
           "https://key@sentry.example/42",
           "http://8cc5@127.0.0.1:44843/1",
           "https://collector.example",
           "HTTPS://Host.Example:443/a/b/?q=1#f",
           "http://user:secret@host/path",
           "http://[::1]:8080/x",
           "ftp://files.example/",
           "https://host:99999/",
           "https://host:port/",
           "not a url",
           "no-scheme.example/path",
           "",
       }) {
    SCOPED_TRACE(text);
    const auto ours = split_url(text);
    const auto curls = curl_parts(text);
    ASSERT_EQ(static_cast<bool>(ours), curls.has_value()) << (ours ? "" : ours.error());
    if (!ours) continue;
    EXPECT_EQ(ours->scheme, curls->scheme);
    EXPECT_EQ(ours->user, curls->user);
    EXPECT_EQ(ours->host, curls->host);
    EXPECT_EQ(ours->port, curls->port);
    EXPECT_EQ(ours->path, curls->path);
  }
}

} // namespace
} // namespace zc::net
