// Poster over the browser's fetch (engine/net/poster_fetch.cpp) against run.mjs's peer, a server
// of another origin (--peer): an answer with its status, body and exposed Retry-After, the answer
// limit, the time limit, abort from another thread, and an origin the peer does not allow.
// run.mjs waits for the last line.
#include "engine/net/poster.hpp"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zc::net::Poster;
using zc::net::PostOutcome;
using zc::net::TransferLimits;
using Clock = std::chrono::steady_clock;

bool failed = false;

void check(bool ok, const std::string& what, const PostOutcome& outcome) {
  std::printf("%s %s (%s)\n", ok ? "ok:" : "FAILED:", what.c_str(), outcome.summary().c_str());
  failed = failed || !ok;
}

void run(const std::string& peer) {
  {
    Poster poster{TransferLimits()};
    const std::string body = R"({"event":"app_open","ü":"✓"})";
    const PostOutcome answer = poster.post(
        peer + "/echo", {"Content-Type: application/json", "X-Sentry-Auth: Sentry key=1"}, body);
    check(answer.kind == PostOutcome::Kind::answered && answer.status == 201 &&
              answer.body == body && answer.retry_after == 7s,
          "an answer: status, body and Retry-After", answer);
    const PostOutcome busy = poster.post(peer + "/busy", {"Content-Type: text/plain"}, "x");
    check(busy.kind == PostOutcome::Kind::answered && busy.status == 503 && !busy.accepted() &&
              busy.retry_after && *busy.retry_after > 100s && *busy.retry_after <= 120s,
          "a refusal with a Retry-After date", busy);
    const PostOutcome hidden = poster.post(peer + "/no-cors", {"Content-Type: text/plain"}, "x");
    check(hidden.kind == PostOutcome::Kind::network_error, "an origin the peer does not allow",
          hidden);
  }
  {
    TransferLimits limits;
    limits.max_response_bytes = 1024;
    Poster poster(limits);
    const PostOutcome big = poster.post(peer + "/big", {}, "x");
    check(big.kind == PostOutcome::Kind::network_error &&
              big.error == "answer larger than 1024 bytes",
          "an answer over the limit", big);
  }
  {
    TransferLimits limits;
    limits.total_timeout = 300ms;
    Poster poster(limits);
    const auto began = Clock::now();
    const PostOutcome slow = poster.post(peer + "/slow", {}, "x");
    check(slow.kind == PostOutcome::Kind::network_error &&
              slow.error.find("timed out") != std::string::npos && Clock::now() - began < 3s,
          "a peer that never answers, within the time limit", slow);
  }
  {
    Poster poster{TransferLimits()};
    std::thread stopper([&poster] {
      std::this_thread::sleep_for(300ms);
      poster.abort();
    });
    const auto began = Clock::now();
    const PostOutcome stopped = poster.post(peer + "/slow", {}, "x");
    stopper.join();
    check(stopped.kind == PostOutcome::Kind::aborted && Clock::now() - began < 3s,
          "abort() from another thread ends the post in flight", stopped);
    const PostOutcome later = poster.post(peer + "/echo", {}, "x");
    check(later.kind == PostOutcome::Kind::aborted, "and every later one", later);
  }
  std::puts(failed ? "web check failed" : "web check ok");
}

} // namespace

int main() {
  const std::string peer =
      emscripten_run_script_string("new URLSearchParams(location.search).get('peer') || ''");
  if (peer.empty()) {
    std::puts("no peer given (?peer=URL)");
    std::puts("web check failed");
    return 0;
  }
  // A post blocks its thread until the main thread has run it: main returns to the browser, and
  // the runtime stays.
  std::thread([peer] { run(peer); }).detach();
  return 0;
}
