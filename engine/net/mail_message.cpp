/*
 * Turns a MailMessage into a ComposedMail: the full message text, the envelope addresses, and the
 * same values unencoded. compose_mail checks the addresses first, stopping at the first bad one,
 * and only then builds anything. Names, subject and body pass through valid_utf8, and names and
 * subject through one_line as well, before they are encoded; the encoders and fold rely on that
 * order. The header code depends on the address checks too, since addresses go into headers and
 * the Message-ID unescaped. The state shared between calls is message_id's generator and counter,
 * guarded by a mutex.
 */
#include "engine/net/mail_message.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>

namespace zc::net {
namespace {

// RFC 5322 asks for header lines of at most 78 characters and forbids more than 998.
constexpr std::size_t kFoldWidth = 78;
constexpr std::size_t kHardLineLimit = 998;
// 42 bytes make 56 base64 characters: "Subject: =?UTF-8?B?...?=" stays within 78 columns, and an
// encoded word within the 75 that RFC 2047 allows.
constexpr std::size_t kEncodedWordBytes = 42;
// Longer display names become encoded words, which can fold; a quoted string cannot.
constexpr std::size_t kMaxQuotedName = 64;
// RFC 2045: encoded lines of at most 76 characters, the soft break '=' included.
constexpr std::size_t kQpWidth = 75;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";
constexpr std::string_view kHex = "0123456789ABCDEF";

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// Invalid sequences become U+FFFD so that the charset=UTF-8 label tells the truth.
std::string valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char lead = byte(in[i]);
    if (lead < 0x80) {
      out.push_back(in[i++]);
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // The smallest code point that needs this many bytes; a lower one is an overlong form, as C0
    // 80 is for 0.
    std::uint32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
      len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      len = 4, cp = lead & 0x07, min = 0x10000;
    }
    // A stray continuation byte or a lead of F8 and above leaves len at 0. A sequence cut off by
    // the end of the input fails here, before its missing bytes are read.
    bool ok = len != 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (byte(in[i + k]) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(in[i + k]) & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Only one byte is skipped, so a valid character right after a broken one survives: E2 82 41
      // becomes two U+FFFD and 'A'.
      out.append(kReplacementChar);
      ++i;
    }
  }
  return out;
}

// Header values get no line breaks: each run of control characters becomes one space.
std::string one_line(std::string_view in) {
  // A line break in a name or subject would otherwise start a header of its own: "Hi\r\nBcc: x"
  // becomes "Hi Bcc: x".
  std::string out;
  bool in_controls = false;
  for (char c : in) {
    bool control = byte(c) < 0x20 || byte(c) == 0x7F;
    if (!control) {
      out.push_back(c);
    } else if (!in_controls) {
      out.push_back(' ');
    }
    in_controls = control;
  }
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool printable_ascii(std::string_view s) {
  for (char c : s)
    if (byte(c) < 0x20 || byte(c) > 0x7E) return false;
  return true;
}

// Plain text that a reader would not mistake for encoded words.
bool plain_header_text(std::string_view s) {
  return printable_ascii(s) && s.find("=?") == std::string_view::npos;
}

// Bytes absent from the last group count as zero bits in n and show as '='. The two bytes C3 A9
// give n = C3A900 and "w6k=".
std::string base64(std::string_view in) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t n = std::uint32_t{byte(in[i])} << 16;
    if (i + 1 < in.size()) n |= std::uint32_t{byte(in[i + 1])} << 8;
    if (i + 2 < in.size()) n |= byte(in[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < in.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

// Right only for the first byte of a character in text that valid_utf8 has passed; a continuation
// byte would count as 1.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// RFC 2047 B-encoded words separated by spaces, each holding whole characters only.
std::string encoded_words(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size()) {
      std::size_t next = end + utf8_length(byte(text[end]));
      // A character that would pass 42 bytes moves whole to the next word: 30 two-byte characters
      // split into 21 and 9. As a character has at most 4 bytes, each word takes at least one and
      // the outer loop advances.
      if (next - start > kEncodedWordBytes) break;
      end = next;
    }
    // Readers drop the space between neighbouring encoded words, so it gives fold a place to break
    // without adding to the text.
    if (!out.empty()) out.push_back(' ');
    out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// Folds "Name: value" before spaces so lines stay within kFoldWidth where a space allows it.
// Never inside a quoted string, and never leaving a line of only white space.
std::string fold(std::string_view line) {
  std::string out;
  std::size_t line_start = 0;
  std::size_t fold_at = std::string::npos;
  bool quoted = false;
  bool escaped = false;
  // The space right after the colon is no place to fold; for "To: " the value starts at 4. The
  // line must contain a colon.
  const std::size_t value_start = line.find(':') + 2;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' && !quoted && i >= value_start) fold_at = out.size();
    out.push_back(c);
    if (escaped) {
      escaped = false;
    } else if (quoted && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      quoted = !quoted;
    }
    // Reached at the 79th character of a line; if that is the space itself, the line left behind
    // has exactly 78. Without a usable space the line just grows, which subject_header checks with
    // longest_line.
    if (out.size() - line_start > kFoldWidth && fold_at != std::string::npos &&
        fold_at > line_start) {
      out.insert(fold_at, "\r\n");
      // The new line begins with the space itself, which marks it as a continuation of the same
      // header.
      line_start = fold_at + 2;
      fold_at = std::string::npos;
    }
  }
  return out;
}

std::size_t longest_line(std::string_view folded) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = folded.find("\r\n", start);
    std::size_t len = (end == std::string_view::npos ? folded.size() : end) - start;
    longest = std::max(longest, len);
    if (end == std::string_view::npos) return longest;
    start = end + 2;
  }
}

