#include "engine/app/main_loop.hpp"

#include "engine/core/log.hpp"
#include "engine/storage/durability.hpp"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace zc {
namespace {

// The longest the end of a run waits for the services' threads. Each stops within a frame or two
// once told (an upload in flight is aborted, a mail send has its own grace of a few seconds);
// beyond this something waits for good, and the rest is left to the page's end.
constexpr std::chrono::seconds kTearDownLimit{10};

// The one run of the page, for the browser's callbacks.
FrameLoop* running = nullptr;
long frames = 0;
// Once the frames are over: the run being taken down, its status, and what dump() shows from
// then on.
bool ending = false;
int end_status = 0;
std::chrono::steady_clock::time_point end_began;
std::string last_dump = "null";

void report_end(const char* how) {
  storage::write_back_commits();
  log::info("the run ended with status {}{}", end_status, how);
  // The page sets exitStatus once the data folder is written back.
  EM_ASM({ Module.zcEnded($0); }, end_status);
  emscripten_cancel_main_loop();
}

// The end of the run as on the desktop (the scene dump, what was not taken, then the teardown
// in the order the destructors keep), but spread over animation frames: joining a thread on the
// browser's main thread would block the very event loop that lets it finish (a worker's post or
// file call served there), so each service goes once its threads have stopped.
void tear_down_a_step() {
  if (running->tear_down_step()) {
    delete std::exchange(running, nullptr);
    report_end("");
    return;
  }
  if (std::chrono::steady_clock::now() - end_began < kTearDownLimit) return;
  log::warning("the end of the run: threads still running after {} s; left to the page's end",
               kTearDownLimit.count());
  running = nullptr; // never destroyed: that would wait for those threads
  report_end(" (not all torn down)");
}

void on_animation_frame(void*) {
  if (!running) return;
  if (ending) {
    tear_down_a_step();
    return;
  }
  const bool more = running->frame();
  storage::write_back_commits();
  if (++frames == 1) EM_ASM({ Module.zcStarted(); });
  if (more) return;
  end_status = running->finish();
  last_dump = running->dump().dump();
  ending = true;
  end_began = std::chrono::steady_clock::now();
  tear_down_a_step();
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
  text = zc::running && !zc::ending ? zc::running->dump().dump() : zc::last_dump;
  return text.c_str();
}
