// Poster in the browser: the browser's fetch(), started on the main thread, waited for on the
// calling worker. A synchronous emscripten_fetch would block the worker in a synchronous XHR,
// which takes no timeout and cannot be aborted; fetch() on the main thread takes both (an
// AbortController) and streams the answer, so an answer over the limit is cut off as it arrives.
// The main thread must keep returning to the browser (it does, between frames).
#include "engine/net/poster.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace zc::net {
namespace {

// Besides the time limit, the most the main thread may take to start a post and report it.
constexpr std::chrono::seconds kMainThreadSlack{5};

// One post, shared by the worker that waits for it and the main thread that runs it.
struct Exchange {
  enum class Field { body, retry_after, error };

  // Set before the main thread sees it.
  int id = 0;
  std::string url;
  std::string headers; // "Name: value" lines
  std::string body;
  unsigned timeout_ms = 0;
  std::size_t limit = 0;

  // Written by the main thread before `done`, read by the worker after it.
  PostOutcome outcome;
  std::string retry_after;

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false; // the worker returned without the outcome (abort, a stalled main thread)
};

using Holder = std::shared_ptr<Exchange>; // one for the main thread, from start to finish

} // namespace
} // namespace zc::net

extern "C" {

// The main thread's answers into C++: room for a field of the outcome, then the outcome.
// kind: 0 network error, 1 answered, 2 aborted.
EMSCRIPTEN_KEEPALIVE char* zc_poster_field(void* holder, int field, int size) {
  auto& x = **static_cast<zc::net::Holder*>(holder);
  using Field = zc::net::Exchange::Field;
  std::string& target = field == static_cast<int>(Field::body)          ? x.outcome.body
                        : field == static_cast<int>(Field::retry_after) ? x.retry_after
                                                                        : x.outcome.error;
  target.assign(static_cast<std::size_t>(size), '\0');
  return target.data();
}

EMSCRIPTEN_KEEPALIVE void zc_poster_finished(void* holder, int kind, int status) {
  auto* owned = static_cast<zc::net::Holder*>(holder);
  zc::net::Exchange& x = **owned;
  using Kind = zc::net::PostOutcome::Kind;
  x.outcome.kind = kind == 1 ? Kind::answered : kind == 2 ? Kind::aborted : Kind::network_error;
  x.outcome.status = status;
  if (x.outcome.kind == Kind::answered) {
    x.outcome.error.clear();
    x.outcome.retry_after = zc::net::parse_retry_after(x.retry_after, std::time(nullptr));
  } else {
    x.outcome.body.clear();
  }
  {
    std::lock_guard lock(x.mutex);
    x.done = true;
  }
  x.finished.notify_all();
  delete owned;
}

} // extern "C"

// clang-format off
// Main thread. The answer's body is read chunk by chunk and the post is aborted once it passes
// the limit; no redirect is followed (a collector that redirects a POST is misconfigured); a
// page's credentials never go along.
EM_JS(void, zc_poster_start, (void* holder, int id, const char* url, const char* headers,
                              const char* body, int body_size, unsigned timeout_ms, double limit), {
  const posts = Module.zcPosts || (Module.zcPosts = new Map());
  const controller = new AbortController();
  let why = "";
  const stop = (reason) => { why = why || reason; controller.abort(); };
  posts.set(id, stop);
  const timer = setTimeout(() => stop("timed out after " + timeout_ms + " ms"), timeout_ms);
  const request_headers = new Headers();
  for (const line of UTF8ToString(headers).split("\n")) {
    const colon = line.indexOf(":");
    if (colon > 0) request_headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
  }
  const payload = HEAPU8.slice(body, body + body_size);
  const put = (field, bytes) => {
    HEAPU8.set(bytes, _zc_poster_field(holder, field, bytes.length));
  };
  const text = (value) => new TextEncoder().encode(value);
  (async () => {
    let kind = 0;
    let status = 0;
    try {
      const response = await fetch(UTF8ToString(url), {
        method: "POST", headers: request_headers, body: payload, signal: controller.signal,
        redirect: "manual", credentials: "omit", cache: "no-store"});
      if (response.type === "opaqueredirect") throw new Error("the server redirected the post");
      const chunks = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          size += value.length;
          if (size > limit) {
            why = "answer larger than " + limit + " bytes";
            controller.abort();
            throw new Error(why);
          }
          chunks.push(value);
        }
      }
      const all = new Uint8Array(size);
      let at = 0;
      for (const chunk of chunks) { all.set(chunk, at); at += chunk.length; }
      put(0, all);
      put(1, text((response.headers.get("Retry-After") || "").slice(0, 64)));
      kind = 1;
      status = response.status;
    } catch (error) {
      kind = why === "aborted" ? 2 : 0;
      put(2, text(why || "no answer (" + error.message + ")"));
    }
    clearTimeout(timer);
    posts.delete(id);
    _zc_poster_finished(holder, kind, status);
  })();
});