std::string subject_header(std::string_view subject) {
  std::string text = one_line(valid_utf8(subject));
  if (text.empty()) return "Subject:";
  if (plain_header_text(text)) {
    std::string plain = fold("Subject: " + text);
    // "Subject: " takes 9 characters, so one unbroken word of 989 still fits and one of 990 is
    // sent as encoded words. An unpaired '"' can lead here too, because fold takes what follows
    // for a quoted string.
    if (longest_line(plain) <= kHardLineLimit) return plain;
  }
  return fold("Subject: " + encoded_words(text));
}

std::string mailbox_text(const Mailbox& box) {
  std::string name = one_line(valid_utf8(box.name));
  if (name.empty()) return box.address;
  std::string phrase;
  // The limit counts the name before escaping: 64 quotes become 130 characters with backslashes
  // and outer quotes, still far below kHardLineLimit.
  if (plain_header_text(name) && name.size() <= kMaxQuotedName) {
    phrase.push_back('"');
    for (char c : name) {
      if (c == '"' || c == '\\') phrase.push_back('\\');
      phrase.push_back(c);
    }
    phrase.push_back('"');
  } else {
    phrase = encoded_words(name);
  }
  return phrase + " <" + box.address + ">";
}

bool atext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// A dot at the start, at the end or doubled leaves an empty label and is refused. A single label
// such as "localhost" is accepted.
bool host_name(std::string_view domain) {
  if (domain.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = std::min(domain.find('.', start), domain.size());
    std::string_view label = domain.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-') return false;
    }
    if (end == domain.size()) return true;
    start = end + 1;
  }
}

// Why `address` is not a mailbox we accept, or nothing when it is one.
std::optional<std::string> address_problem(std::string_view address) {
  if (address.empty()) return "it is empty";
  // Comes first so that the later message can show a refused character as it is: by then it is
  // printable ASCII.
  for (char c : address) {
    if (byte(c) <= 0x20 || byte(c) == 0x7F) return "it contains a space or a control character";
    if (byte(c) > 0x7E) return "it contains a non-ASCII character";
  }
  std::size_t at = address.find('@');
  if (at == std::string_view::npos) return "it has no '@'";
  if (address.find('@', at + 1) != std::string_view::npos) return "it has more than one '@'";
  std::string_view local = address.substr(0, at);
  std::string_view domain = address.substr(at + 1);
  if (local.empty()) return "nothing comes before '@'";
  if (domain.empty()) return "nothing comes after '@'";
  if (local.size() > 64 || address.size() > 254) return "it is too long";
  for (char c : local)
    if (c != '.' && !atext(c)) return fmt::format("'{}' is not allowed before '@'", c);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
    return "a '.' before '@' is misplaced";
  // Bracketed IP addresses fail here, since '[' cannot be part of a label.
  if (!host_name(domain)) return "the part after '@' is not a host name";
  return std::nullopt;
}

