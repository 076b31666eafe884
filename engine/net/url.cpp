/*
 * Splits an absolute URL into scheme, user, host, port and path by narrowing views over the input.
 * Each step cuts what the next one reads: the scheme comes off first, then the authority is
 * bounded, and only then is it divided into user, host and port. The first rule broken returns an
 * Error, so a caller gets either all parts or none.
 */
#include "engine/net/url.hpp"

#include <algorithm>
#include <cctype>

namespace zc::net {
namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '%';
}

} // namespace

Result<UrlParts> split_url(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
  // refused here as control characters.
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; })) {
    return Error{"a space or control character"};
  }
  const auto colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                   is_scheme_char)) {
    return Error{"no scheme"};
  }
  UrlParts parts;
  for (const char c : text.substr(0, colon)) {
    parts.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string_view rest = text.substr(colon + 3);
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // substr throws when its start is past the end, so a URL that stops after the authority needs
  // its own case.
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    // min copes with a colon that is missing or belongs to the port: "me:pw@h" and "me@h:80" both
    // give "me".
    parts.user = std::string(authority.substr(0, std::min(authority.find(':'), at)));
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return Error{"an unclosed IPv6 address"};
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return Error{"a malformed host"};
    if (!after.empty()) port = after.substr(1);
  } else if (const auto c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
    if (!std::all_of(host.begin(), host.end(), is_host_char)) return Error{"a malformed host"};
  } else if (!std::all_of(host.begin(), host.end(), is_host_char)) {
    return Error{"a malformed host"};
  }
  if (host.empty()) return Error{"no host"};
  if (!port.empty()) {
    // At most five digits keeps stoi within int, so it cannot throw. A bare colon, as in "h:",
    // skips this check and counts as no port.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        std::stoi(std::string(port)) > 65535) {
      return Error{"a malformed port"};
    }
  }
  parts.host = std::string(host);
  parts.port = std::string(port);
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  parts.path = path.empty() ? "/" : std::string(path);
  return parts;
}

} // namespace zc::net
