#include "engine/app/main_loop.hpp"

#include "engine/core/log.hpp"
#include "engine/storage/durability.hpp"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zc {
namespace {

// The one run of the page, for the browser's callbacks.
FrameLoop* running = nullptr;
long frames = 0;

void on_animation_frame(void*) {
  if (!running) return;
  const bool more = running->frame();
  storage::write_back_commits();
  if (++frames == 1) EM_ASM({ Module.zcStarted(); });
  if (more) return;
  emscripten_cancel_main_loop();
  std::unique_ptr<FrameLoop> loop(std::exchange(running, nullptr));
  const int status = loop->finish();
  loop.reset();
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

// window.zorbel.dump(): the live app as --dump-scene writes it; null once the run has ended. The
// text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zc_web_dump() {
  static std::string text;
  text = zc::running ? zc::running->dump().dump() : std::string("null");
  return text.c_str();
}
