#pragma once
// The local service stack (tools/local_services/serve.py, on Debian's Python) as a child process,
// for tests that run the app against it. Everything listens on 127.0.0.1 only.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zc::test {

class LocalServices {
public:
  // Starts the stack in `dir` with serve.py's `options` (e.g. {"--mail-tls", "none"}) and waits
  // until every service listens. Throws, with what the stack said, when it does not start.
  explicit LocalServices(const std::filesystem::path& dir, std::vector<std::string> options = {});
  // SIGTERM, then SIGKILL if it lingers.
  ~LocalServices();
  LocalServices(const LocalServices&) = delete;
  LocalServices& operator=(const LocalServices&) = delete;

  // DIR/state.json: every address and key, the CA ("ca"), the mail account with its password.
  const nlohmann::json& state() const { return state_; }
  // The deployment settings the app reads with --settings (no password in it).
  std::filesystem::path settings_file() const { return state_["settings"].get<std::string>(); }
  std::string mail_password() const { return state_["mail"]["password"].get<std::string>(); }

  // The request log's records of one service ("smtp", "analytics", ...), in order.
  std::vector<nlohmann::json> requests(const std::string& service) const;
  // Polls the log until `done` holds for the records of `service`; the records then.
  std::vector<nlohmann::json>
  wait_for(const std::string& service,
           const std::function<bool(const std::vector<nlohmann::json>&)>& done,
           std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
  std::filesystem::path dir_;
  int pid_ = -1;
  nlohmann::json state_;
};

} // namespace zc::test
