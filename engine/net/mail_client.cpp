#include "engine/net/mail_client.hpp"

#include "engine/net/curl_setup.hpp"

#include "engine/core/log.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace zc::net {
namespace {

constexpr int kPollMs = 1000;

struct Upload {
  std::string_view data;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
  upload->data.copy(buffer, n, upload->offset);
  upload->offset += n;
  return n;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Builds smtp://host:port with libcurl's own parser, so a host setting cannot smuggle in a
// path, user info or another scheme.
Result<std::string> server_url(const MailAccount& account) {
  if (account.host.empty()) return Error{"no mail server host is set"};
  if (account.port < 1 || account.port > 65535)
    return Error{fmt::format("mail server port {} is out of range", account.port)};
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return Error{"out of memory"};
  std::string host = account.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string port = std::to_string(account.port);
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)
    return Error{fmt::format("mail server host \"{}\" is not a host name", account.host)};
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
    return Error{fmt::format("mail server host \"{}\" is not a host name", account.host)};
  std::string result = text;
  curl_free(text);
  return result;
}

// libcurl's messages are built from server replies and names, not from credentials; the
// password is masked anyway in case a server echoes it back.
std::string without_password(std::string text, const std::string& password) {
  if (password.empty()) return text;
  constexpr std::string_view kMask = "***";
  for (auto at = text.find(password); at != std::string::npos;
       at = text.find(password, at + kMask.size()))
    text.replace(at, password.size(), kMask);
  return text;
}

std::string recipient_list(const ComposedMail& mail) {
  std::string out;
  for (const std::string& r : mail.recipients) out += (out.empty() ? "" : ", ") + r;
  return out;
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
    initialise_curl();
    url = server_url(account);
    // A host setting typed as "user:password@host" is refused, and not repeated as it was.
    if (!url) url = Error{without_password(url.error(), account.password)};
    server = without_password(fmt::format("{}:{}", account.host, account.port), account.password);
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      // libcurl waits for replies, QUIT's among them, inside blocking loops that neither
      // curl_multi_wakeup() nor a progress callback can end; a shut-down socket ends them at once.
      for (curl_socket_t socket : sockets) shutdown(socket, SHUT_RDWR);
      for (CURLM* multi : multis) curl_multi_wakeup(multi);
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

  // One thread: its own multi handle, one send at a time.
  void run() {
    CURLM* multi = curl_multi_init();
    {
      std::lock_guard lock(mutex);
      if (multi) multis.push_back(multi);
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
      report(job, transfer(multi, job.mail));
      std::lock_guard lock(mutex);
      ++idle;
    }
    // Under the lock, so the destructor never wakes a handle being cleaned up.
    {
      std::lock_guard lock(mutex);
      std::erase(multis, multi);
    }
    if (multi) curl_multi_cleanup(multi);
  }

  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<Pool*>(user);
    std::lock_guard lock(self->mutex);
    if (self->stopping) return CURL_SOCKET_BAD;
    int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket >= 0) self->sockets.push_back(socket);
    return socket >= 0 ? socket : CURL_SOCKET_BAD;
  }

  // Under the lock, so the destructor never shuts down a number already reused for another file.
  static int close_socket(void* user, curl_socket_t socket) {
    auto* self = static_cast<Pool*>(user);
    std::lock_guard lock(self->mutex);
    std::erase(self->sockets, socket);
    return close(socket);
  }

  // Fails with the reason the server did not take the message.
  Status transfer(CURLM* multi, const ComposedMail& mail) {
    if (!multi) return Error{"libcurl could not start"};
    if (!url) return Error{url.error()};
    curl_slist* list = nullptr;
    for (const std::string& r : mail.recipients) {
      curl_slist* grown = curl_slist_append(list, ("<" + r + ">").c_str());
      if (!grown) {
        curl_slist_free_all(list);
        return Error{"out of memory"};
      }
      list = grown;
    }
    std::unique_ptr<curl_slist, SlistDeleter> rcpt(list);
    const std::string sender = "<" + mail.sender + ">";
    Upload upload{mail.data};
    char error_buffer[CURL_ERROR_SIZE] = {};
    // Declared last, so cleaned up before everything it points to.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return Error{"libcurl could not start"};

    CURL* e = easy.get();
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.value().c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_USE_SSL, long{CURLUSESSL_ALL}) == CURLE_OK;
    ok = ok && set_tls_trust(e, account.ca_file);
    ok = ok && curl_easy_setopt(e, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}) == CURLE_OK;
    if (!account.username.empty()) {
      ok = ok && curl_easy_setopt(e, CURLOPT_USERNAME, account.username.c_str()) == CURLE_OK;
      ok = ok && curl_easy_setopt(e, CURLOPT_PASSWORD, account.password.c_str()) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(e, CURLOPT_MAIL_FROM, sender.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_UPLOAD, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_READFUNCTION, read_upload) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_READDATA, &upload) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE,
                                static_cast<curl_off_t>(mail.data.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(account.connect_timeout.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                                static_cast<long>(account.total_timeout.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
    // Mail is rare: an idle connection kept open would only make the destructor wait on QUIT.
    ok = ok && curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, open_socket) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, close_socket) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK;
    if (!ok) return Error{"libcurl lacks an option this client needs"};

    if (curl_multi_add_handle(multi, e) != CURLM_OK) return Error{"libcurl could not start"};
    int running = 1;
    CURLMcode polled = CURLM_OK;
    while (polled == CURLM_OK && !stop_requested()) {
      polled = curl_multi_perform(multi, &running);
      if (polled != CURLM_OK || !running) break;
      // Returns early on socket activity or on curl_multi_wakeup() from the destructor.
      polled = curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    std::optional<CURLcode> result;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
    curl_multi_remove_handle(multi, e);

    if (result == CURLE_OK) return {};
    if (stop_requested()) return Error{"the mail client shut down while sending"};
    if (!result) return Error{fmt::format("libcurl failed: {}", curl_multi_strerror(polled))};
    if (*result == CURLE_OK) return {};
    std::string text = curl_easy_strerror(*result);
    if (error_buffer[0] != '\0') text += fmt::format(" ({})", error_buffer);
    return Error{without_password(std::move(text), account.password)};
  }

  bool stop_requested() {
    std::lock_guard lock(mutex);
    return stopping;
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
  Result<std::string> url{Error{}};
  std::string server; // host:port for log lines
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue; // sends not yet taken by a thread
  bool stopping = false;
  std::size_t idle = 0;               // threads without a send
  std::vector<curl_socket_t> sockets; // open sockets of every transfer in flight
  std::vector<CURLM*> multis;         // each thread's, to wake it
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
  // Settings that cannot work (no host among them) fail here, so nothing is queued, no thread
  // starts and nothing is looked up. That is the deployment's fault rather than an outcome of
  // the send, so it is said whatever `log_outcome` asks.
  Status refused = pool_->url ? Status{} : Status{Error{pool_->url.error()}};
  if (refused) refused = pool_->enqueue(mail, ticket);
  if (!refused) {
    if (!pool_->url || pool_->account.log_outcome) {
      log::error("mail {} to {} not sent: {}", mail.message_id, recipient_list(mail),
                 refused.error());
    }
    ticket->finish(SendState::failed, refused.error());
  }
  return ticket;
}

} // namespace zc::net
