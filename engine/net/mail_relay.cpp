// Mail as JSON to a relay that holds the account and sends it on over SMTP: the way out of a
// program that must hold no mail secret (a browser). The relay composes the message from the
// parts; docs/engine.md shows the document.
#include "engine/net/mail_transport.hpp"
#include "engine/net/poster.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zc::net {
namespace {

nlohmann::json mailbox_json(const Mailbox& box) {
  return {{"address", box.address}, {"name", box.name}};
}

// Never the account's user name or password: the relay has its own.
std::string relay_document(const ComposedMail& mail) {
  nlohmann::json to = nlohmann::json::array();
  for (const Mailbox& box : mail.to) to.push_back(mailbox_json(box));
  const nlohmann::json doc = {{"messageId", mail.message_id},
                              {"from", mailbox_json(mail.from)},
                              {"to", std::move(to)},
                              {"subject", mail.subject},
                              {"text", mail.text}};
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class RelayTransport final : public MailTransport {
public:
  RelayTransport(const MailAccount& account) : url_(account.relay_url), poster_(account) {}

  Status send(const ComposedMail& mail) override {
    const PostOutcome outcome =
        poster_.post(url_, {"Content-Type: application/json"}, relay_document(mail));
    if (outcome.kind == PostOutcome::Kind::aborted) return Error{kMailShutDownWhileSending};
    if (outcome.accepted()) return {};
    // An answer's body is not repeated: it may quote the addresses.
    if (outcome.kind == PostOutcome::Kind::answered)
      return Error{fmt::format("the mail relay answered HTTP {}", outcome.status)};
    return Error{fmt::format("the mail relay is unreachable: {}", outcome.error)};
  }

  void abort() override { poster_.abort(); }

private:
  const std::string& url_;
  Poster poster_;
};

} // namespace

Result<MailRoute> relay_route(const MailAccount& account) {
  const std::string& url = account.relay_url;
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return Error{fmt::format("mail relay address \"{}\" is not an http(s) address", url)};
  MailRoute route;
  route.server = url;
  route.open = [&account] { return std::make_unique<RelayTransport>(account); };
  return route;
}

} // namespace zc::net
