// A build that cannot open a connection of its own (a browser): mail goes through a relay only.
#include "engine/net/mail_transport.hpp"

namespace zc::net {

Result<MailRoute> smtp_route(const MailAccount&) {
  return Error{"no mail relay is set (mail.relayUrl), and this build cannot send over SMTP"};
}

} // namespace zc::net