EM_JS(void, zc_poster_cancel, (int id), {
  const stop = Module.zcPosts && Module.zcPosts.get(id);
  if (stop) stop("aborted");
});
// clang-format on

namespace zc::net {

struct Poster::Native {
  std::mutex mutex;
  std::shared_ptr<Exchange> current; // the post in flight
  int next_id = 1;
};

namespace {

void start_on_main(void* holder) {
  Exchange& x = **static_cast<Holder*>(holder);
  {
    std::lock_guard lock(x.mutex);
    if (x.abandoned) {
      delete static_cast<Holder*>(holder);
      return;
    }
  }
  zc_poster_start(holder, x.id, x.url.c_str(), x.headers.c_str(), x.body.data(),
                  static_cast<int>(x.body.size()), x.timeout_ms, static_cast<double>(x.limit));
}

void cancel_on_main(int id) { zc_poster_cancel(id); }

} // namespace

Poster::Poster(const TransferLimits& limits)
    : limits_(limits), native_(std::make_unique<Native>()) {}

Poster::~Poster() = default;

void Poster::abort() {
  aborted_ = true;
  std::shared_ptr<Exchange> current;
  {
    std::lock_guard lock(native_->mutex);
    current = native_->current;
  }
  if (!current) return;
  {
    std::lock_guard lock(current->mutex);
    current->abandoned = true;
  }
  current->finished.notify_all();
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, cancel_on_main, current->id);
}

PostOutcome Poster::post(const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body) {
  if (aborted_) return PostOutcome::stopped();
  // The worker waits for the main thread; on the main thread it would wait for itself.
  if (emscripten_is_main_browser_thread())
    return PostOutcome::failed("a post must not block the main thread");
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return PostOutcome::failed("only http and https addresses are posted to");

  auto x = std::make_shared<Exchange>();
  x->url = url;
  for (const std::string& header : headers) x->headers += header + "\n";
  x->body = body;
  x->timeout_ms = static_cast<unsigned>(std::max<std::int64_t>(1, limits_.total_timeout.count()));
  x->limit = limits_.max_response_bytes;
  const auto forget = [this] {
    std::lock_guard lock(native_->mutex);
    native_->current.reset();
  };
  {
    std::lock_guard lock(native_->mutex);
    x->id = native_->next_id++;
    native_->current = x;
  }
  // abort() between the first check and the line above found nothing to cancel.
  if (aborted_) {
    forget();
    return PostOutcome::stopped();
  }
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, start_on_main, new Holder(x));

  const auto wait = std::chrono::milliseconds(x->timeout_ms) + kMainThreadSlack;
  PostOutcome outcome;
  bool stalled = false;
  {
    std::unique_lock lock(x->mutex);
    const bool ended = x->finished.wait_for(lock, wait, [&] { return x->done || x->abandoned; });
    if (x->done) {
      outcome = std::move(x->outcome);
    } else {
      stalled = !ended;
      x->abandoned = true;
      outcome = ended ? PostOutcome::stopped()
                      : PostOutcome::failed("no answer: the main thread did not run the post");
    }
  }
  forget();
  if (stalled) emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, cancel_on_main, x->id);
  if (aborted_ && !outcome.accepted()) return PostOutcome::stopped();
  return outcome;
}

} // namespace zc::net
