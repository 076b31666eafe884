#pragma once
// How the mail client's worker threads hand a message on: straight to an SMTP server
// (mail_smtp.cpp; a build without SMTP has mail_no_smtp.cpp instead), or as JSON to an HTTP(S)
// relay that holds the account (mail_relay.cpp).
#include "engine/core/result.hpp"
#include "engine/net/mail_account.hpp"
#include "engine/net/mail_message.hpp"

#include <functional>
#include <memory>
#include <string>

namespace zc::net {

// The failure of a send that abort() ended.
inline constexpr const char* kMailShutDownWhileSending = "the mail client shut down while sending";

// One worker thread's: one send at a time.
class MailTransport {
public:
  MailTransport() = default;
  virtual ~MailTransport() = default;
  MailTransport(const MailTransport&) = delete;
  MailTransport& operator=(const MailTransport&) = delete;

  // Blocks until the message was taken; why it was not otherwise.
  virtual Status send(const ComposedMail& mail) = 0;
  // Any thread: ends the send in flight as soon as the transport can, and every later one before
  // it starts.
  virtual void abort() = 0;
};

// Where an account's mail goes.
struct MailRoute {
  std::string server; // for log lines: host:port, or the relay's address
  std::function<std::unique_ptr<MailTransport>()> open; // one transport per worker thread
};

// Both fail, looking nothing up, for settings that cannot work. `account` outlives the route.
Result<MailRoute> smtp_route(const MailAccount& account);
Result<MailRoute> relay_route(const MailAccount& account);

} // namespace zc::net
