#include "engine/app/main_loop.hpp"

#include "engine/core/log.hpp"
#include "engine/storage/durability.hpp"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zc {
namespace {

// The one run of the page, for the browser's callbacks; after its end, the ended one (its
// services stay, see below), which dump() still shows.
FrameLoop* running = nullptr;
FrameLoop* ended = nullptr;
long frames = 0;

void on_animation_frame(void*) {
  if (!running) return;
  const bool more = running->frame();
  storage::write_back_commits();
  if (++frames == 1) EM_ASM({ Module.zcStarted(); });
  if (more) return;
  emscripten_cancel_main_loop();
  // The run's end as on the desktop (the scene dump, what was not taken), but its services stay:
  // tearing them down joins worker threads on the browser's main thread, and telemetry's join
  // there waits for good (a worker's call that only the main thread's event loop can serve).
  // A page's run has no process to end; the page's own end takes the threads with it.
  ended = std::exchange(running, nullptr);
  const int status = ended->finish();
  storage::write_back_commits();
  log::info("the run ended with status {}", status);
  EM_ASM({ Module.zcEnded($0); }, status);
}

} // namespace

int run_main_loop(std::unique_ptr<FrameLoop> loop) {
  running = loop.release();
  // 0 frames a second: every animation frame. Not an endless loop: main returns, and the
  // runtime stays for the callbacks.
  emscripten_set_main_loop_arg(on_animation_frame, nullptr, 0, false);
  return 0;
}

} // namespace zc

// window.zorbel.dump(): the app as --dump-scene writes it, live or as its run ended; null before
// the run. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zc_web_dump() {
  static std::string text;
  const zc::FrameLoop* loop = zc::running ? zc::running : zc::ended;
  text = loop ? loop->dump().dump() : std::string("null");
  return text.c_str();
}
