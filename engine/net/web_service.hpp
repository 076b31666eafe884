#pragma once
// The app's web client as a runtime service: transfers advance once a frame after the routines
// ran, and a routine awaits a request with `co_await finished(request)`.
//
//   Routine Feed::download() {
//     net::WebRequest request = runtime().service<WebService>()->client().get(url);
//     co_await finished(request);   // stopping the routine destroys `request`: the transfer aborts
//     ...
//   }
#include "engine/core/routine.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/web_client.hpp"

namespace zc {

class WebService : public RuntimeService {
public:
  explicit WebService(net::WebSettings settings = {}) : client_(std::move(settings)) {}
  net::WebClient& client() { return client_; }
  void on_after_routines(Runtime&) override { client_.poll(); }

private:
  net::WebClient client_;
};

// Goes on once the request has an outcome.
inline detail::RoutineAwait finished(const net::WebRequest& request) {
  return wait_until([&request] { return request.done(); });
}

} // namespace zc
