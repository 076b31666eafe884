/*
 * Checks and builds address strings by plain ASCII rules, independent of the process locale. The
 * allow check rests on address_scheme(), while the mail address and percent_encode() share
 * encode(), which works byte by byte.
 */
#include "engine/platform/address.hpp"

#include <array>

namespace zc {
namespace {

constexpr std::array<std::string_view, 4> kAllowedSchemes{"http", "https", "mailto", "market"};
constexpr std::string_view kMarketDetails = "market://details?";
constexpr std::string_view kWebStoreDetails = "https://play.google.com/store/apps/details?";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool unreserved(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void append_encoded(std::string& out, char c) {
  constexpr const char* kHex = "0123456789ABCDEF";
  // Without the unsigned cast a byte above 0x7F could be negative and index outside kHex. The two
  // UTF-8 bytes of "é" become %C3%A9.
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string encode(std::string_view text, bool keep_at) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (unreserved(c) || (keep_at && c == '@')) {
      out += c;
    } else {
      append_encoded(out, c);
    }
  }
  return out;
}

// Lone LF and lone CR both count as a line break.
std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      // A CR LF pair is one break, so its LF is skipped; "a\r\nb" keeps a single break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only text is lowered, so prefix has to be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

} // namespace

std::string address_scheme(std::string_view address) {
  const std::size_t colon = address.find(':');
  // A scheme has to start with a letter, so ":x" and "1a:x" have none.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(address[0])) return {};
  std::string scheme;
  for (const char c : address.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += lower(c);
  }
  return scheme;
}

bool address_allowed(std::string_view address) {
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes above 0x7F pass, so raw UTF-8 in an address is accepted.
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  const std::string scheme = address_scheme(address);
  for (const auto allowed : kAllowedSchemes) {
    if (scheme == allowed) return true;
  }
  return false;
}

std::string web_store_address(std::string_view address) {
  if (!starts_with_nocase(address, kMarketDetails)) return std::string(address);
  return std::string(kWebStoreDetails) + std::string(address.substr(kMarketDetails.size()));
}

std::string percent_encode(std::string_view text) { return encode(text, false); }

std::string mailto_address(std::string_view to, std::string_view subject, std::string_view body) {
  // Only the recipient keeps a literal '@'. In subject and body '&' becomes %26, so text cannot
  // start another header field.
  return "mailto:" + encode(to, true) + "?subject=" + encode(subject, false) +
         "&body=" + encode(crlf_lines(body), false);
}

} // namespace zc
