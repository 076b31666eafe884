#pragma once
// Plain-text UTF-8 mail, composed into the exact bytes handed to the SMTP server.
#include "engine/core/result.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zc::net {

struct Mailbox {
  std::string address; // addr-spec: local@domain
  std::string name;    // optional display name, any UTF-8
};

struct MailMessage {
  Mailbox from; // MailClient fills an empty address from its account
  std::vector<Mailbox> to;
  std::string subject; // UTF-8, one line; line breaks become spaces
  std::string body;    // UTF-8; any of LF, CRLF or CR ends a line
};

struct ComposedMail {
  std::string sender;                  // envelope MAIL FROM
  std::vector<std::string> recipients; // envelope RCPT TO
  std::string message_id;              // with angle brackets, as in the header
  // Header and body with CRLF line ends, not dot-stuffed: libcurl does that on the wire.
  std::string data;
  // The same message as parts, for a relay that composes its own: names and subject on one line,
  // every text valid UTF-8.
  Mailbox from;
  std::vector<Mailbox> to;
  std::string subject;
  std::string text; // the body, line ends as given
};

// A mailbox we can hand to any server: ASCII dot-atom local part, host name domain.
bool is_valid_mail_address(std::string_view address);

// Fails, naming the offending address, when the sender or a recipient is not a valid mailbox.
Result<ComposedMail> compose_mail(const MailMessage& message,
                                  std::chrono::system_clock::time_point date);
Result<ComposedMail> compose_mail(const MailMessage& message);

} // namespace zc::net
