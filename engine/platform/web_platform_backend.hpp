#pragma once
// The browser's platform services (tools/web/page/platform.js): languages from navigator.languages,
// addresses in a new tab (mail addresses in the mail program), the Clipboard API, the Web Share
// API where the browser has one, navigator.vibrate, and the Screen Wake Lock API. What the browser
// refuses later (a copy, a wake lock) is logged when it says so.
#include "engine/platform/backend.hpp"

namespace zc {

class WebPlatformBackend final : public PlatformBackend {
public:
  WebPlatformBackend();
  ~WebPlatformBackend() override;
  WebPlatformBackend(const WebPlatformBackend&) = delete;
  WebPlatformBackend& operator=(const WebPlatformBackend&) = delete;

  // SDL's name for the browser.
  std::string platform_name() override { return "Emscripten"; }
  std::vector<std::string> preferred_locales() override;
  Status open_url(const std::string& address) override;
  // Starts the copy; the browser's refusal, if any, comes later as the usual error line.
  Status set_clipboard(const std::string& text) override;
  bool share(const std::string& subject, const std::string& text) override;
  // Dropped where the browser has no navigator.vibrate (Safari).
  void haptic(HapticPulse pulse) override;
  void set_screen_saver(bool enabled) override;
};

} // namespace zc
