#include "engine/net/mail_service.hpp"

#include "engine/core/log.hpp"

#include <algorithm>
#include <iterator>

namespace zc {

MailService::~MailService() {
  const auto deadline = grace_end_.value_or(std::chrono::steady_clock::now() + kQuitGrace);
  std::size_t unfinished = 0;
  for (const auto& ticket : tickets_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!ticket->done() && (left.count() <= 0 || !ticket->wait_for(left))) ++unfinished;
  }
  // The clients go after this, aborting what is left.
  if (unfinished > 0) {
    log::warning("mail: {} send(s) not finished {} s after the end of the run; aborted", unfinished,
                 kQuitGrace.count());
  }
}

void MailService::stop_threads() {
  if (!grace_end_) grace_end_ = std::chrono::steady_clock::now() + kQuitGrace;
}

bool MailService::threads_stopped() const {
  return in_flight() == 0 || (grace_end_ && std::chrono::steady_clock::now() >= *grace_end_);
}

std::shared_ptr<const net::SendTicket> MailService::send(const net::MailAccount& account,
                                                         net::ComposedMail mail) {
  auto it = std::find_if(clients_.begin(), clients_.end(),
                         [&](const auto& entry) { return entry.first == account; });
  if (it == clients_.end()) {
    clients_.emplace_back(account, std::make_unique<net::MailClient>(account));
    it = std::prev(clients_.end());
  }
  std::erase_if(tickets_, [](const auto& ticket) { return ticket->done(); });
  return tickets_.emplace_back(it->second->send(std::move(mail)));
}

std::size_t MailService::in_flight() const {
  return static_cast<std::size_t>(std::count_if(
      tickets_.begin(), tickets_.end(), [](const auto& ticket) { return !ticket->done(); }));
}

} // namespace zc
