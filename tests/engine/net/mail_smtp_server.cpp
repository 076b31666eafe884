#include "tests/engine/net/mail_smtp_server.hpp"

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zc::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 15s;
constexpr const char* kServerScript = ZC_SOURCE_DIR "/tests/engine/net/smtp_server.py";

int spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void run_openssl(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), ZC_OPENSSL);
  const std::string log = (dir / "openssl.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int pid = spawn(args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("openssl " + args.at(1) + " failed:\n" + read_file(log));
}

void make_server_certificate(const std::filesystem::path& dir, const std::string& name,
                             const std::string& alt_name) {
  const std::string key = (dir / (name + ".key")).string();
  const std::string csr = (dir / (name + ".csr")).string();
  const std::string ext = (dir / (name + ".ext")).string();
  write_file(ext, "subjectAltName=" + alt_name +
                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  run_openssl(dir, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=" + name});
  run_openssl(dir, {"x509", "-req", "-in", csr, "-CA", (dir / "ca.pem").string(), "-CAkey",
                    (dir / "ca.key").string(), "-days", "2", "-extfile", ext, "-out",
                    (dir / (name + ".pem")).string()});
}

MailCertificates make_certificates(const std::filesystem::path& dir) {
  run_openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", (dir / "ca.key").string(), "-out",
                    (dir / "ca.pem").string(), "-days", "2", "-subj", "/CN=Zorbel Test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
  make_server_certificate(dir, "server", "IP:127.0.0.1");
  make_server_certificate(dir, "other", "DNS:mail.other.example");
  return {dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "other.pem",
          dir / "other.key"};
}

} // namespace

const MailCertificates& mail_certificates() {
  static TempDir dir;
  static const MailCertificates certificates = make_certificates(dir.path());
  return certificates;
}

SmtpServer::~SmtpServer() { kill_child(); }

std::string SmtpServer::start(const std::filesystem::path& dir, const Options& options) {
  record_ = dir / "smtp-record.jsonl";
  const auto port_file = dir / "smtp-port";
  std::filesystem::remove(record_);
  std::filesystem::remove(port_file);
  // -I: the environment's PYTHON* settings could point at another interpreter's modules.
  std::vector<std::string> args = {
      ZC_SYSTEM_PYTHON, "-I",     kServerScript, "--port-file", port_file.string(), "--record",
      record_.string(), "--user", options.user,  "--password",  options.password};
  if (!options.cert.empty())
    args.insert(args.end(), {"--cert", options.cert.string(), "--key", options.key.string()});
  if (options.hold > 0) args.insert(args.end(), {"--hold", std::to_string(options.hold)});
  pid_ = spawn(args, nullptr);
  if (pid_ < 0) return "cannot start " ZC_SYSTEM_PYTHON;

  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(port_file)) {
      port_ = std::stoi(read_file(port_file));
      return {};
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return "the SMTP server exited while starting";
    }
    std::this_thread::sleep_for(20ms);
  }
  kill_child();
  return "the SMTP server did not start in time";
}

std::vector<nlohmann::json> SmtpServer::stop() {
  kill_child();
  return recorded();
}

std::vector<nlohmann::json> SmtpServer::recorded() const {
  std::vector<nlohmann::json> events;
  std::ifstream in(record_);
  std::stringstream text;
  text << in.rdbuf();
  // Whole lines only: a running server may be half-way through the last one.
  const std::string all = text.str();
  for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
    if (end > at) events.push_back(nlohmann::json::parse(all.substr(at, end - at)));
  return events;
}

void SmtpServer::kill_child() {
  if (pid_ < 0) return;
  stop_child(pid_);
  pid_ = -1;
}

SilentListener::SilentListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

} // namespace zc::test
