#include "tests/support/fault_server.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace zc::test {
namespace {

using namespace std::chrono_literals;

// Waits up to `ms` for `fd` to be readable; false when it is not (or on error).
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the request head (up to its blank line) or gives up after a second.
void read_request(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && readable(fd, 1000)) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
}

} // namespace

FaultServer::FaultServer(Fault fault) : fault_(fault) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("fault server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      if (!readable(listener_, 20)) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      std::lock_guard lock(mutex_);
      clients_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  });
}

FaultServer::~FaultServer() {
  stopping_ = true;
  acceptor_.join();
  std::lock_guard lock(mutex_);
  for (auto& t : clients_) t.join();
  ::close(listener_);
}

void FaultServer::serve(int client) {
  auto pause = [this](std::chrono::milliseconds total) {
    for (auto waited = 0ms; waited < total && !stopping_; waited += 10ms) {
      std::this_thread::sleep_for(10ms);
    }
    return !stopping_;
  };
  if (fault_ == Fault::silent) {
    while (pause(100ms)) {
    }
    return;
  }
  read_request(client);
  switch (fault_) {
  case Fault::silent:
    break;
  case Fault::byte_a_second: {
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\n2024-12-24/08:00:00";
    for (const char c : response) {
      if (!send_all(client, std::string(1, c)) || !pause(1000ms)) return;
    }
    break;
  }
  case Fault::endless_body: {
    if (!send_all(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    const std::string chunk = "1000\r\n" + std::string(0x1000, 'z') + "\r\n";
    while (!stopping_ && send_all(client, chunk)) {
    }
    break;
  }
  case Fault::close_mid_body:
    send_all(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n2024-12-24");
    break;
  case Fault::redirect_loop:
    send_all(client, "HTTP/1.1 302 Found\r\nLocation: " + url() +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    break;
  }
}

} // namespace zc::test
