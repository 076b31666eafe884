#include "engine/net/mail_client.hpp"

#include "engine/net/mail_transport.hpp"

#include "engine/core/log.hpp"

#include <fmt/format.h>

#include <deque>
#include <thread>
#include <vector>

namespace zc::net {
namespace {

std::string recipient_list(const ComposedMail& mail) {
  std::string out;
  for (const std::string& r : mail.recipients) out += (out.empty() ? "" : ", ") + r;
  return out;
}

// A relay when one is set; SMTP otherwise.
Result<MailRoute> mail_route(const MailAccount& account) {
  return account.relay_url.empty() ? smtp_route(account) : relay_route(account);
}

} // namespace

std::string SendTicket::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool SendTicket::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, timeout, [this] { return done(); });
}

void SendTicket::finish(SendState state, std::string error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    state_.store(state, std::memory_order_release);
  }
  finished_.notify_all();
}

struct MailClient::Pool {
  struct Job {
    ComposedMail mail;
    std::shared_ptr<SendTicket> ticket;
  };

  explicit Pool(MailAccount settings) : account(std::move(settings)) {
    const MailAccount defaults;
    if (account.connect_timeout.count() <= 0) account.connect_timeout = defaults.connect_timeout;
    if (account.total_timeout.count() <= 0) account.total_timeout = defaults.total_timeout;
    route = mail_route(account);
    if (route) server = route->server;
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (MailTransport* transport : transports) transport->abort();
    }
    wake.notify_all();
    // No thread is started once `stopping` is set, and none is left to take a job.
    for (std::thread& thread : threads) thread.join();
    for (Job& job : queue) report(job, Error{"the mail client shut down before sending"});
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Fails, leaving `mail` as it was, when kMaxWaiting sends are already waiting.
  Status enqueue(ComposedMail& mail, std::shared_ptr<SendTicket> ticket) {
    {
      std::lock_guard lock(mutex);
      // Jobs that idle threads are about to take are not waiting.
      if (queue.size() >= kMaxWaiting + idle) {
        return Error{fmt::format("{} mails are already waiting to be sent", kMaxWaiting)};
      }
      queue.push_back({std::move(mail), std::move(ticket)});
      if (queue.size() > idle && threads.size() < kMaxSends) {
        ++idle; // counted as idle until it takes its first job
        threads.emplace_back([this] { run(); });
      }
    }
    wake.notify_one();
    return {};
  }

  // One thread: its own transport, one send at a time.
  void run() {
    const std::unique_ptr<MailTransport> transport = route->open();
    {
      // Before any job is taken, so the destructor aborts every send.
      std::lock_guard lock(mutex);
      transports.push_back(transport.get());
    }
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) break;
        job = std::move(queue.front());
        queue.pop_front();
        --idle;
      }
      report(job, transport->send(job.mail));
      std::lock_guard lock(mutex);
      ++idle;
    }
    // Under the lock, so the destructor never aborts a transport being destroyed.
    std::lock_guard lock(mutex);
    std::erase(transports, transport.get());
  }

  void report(const Job& job, const Status& sent) {
    const ComposedMail& mail = job.mail;
    if (sent) {
      if (account.log_outcome) {
        log::info("mail {} sent to {} via {}", mail.message_id, recipient_list(mail), server);
      }
      job.ticket->finish(SendState::sent, {});
    } else {
      if (account.log_outcome) {
        log::error("mail {} to {} via {} failed: {}", mail.message_id, recipient_list(mail), server,
                   sent.error());
      }
      job.ticket->finish(SendState::failed, sent.error());
    }
  }

  MailAccount account;
  Result<MailRoute> route{Error{}};
  std::string server; // host:port or the relay's address, for log lines
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue; // sends not yet taken by a thread
  bool stopping = false;
  std::size_t idle = 0;                   // threads without a send
  std::vector<MailTransport*> transports; // each thread's, to abort it
  std::vector<std::thread> threads;
};

MailClient::MailClient(MailAccount account) : pool_(std::make_unique<Pool>(std::move(account))) {}

MailClient::~MailClient() = default;

std::shared_ptr<const SendTicket> MailClient::send(const MailMessage& message) {
  MailMessage filled = message;
  if (filled.from.address.empty()) filled.from.address = pool_->account.from;
  auto composed = compose_mail(filled);
  if (!composed) {
    log::error("mail not sent: {}", composed.error());
    std::shared_ptr<SendTicket> ticket(new SendTicket({}));
    ticket->finish(SendState::failed, composed.error());
    return ticket;
  }
  return send(std::move(composed).value());
}

std::shared_ptr<const SendTicket> MailClient::send(ComposedMail mail) {
  std::shared_ptr<SendTicket> ticket(new SendTicket(mail.message_id));
  // Settings that cannot work (no host or relay among them) fail here, so nothing is queued, no
  // thread starts and nothing is looked up. That is the deployment's fault rather than an
  // outcome of the send, so it is said whatever `log_outcome` asks.
  Status refused = pool_->route ? Status{} : Status{Error{pool_->route.error()}};
  if (refused) refused = pool_->enqueue(mail, ticket);
  if (!refused) {
    if (!pool_->route || pool_->account.log_outcome) {
      log::error("mail {} to {} not sent: {}", mail.message_id, recipient_list(mail),
                 refused.error());
    }
    ticket->finish(SendState::failed, refused.error());
  }
  return ticket;
}

} // namespace zc::net
