#pragma once
// The app's view of the device: identity, language and interface text, opening addresses,
// sharing, haptics, screen wake and quitting. Components reach it with require<Platform>().
#include "engine/core/runtime.hpp"
#include "engine/platform/backend.hpp"
#include "engine/platform/localisation.hpp"
#include "engine/platform/settings.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zc {

class Platform;

// A pending share request. The visible sheet (subject, text, "Copy" and "Mail") draws from this;
// nothing here blocks. Copy and Mail each act and close the sheet, as a system share sheet does
// once a target is picked.
class ShareSheet {
public:
  explicit ShareSheet(Platform& platform) : platform_(&platform) {}

  bool is_open() const { return open_; }
  const std::string& subject() const { return subject_; }
  const std::string& text() const { return text_; }
  // Share requests made so far in this run; each one is shown afresh.
  std::uint64_t requests() const { return requests_; }

  // Each returns false, doing nothing, when the sheet is closed or the action failed (logged).
  bool copy();
  bool mail();
  void close() { open_ = false; }

private:
  friend class Platform;
  Platform* platform_;
  bool open_ = false;
  std::string subject_;
  std::string text_;
  std::uint64_t requests_ = 0;
};

struct PlatformSetup {
  // Holds localisation/<Language>.json.
  std::filesystem::path content_dir;
  Settings settings;
  // An English language name ("German") used instead of the system's; empty for the system's.
  std::string language;
};

class Platform : public RuntimeService {
public:
  // Loads the string tables; a malformed one throws ContentError.
  Platform(Runtime& runtime, std::unique_ptr<PlatformBackend> backend, PlatformSetup setup);
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Fixed by the build.
  static const std::string& product_name();
  static const std::string& package_id();
  static const std::string& version();
  // "Linux", "Android"...
  const std::string& platform_name() const { return platform_name_; }
  // Not Android: no market handler, so store addresses go to the web store page.
  bool desktop() const { return platform_name_ != "Android"; }

  // An English language name, "Unknown" for a language missing from the table.
  const std::string& language() const { return strings_.language(); }
  const Localisation& strings() const { return strings_; }
  std::string text(std::string_view key) const { return strings_.text(key); }

  const Settings& settings() const { return settings_; }
  // The store page base setting followed by the package id.
  std::string store_page_address() const;

  // Only http, https, mailto and market addresses; anything else is refused with an error line.
  // On desktops a market details address is opened as the web store page. A failure to open is
  // logged with SDL's reason. Returns whether the address was handed over.
  bool open_url(const std::string& address);

  // Hands the request to the system's share sheet where the backend has one (a browser's Web
  // Share); otherwise opens the engine's sheet with it, replacing any pending one.
  ShareSheet& share(std::string subject, std::string text);
  // Whether sheets the system draws for the app (on desktops, the share card) take the dark
  // look; the app says so when its own theme is dark.
  void set_dark_appearance(bool dark) { dark_appearance_ = dark; }
  bool dark_appearance() const { return dark_appearance_; }
  ShareSheet& share_sheet() { return share_sheet_; }
  // False, logged, when the system clipboard refuses.
  bool copy_to_clipboard(const std::string& text);

  // A light tick for a selection, and a plain short vibration.
  void selection_pulse() { backend_->haptic(HapticPulse::selection); }
  void vibrate() { backend_->haptic(HapticPulse::vibration); }

  void keep_screen_awake(bool awake);
  bool screen_kept_awake() const { return screen_awake_; }

  void quit() { runtime_->request_quit(0); }

  PlatformBackend& backend() { return *backend_; }

private:
  Runtime* runtime_;
  std::unique_ptr<PlatformBackend> backend_;
  std::string platform_name_;
  Settings settings_;
  Localisation strings_;
  ShareSheet share_sheet_{*this};
  bool screen_awake_ = false;
  bool dark_appearance_ = false;
};

} // namespace zc
