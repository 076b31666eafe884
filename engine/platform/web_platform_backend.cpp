/*
 * Bridges the engine's platform calls to C functions implemented by the page's script. The
 * constructor starts the script side and gives it a log callback; the destructor shuts it down. In
 * between, each method passes plain C strings or numbers and turns the integer answer into a
 * Status or bool.
 */
#include "engine/platform/web_platform_backend.hpp"

#include "engine/core/log.hpp"

#include <cstdlib>
#include <memory>
#include <sstream>

extern "C" {
// tools/web/page/platform.js
void zc_web_platform_start(void (*report)(int level, const char* text));
void zc_web_platform_stop();
char* zc_web_locales();
int zc_web_open_url(const char* address);
int zc_web_copy(const char* text);
int zc_web_share(const char* subject, const char* text);
void zc_web_vibrate(int ms);
int zc_web_keep_awake(int awake);
}

namespace zc {
namespace {

// The script's level numbers are cast unchecked, so they must match the values of log::Level.
void report(int level, const char* text) { log::write(static_cast<log::Level>(level), text); }

} // namespace

WebPlatformBackend::WebPlatformBackend() { zc_web_platform_start(&report); }

WebPlatformBackend::~WebPlatformBackend() {
  // Lets go of the wake lock while the script side is still running.
  zc_web_keep_awake(0);
  zc_web_platform_stop();
}

std::vector<std::string> WebPlatformBackend::preferred_locales() {
  // The script hands over a heap string that is released with free; null is read as no locales.
  const std::unique_ptr<char, decltype(&std::free)> joined(zc_web_locales(), &std::free);
  std::vector<std::string> out;
  std::istringstream lines(joined ? joined.get() : "");
  // One locale per line: "de-AT\nen" gives two entries, in that order.
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

Status WebPlatformBackend::open_url(const std::string& address) {
  if (zc_web_open_url(address.c_str()) == 0) return {};
  return Error{"the browser would not open it"};
}

Status WebPlatformBackend::set_clipboard(const std::string& text) {
  if (zc_web_copy(text.c_str()) == 0) return {};
  return Error{"the browser has no clipboard here (it needs a secure context)"};
}

bool WebPlatformBackend::share(const std::string& subject, const std::string& text) {
  // Non-zero means the browser took the share, unlike the calls above, where zero is success.
  return zc_web_share(subject.c_str(), text.c_str()) != 0;
}

void WebPlatformBackend::haptic(HapticPulse pulse) {
  zc_web_vibrate(pulse == HapticPulse::selection ? kSelectionPulseMs : kVibrationPulseMs);
}

void WebPlatformBackend::set_screen_saver(bool enabled) {
  // Only a failed request to stay awake is logged, not a failed release.
  if (zc_web_keep_awake(enabled ? 0 : 1) != 0 && !enabled) {
    log::info("screen wake lock: the browser has none");
  }
}

} // namespace zc
