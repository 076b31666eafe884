#pragma once
// A cpp-httplib server on a free 127.0.0.1 port, served from a background thread, for tests that
// talk to a real HTTP peer.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace zc::test {

class TestServer {
public:
  explicit TestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                      std::string scheme = "http");
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Add handlers before the first request reaches them.
  httplib::Server& routes() { return *server_; }
  std::string url(const std::string& path) const;
  int port() const { return port_; }

private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

} // namespace zc::test
