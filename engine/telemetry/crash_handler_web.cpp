// The browser's form of crash capture: no signals there, but a wasm trap, an abort or an uncaught
// error reaches the page ('error', 'unhandledrejection', Module.onAbort). The page writes the same
// report the desktop handler writes (a trap as SIGILL, the rest as SIGABRT, no frames or maps)
// straight into the report folder and writes the data folder back to IndexedDB, so the next
// start sends it as the desktop's are sent.
#include "engine/telemetry/crash_handler.hpp"

#include <emscripten.h>

#include <algorithm>

namespace zc::telemetry {
namespace {

bool installed = false;

std::string header_line(const char* key, std::string value) {
  std::replace(value.begin(), value.end(), '\n', ' ');
  std::replace(value.begin(), value.end(), '\r', ' ');
  return std::string(key) + " " + value + "\n";
}

} // namespace

void prepare_signal_stack() {}
void release_signal_stack() {}

Status install_crash_handlers(const CrashCollection& collection) {
  if (installed) return Error{"crash collection is already on in this process"};
  std::string header = header_line("release", collection.release) +
                       header_line("platform", collection.platform) + header_line("os", "browser") +
                       header_line("exe", "") + header_line("event", collection.event_id);
  const std::string dir = collection.report_dir.string();
  // clang-format off
  MAIN_THREAD_EM_ASM({
    const dir = UTF8ToString($0);
    const header = UTF8ToString($1);
    let written = false;
    const write = (trap) => {
      if (written || !Module.zcCrashArmed) return;
      written = true;
      const now = Math.floor(Date.now() / 1000);
      const signal = trap ? "4 SIGILL" : "6 SIGABRT";
      const text = "zc-crash 1\nsignal " + signal + "\ncode 0\ntime " + now + "\npid 1\n" + header +
                   "pc 0x0\nframes 0\nmaps\nend\n";
      try {
        FS.writeFile(dir + "/" + now + "-1.zcrash", text);
        if (Module.zcWriteBack) Module.zcWriteBack();
      } catch (error) {
        console.error("crash report: cannot write it: " + error);
      }
    };
    const is_trap = (error) => typeof WebAssembly !== "undefined" && error instanceof WebAssembly.RuntimeError;
    Module.zcCrashArmed = true;
    if (!Module.zcCrashListening) {
      Module.zcCrashListening = true;
      addEventListener("error", (event) => write(is_trap(event.error)));
      addEventListener("unhandledrejection", (event) => write(is_trap(event.reason)));
      const chained = Module.onAbort;
      Module.onAbort = (what) => {
        write(false);
        if (chained) chained(what);
      };
    }
  }, dir.c_str(), header.c_str());
  // clang-format on
  installed = true;
  return {};
}

void uninstall_crash_handlers() {
  if (!installed) return;
  MAIN_THREAD_EM_ASM({ Module.zcCrashArmed = false; });
  installed = false;
}

bool crash_handlers_installed() { return installed; }

} // namespace zc::telemetry
