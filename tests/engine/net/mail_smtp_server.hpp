#pragma once
// A real SMTP server (smtp_server.py on aiosmtpd) run as a child process, and the certificates
// it presents, made with the openssl command line.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace zc::test {

struct MailCertificates {
  std::filesystem::path ca;     // the test CA; no system store trusts it
  std::filesystem::path server; // for 127.0.0.1, signed by the CA
  std::filesystem::path server_key;
  std::filesystem::path other; // for mail.other.example, signed by the CA
  std::filesystem::path other_key;
};

// Made once per test run in a folder removed at exit. Throws when openssl fails.
const MailCertificates& mail_certificates();

class SmtpServer {
public:
  struct Options {
    std::string user;
    std::string password;
    // Both empty: no STARTTLS, and AUTH and mail taken in plain text from anyone.
    std::filesystem::path cert;
    std::filesystem::path key;
    // The first `hold` connections are taken and never answered ({"event": "held"}); later ones
    // reach the server.
    int hold = 0;
  };

  SmtpServer() = default;
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // Starts the server in `dir` and waits until it accepts connections; the error text or "".
  std::string start(const std::filesystem::path& dir, const Options& options);
  int port() const { return port_; }
  // What the server recorded so far: one JSON object per AUTH attempt ({"event": "auth", ...}),
  // per message ({"event": "message", ...}) and per held connection.
  std::vector<nlohmann::json> recorded() const;
  // Stops the server and returns all it recorded.
  std::vector<nlohmann::json> stop();

private:
  void kill_child();

  int pid_ = -1;
  int port_ = 0;
  std::filesystem::path record_;
};

// Accepts TCP connections (through the backlog) and never says a word.
class SilentListener {
public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

std::string from_hex(const std::string& hex);

} // namespace zc::test