// Shows an address in an error text without carrying its line breaks along.
std::string quoted_for_error(std::string_view address) {
  std::string out = "\"";
  // The address may have been refused for its very bytes, so it is made valid UTF-8 first. A tab
  // shows as \x09.
  for (char c : valid_utf8(address)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte(c) < 0x20 || byte(c) == 0x7F) {
      out += fmt::format("\\x{:02X}", byte(c));
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string date_header(std::chrono::system_clock::time_point date) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm tm{};
  // UTC, to match the fixed +0000 below; the epoch gives "Thu, 01 Jan 1970 00:00:00 +0000".
  // gmtime_r fills the local tm, so threads composing at once share no buffer.
  gmtime_r(&t, &tm);
  // Names spelled out here: strftime would follow the locale.
  return fmt::format("Date: {}, {:02} {} {} {:02}:{:02}:{:02} +0000", kDays.at(tm.tm_wday),
                     tm.tm_mday, kMonths.at(tm.tm_mon), tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

std::string message_id(std::string_view domain) {
  static std::mutex mutex;
  static std::mt19937_64 random = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  // Keeps ids within the process distinct even if the generator repeated its numbers. The lock is
  // held until the text is built, covering both.
  static std::uint64_t counter = 0;
  std::lock_guard lock(mutex);
  std::uint64_t high = random();
  std::uint64_t low = random();
  return fmt::format("<{:016x}{:016x}.{:x}@{}>", high, low, ++counter, domain);
}

// Quoted-printable keeps mostly-ASCII text readable and every line short, and needs no 8BITMIME
// from the server. A '.' opening a line stays as it is: libcurl dot-stuffs while sending.
void append_qp_line(std::string_view line, std::string& out) {
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = byte(line[i]);
    bool last = i + 1 == line.size();
    // A space or tab ending the line is escaped (as "=20" or "=09"), because mail systems may
    // strip trailing white space.
    bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
    std::size_t width = literal ? 1 : 3;
    // An escape is never split: at column 72 it just fits, at 73 the soft break comes first. A
    // line of 80 letters becomes 75 and 5.
    if (column + width > kQpWidth) {
      out += "=\r\n";
      column = 0;
    }
    if (literal) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('=');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    column += width;
  }
  out += "\r\n";
}

// CRLF, a lone CR and a lone LF each end a line and come out as CRLF. Text without a final break
// gets one, empty text gives nothing, and "a\n\nb" gives three lines, the middle one empty.
std::string quoted_printable(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    append_qp_line(text.substr(start, end - start), out);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return out;
}

} // namespace

bool is_valid_mail_address(std::string_view address) { return !address_problem(address); }

// Two calls with equal arguments still differ in their Message-ID.
Result<ComposedMail> compose_mail(const MailMessage& message,
                                  std::chrono::system_clock::time_point date) {
  if (auto problem = address_problem(message.from.address)) {
    return Error{fmt::format("From address {} is not a valid mailbox: {}",
                             quoted_for_error(message.from.address), *problem)};
  }
  if (message.to.empty()) return Error{"the message has no To address"};
  for (std::size_t i = 0; i < message.to.size(); ++i) {
    if (auto problem = address_problem(message.to[i].address)) {
      return Error{fmt::format("To address {} {} is not a valid mailbox: {}", i + 1,
                               quoted_for_error(message.to[i].address), *problem)};
    }
  }

  ComposedMail mail;
  mail.sender = message.from.address;
  std::string to = "To: ";
  for (const Mailbox& box : message.to) {
    mail.recipients.push_back(box.address);
    // "To: " has 4 characters, so anything longer already holds a mailbox.
    if (to.size() > 4) to += ", ";
    to += mailbox_text(box);
  }
  const std::string& from = message.from.address;
  mail.message_id = message_id(std::string_view(from).substr(from.find('@') + 1));

  // The Message-ID has no space to fold at, but address_problem caps the address at 254
  // characters, which keeps this line well below kHardLineLimit.
  const std::string headers[] = {
      date_header(date),
      fold("From: " + mailbox_text(message.from)),
      fold(to),
      subject_header(message.subject),
      "Message-ID: " + mail.message_id,
      "MIME-Version: 1.0",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: quoted-printable",
  };
  for (const std::string& header : headers) mail.data += header + "\r\n";
  // The empty line that ends the headers, needed even when the body is empty.
  mail.data += "\r\n";
  mail.data += quoted_printable(valid_utf8(message.body));

  // The fields set from here on carry no encoding, folding or escaping, but get the same UTF-8 and
  // control character treatment as the headers, so both say the same. The text keeps its line
  // breaks as given.
  const auto part = [](const Mailbox& box) {
    return Mailbox{box.address, one_line(valid_utf8(box.name))};
  };
  mail.from = part(message.from);
  for (const Mailbox& box : message.to) mail.to.push_back(part(box));
  mail.subject = one_line(valid_utf8(message.subject));
  mail.text = valid_utf8(message.body);
  return mail;
}

Result<ComposedMail> compose_mail(const MailMessage& message) {
  return compose_mail(message, std::chrono::system_clock::now());
}

} // namespace zc::net
