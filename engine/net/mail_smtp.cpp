// Mail over SMTP with STARTTLS and login (libcurl), one connection a send.
#include "engine/net/curl_setup.hpp"
#include "engine/net/mail_transport.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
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

class SmtpTransport final : public MailTransport {
public:
  SmtpTransport(const MailAccount& account, std::string url)
      : account_(account), url_(std::move(url)), multi_(curl_multi_init()) {}

  ~SmtpTransport() override {
    if (multi_) curl_multi_cleanup(multi_);
  }
  SmtpTransport(const SmtpTransport&) = delete;
  SmtpTransport& operator=(const SmtpTransport&) = delete;

  void abort() override {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // libcurl waits for replies, QUIT's among them, inside blocking loops that neither
    // curl_multi_wakeup() nor a progress callback can end; a shut-down socket ends them at once.
    for (curl_socket_t socket : sockets_) shutdown(socket, SHUT_RDWR);
    if (multi_) curl_multi_wakeup(multi_);
  }

  Status send(const ComposedMail& mail) override;

private:
  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<SmtpTransport*>(user);
    std::lock_guard lock(self->mutex_);
    if (self->aborted_) return CURL_SOCKET_BAD;
    int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket >= 0) self->sockets_.push_back(socket);
    return socket >= 0 ? socket : CURL_SOCKET_BAD;
  }

  // Under the lock, so abort() never shuts down a number already reused for another file.
  static int close_socket(void* user, curl_socket_t socket) {
    auto* self = static_cast<SmtpTransport*>(user);
    std::lock_guard lock(self->mutex_);
    std::erase(self->sockets_, socket);
    return close(socket);
  }

  bool aborted() {
    std::lock_guard lock(mutex_);
    return aborted_;
  }

  const MailAccount& account_; // the client's, which outlives its threads
  const std::string url_;
  CURLM* const multi_;
  std::mutex mutex_;
  bool aborted_ = false;
  std::vector<curl_socket_t> sockets_; // open sockets of the transfer in flight
};

Status SmtpTransport::send(const ComposedMail& mail) {
  if (!multi_) return Error{"libcurl could not start"};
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
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url_.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_USE_SSL, long{CURLUSESSL_ALL}) == CURLE_OK;
  ok = ok && set_tls_trust(e, account_.ca_file);
  ok = ok && curl_easy_setopt(e, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}) == CURLE_OK;
  if (!account_.username.empty()) {
    ok = ok && curl_easy_setopt(e, CURLOPT_USERNAME, account_.username.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PASSWORD, account_.password.c_str()) == CURLE_OK;
  }
  ok = ok && curl_easy_setopt(e, CURLOPT_MAIL_FROM, sender.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_UPLOAD, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_READFUNCTION, read_upload) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_READDATA, &upload) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE,
                              static_cast<curl_off_t>(mail.data.size())) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(account_.connect_timeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(account_.total_timeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  // Mail is rare: an idle connection kept open would only make the destructor wait on QUIT.
  ok = ok && curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, open_socket) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, close_socket) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK;
  if (!ok) return Error{"libcurl lacks an option this client needs"};

  if (curl_multi_add_handle(multi_, e) != CURLM_OK) return Error{"libcurl could not start"};
  int running = 1;
  CURLMcode polled = CURLM_OK;
  while (polled == CURLM_OK && !aborted()) {
    polled = curl_multi_perform(multi_, &running);
    if (polled != CURLM_OK || !running) break;
    // Returns early on socket activity or on abort()'s wake-up.
    polled = curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
  }
  std::optional<CURLcode> result;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &queued))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
  curl_multi_remove_handle(multi_, e);

  if (result == CURLE_OK) return {};
  if (aborted()) return Error{kMailShutDownWhileSending};
  if (!result) return Error{fmt::format("libcurl failed: {}", curl_multi_strerror(polled))};
  std::string text = curl_easy_strerror(*result);
  if (error_buffer[0] != '\0') text += fmt::format(" ({})", error_buffer);
  return Error{without_password(std::move(text), account_.password)};
}

} // namespace

Result<MailRoute> smtp_route(const MailAccount& account) {
  initialise_curl();
  auto url = server_url(account);
  // A host setting typed as "user:password@host" is refused, and not repeated as it was.
  if (!url) return Error{without_password(url.error(), account.password)};
  MailRoute route;
  route.server =
      without_password(fmt::format("{}:{}", account.host, account.port), account.password);
  route.open = [&account, url = std::move(url).value()] {
    return std::make_unique<SmtpTransport>(account, url);
  };
  return route;
}

} // namespace zc::net
