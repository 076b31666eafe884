#pragma once
// Just enough UTF-8 for editing and drawing: stepping by code point and decoding. Malformed bytes
// count as one code point each, so editing never gets stuck on them.
#include <cstddef>
#include <string>
#include <string_view>

namespace zc::utf8 {

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte index of the code point after the one at `i`.
inline std::size_t next(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && is_continuation(s[i])) ++i;
  return i;
}

// Byte index of the code point before `i`.
inline std::size_t prev(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && is_continuation(s[i])) --i;
  return i;
}

inline std::size_t count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i = next(s, i)) ++n;
  return n;
}

// Byte index of code point number `cp` (clamped to the end).
inline std::size_t byte_of(std::string_view s, std::size_t cp) {
  std::size_t i = 0;
  while (cp-- > 0 && i < s.size()) i = next(s, i);
  return i;
}

// The code point at `i`; U+FFFD for malformed input.
inline char32_t decode(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  const std::size_t end = next(s, i);
  const std::size_t len = end - i;
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0 && len == 2) return (char32_t(c & 0x1F) << 6) | (b(i + 1) & 0x3F);
  if ((c & 0xF0) == 0xE0 && len == 3) {
    return (char32_t(c & 0x0F) << 12) | (char32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  }
  if ((c & 0xF8) == 0xF0 && len == 4) {
    return (char32_t(c & 0x07) << 18) | (char32_t(b(i + 1) & 0x3F) << 12) |
           (char32_t(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  }
  return 0xFFFD;
}

// `s` as well-formed UTF-8: a surrogate pair encoded half by half (as a browser's key events give
// characters beyond U+FFFF) becomes the one character, and every other malformed sequence
// (a lone surrogate, an overlong form, a stray or missing continuation byte) becomes U+FFFD.
std::string well_formed(std::string_view s);

// A high surrogate encoded on its own ends `s`: the first half of a character still to come.
bool ends_in_high_surrogate(std::string_view s);

// The first `max_cps` code points of `s`.
inline std::string_view truncate(std::string_view s, std::size_t max_cps) {
  return s.substr(0, byte_of(s, max_cps));
}

} // namespace zc::utf8
