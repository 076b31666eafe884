#pragma once
// Outgoing mail as a runtime service. A component hands a message over and forgets it: the client
// that sends it belongs to the service, so a send outlives the component that asked for it, and
// each send goes out on its own (MailClient).
//
//   require<MailService>().send(account, std::move(composed));   // returns at once
//
// Main thread only. Destroying the service (the end of the run) gives the sends handed over up to
// kQuitGrace to finish, then aborts what is still in flight; stop_threads() starts that grace for
// an end that waits across frames (the browser's, where a relay's answer comes in between).
#include "engine/core/runtime.hpp"
#include "engine/net/mail_client.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zc {

class MailService : public RuntimeService {
public:
  // Mail handed over just before the app quits still goes out, unless the server takes longer.
  static constexpr std::chrono::seconds kQuitGrace{3};

  MailService() = default;
  ~MailService() override;
  MailService(const MailService&) = delete;
  MailService& operator=(const MailService&) = delete;

  // The first send for an account starts its client; later sends with the same account share it.
  std::shared_ptr<const net::SendTicket> send(const net::MailAccount& account,
                                              net::ComposedMail mail);
  // Sends handed over that have not finished, sent or failed.
  std::size_t in_flight() const;

  // Done once every send has finished or the grace is over.
  void stop_threads() override;
  bool threads_stopped() const override;

private:
  std::optional<std::chrono::steady_clock::time_point> grace_end_;
  std::vector<std::pair<net::MailAccount, std::unique_ptr<net::MailClient>>> clients_;
  std::vector<std::shared_ptr<const net::SendTicket>> tickets_;
};

} // namespace zc
