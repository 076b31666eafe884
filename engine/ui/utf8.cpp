#include "engine/ui/utf8.hpp"

namespace zc::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of the sequence at `i` and its length in bytes, or none for a malformed one
// (surrogates included: they are told apart by the caller). Overlong forms and values past
// U+10FFFF are malformed.
struct Decoded {
  char32_t cp = kReplacement;
  std::size_t length = 1;
  bool ok = false;
};

Decoded decode_strict(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2, cp = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, cp = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size() || !is_continuation(s[i + k])) return {kReplacement, k, false};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF) return {kReplacement, length, false};
  return {cp, length, true};
}

bool is_high(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool is_low(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

} // namespace

std::string well_formed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decode_strict(s, i);
    i += d.length;
    if (d.ok && is_high(d.cp)) {
      const Decoded low = i < s.size() ? decode_strict(s, i) : Decoded{};
      if (low.ok && is_low(low.cp)) {
        i += low.length;
        append(out, 0x10000 + ((d.cp - 0xD800) << 10) + (low.cp - 0xDC00));
      } else {
        append(out, kReplacement);
      }
    } else if (d.ok && !is_low(d.cp)) {
      out.append(s.substr(i - d.length, d.length));
    } else {
      append(out, kReplacement);
    }
  }
  return out;
}

bool ends_in_high_surrogate(std::string_view s) {
  if (s.size() < 3) return false;
  const Decoded d = decode_strict(s, s.size() - 3);
  return d.ok && d.length == 3 && is_high(d.cp);
}

} // namespace zc::utf8
