#pragma once
// A loopback TCP peer that misbehaves the way broken or hostile web servers do, for tests of what
// the app survives. It counts the connections it accepted.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zc::test {

enum class Fault {
  silent,         // accepts and never reads or answers
  byte_a_second,  // a valid response, one byte a second
  endless_body,   // a chunked body that never ends, as fast as it can
  close_mid_body, // promises 1000 bytes, sends 10 and closes
  redirect_loop,  // redirects to itself, forever
};

// Every fault, with a name for test output.
inline constexpr std::pair<const char*, Fault> kEveryFault[] = {
    {"silent", Fault::silent},
    {"byte a second", Fault::byte_a_second},
    {"endless body", Fault::endless_body},
    {"close mid-body", Fault::close_mid_body},
    {"redirect loop", Fault::redirect_loop},
};

class FaultServer {
public:
  explicit FaultServer(Fault fault);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
  std::size_t connections() const { return connections_.load(); }

private:
  void serve(int client);

  Fault fault_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::mutex mutex_;
  std::vector<std::thread> clients_;
  std::thread acceptor_;
};

} // namespace zc::test
