#pragma once
// An SMTP account, as the deployment settings give it and the mail client uses it.
#include "engine/net/transfer_limits.hpp"

#include <string>

namespace zc::net {

// Of the transfer limits, mail uses the timeouts (non-positive ones mean the defaults) and the CA
// file; over SMTP it bounds no answer and sends no user agent, a relay's answer is bounded as any.
struct MailAccount : TransferLimits {
  MailAccount() { total_timeout = std::chrono::seconds(60); }

  std::string host;     // empty: every send fails at once, with a line, looking nothing up
  int port = 587;       // submission, STARTTLS
  std::string username; // empty: no login
  std::string password; // never logged, never part of an error text
  std::string from;     // sender of messages whose From address is empty
  // An http(s) address that takes each message as JSON and sends it on with an account of its own
  // (a browser holds no mail secret and speaks no SMTP). When set, the fields above are not used.
  std::string relay_url;
  // Where the app's feedback mail goes; the client itself never reads it.
  std::string feedback_to;
  // False: the client writes no line about a send's outcome, and its caller alone decides what
  // to say (the ticket still has it). Settings that cannot work (no host) are said either way.
  bool log_outcome = true;

  bool operator==(const MailAccount&) const = default;

  // The keys of the settings file's "mail" record: the account, relayUrl, feedbackTo and the two
  // timeouts.
  static void describe(Describer<MailAccount>& d);
};

} // namespace zc::net
