#pragma once
// Addresses the app hands to the system: which ones it may open, the store page on systems
// without a market handler, and mailto addresses.
#include <string>
#include <string_view>

namespace zc {

// The scheme in lower case ("https" for "HTTPS://x"), or empty when the address has none.
std::string address_scheme(std::string_view address);

// Only web, mail and store addresses: a content or settings file must not be able to make the
// app open local files, scripts or arbitrary handlers. Control characters and spaces are refused
// too, since a well-formed address has them percent-encoded.
bool address_allowed(std::string_view address);

// "market://details?id=X" -> "https://play.google.com/store/apps/details?id=X" (the query is
// kept whole); any other address comes back unchanged.
std::string web_store_address(std::string_view address);

// RFC 3986 percent-encoding of UTF-8 text: everything but unreserved characters becomes %XX.
std::string percent_encode(std::string_view text);

// "mailto:<to>?subject=...&body=..." (RFC 6068). Line breaks in the body become CRLF, as the RFC
// asks; `to` may be empty to let the user pick the recipient.
std::string mailto_address(std::string_view to, std::string_view subject, std::string_view body);

} // namespace zc
