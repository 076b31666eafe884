#pragma once
// Sends mail in the background over SMTP with STARTTLS and login (libcurl), or through a relay
// (MailAccount::relay_url) as JSON over HTTP(S).
#include "engine/net/mail_account.hpp"
#include "engine/net/mail_message.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace zc::net {

enum class SendState { pending, sent, failed };

// The outcome of one send, filled in by the client's worker thread.
class SendTicket {
public:
  SendState state() const { return state_.load(std::memory_order_acquire); }
  // Never blocks; a game loop can poll it every frame.
  bool done() const { return state() != SendState::pending; }
  // Why the send failed; empty otherwise.
  std::string error() const;
  // Empty when the message could not be composed.
  const std::string& message_id() const { return message_id_; }
  // Blocks until done or `timeout` has passed; returns done().
  bool wait_for(std::chrono::milliseconds timeout) const;

private:
  friend class MailClient;
  explicit SendTicket(std::string message_id) : message_id_(std::move(message_id)) {}
  void finish(SendState state, std::string error);

  const std::string message_id_;
  std::atomic<SendState> state_{SendState::pending};
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::string error_;
};

// Each send is independent of the others: it runs on a thread and a connection of its own, so a
// server that stalls one send holds back no other. At most kMaxSends run at once; further sends
// wait in order for a free thread, at most kMaxWaiting of them, and a send beyond those fails at
// once. Threads are started as sends need them and kept until the client goes.
// Peer and host name verification are always on and STARTTLS is required: a server that cannot
// prove who it is, or offers no TLS, gets neither credentials nor mail. A relay gets no
// credentials at all; its 2xx answer means sent.
class MailClient {
public:
  static constexpr std::size_t kMaxSends = 4;
  static constexpr std::size_t kMaxWaiting = 64;

  explicit MailClient(MailAccount account);
  // Aborts the sends in flight and fails those still waiting; joins the threads.
  ~MailClient();
  MailClient(const MailClient&) = delete;
  MailClient& operator=(const MailClient&) = delete;

  // Composes with the account's sender when the message names none.
  std::shared_ptr<const SendTicket> send(const MailMessage& message);
  std::shared_ptr<const SendTicket> send(ComposedMail mail);

private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

} // namespace zc::net
