#pragma once
// An absolute URL's parts as the engine checks settings with them (scheme://user@host:port/path),
// on every platform the same: the web build has no curl to ask.
#include "engine/core/result.hpp"

#include <string>
#include <string_view>

namespace zc::net {

struct UrlParts {
  std::string scheme; // lower case
  std::string user;   // before '@', without a password
  std::string host;   // an IPv6 address keeps its brackets
  std::string port;   // empty for none
  std::string path;   // "/" for none; no query or fragment
};

// Fails for text that is not an absolute URL with an authority: no scheme, spaces or control
// characters, an empty or malformed host, a port that is not a number up to 65535.
Result<UrlParts> split_url(std::string_view text);

} // namespace zc::net
